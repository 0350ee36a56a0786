#pragma once
// A server object under the range table's name (kServerObjectName) whose answers the test
// scripts, served by the real object server on loopback, for failures a real server will not
// produce. It exposes the four methods of the contract with the real parameter types; a method
// without a script answers a failure envelope. Calls are recorded by method name, in order.
// Making one points the host's server address (orv::SetWebServer) at it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/object_server.h"
#include "rtl/variant.h"

namespace test_support {

class ScriptedServer {
 public:
  using Answer = std::function<rtl::Variant(const rtl::VariantArray& args)>;

  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  uint16_t Port() const;
  void Script(const std::string& method, Answer answer);
  std::vector<std::string> Calls() const;
  void ClearCalls();

  struct State {
    mutable std::mutex mutex;
    std::map<std::string, Answer> answers;
    std::vector<std::string> calls;
  };

 private:
  std::shared_ptr<State> state_;
  std::unique_ptr<net::ObjectServer> server_;
};

}  // namespace test_support
