#pragma once
// The real appserver program in a child process, on an ephemeral loopback port over the
// database URL given (sqlite:PATH or postgresql://...), and connections to it.

#include <memory>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "net/connection.h"
#include "ped06900/rdm_rentab.h"

namespace bench_server {

class AppServer {
 public:
  AppServer(const std::string& database, const std::string& log)
      : child_(APPSERVER_PATH, {"--listen", "127.0.0.1:0", "--database", database}, log) {
    const std::string line = child_.ReadLine();
    port_ = std::atoi(line.c_str() + line.rfind(':', line.find(", banco")) + 1);
    if (port_ == 0) throw std::runtime_error("appserver did not start: " + line);
  }
  pid_t Pid() const { return child_.Pid(); }
  int Port() const { return port_; }
  // SIGKILL: the server dies at once, as in a crash.
  void Kill() { child_.Kill(); }
  std::unique_ptr<net::TNetConnection> Connect() const {
    auto connection = std::make_unique<net::TNetConnection>();
    connection->SetServerName(ped06900::kServerObjectName);
    connection->SetPort(port_);
    connection->SetCallTimeout(std::chrono::seconds(60));
    connection->SetMaxFrame(256u << 20);
    connection->Open();
    return connection;
  }

 private:
  test_support::ChildProcess child_;
  int port_ = 0;
};

}  // namespace bench_server
