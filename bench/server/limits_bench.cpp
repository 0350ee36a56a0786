// limits_bench: what one client, or a crowd of idle or silent ones, costs a running appserver,
// measured from the server process (/proc/PID/status) and from a client's clock.
//   (a) one client sending 64 MiB of GetRentab calls over 1,000 ranges without reading: the
//       server's resident memory, against 64 MiB + frame limit x workers
//   (b) 10,000 idle authenticated connections: the server's resident memory, against 256 MiB
//   (c) a token holder's time to its welcome beside 2,000 silent connections vs with none
// Usage: limits_bench (raises its own open-file limit; the server raises its own)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "net/frame.h"
#include "net/messages.h"
#include "ped06900/rdm_rentab.h"
#include "ped06900/sqlite_range_store.h"

namespace {

using Clock = std::chrono::steady_clock;
using ped06900::testing::ChildProcess;

size_t ResidentMiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) / 1024;
  return 0;
}

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    std::perror("connect");
    std::exit(1);
  }
  return fd;
}

std::string Frame(const std::string& payload) {
  std::string out;
  net::AppendFrame(out, payload);
  return out;
}

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// Reads one frame (blocking); false when the link ends first.
bool ReadFrame(int fd) {
  net::FrameBuffer buffer(1u << 30);
  std::string payload;
  char chunk[65536];
  while (!buffer.Next(payload)) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.Append(chunk, static_cast<size_t>(n));
  }
  return true;
}

int Hello(int port) {
  const int fd = Connect(port);
  SendAll(fd, Frame(net::EncodeHello({1, ped06900::kServerObjectName, "chave"})));
  if (!ReadFrame(fd)) std::exit(1);
  return fd;
}

double WelcomeMicros(int port) {
  const auto start = Clock::now();
  ::close(Hello(port));
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main() {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  QTemporaryDir dir;
  const std::string path = dir.filePath("rentab.db").toStdString();
  {
    ped06900::SqliteRangeStore store(path);
    auto writer = store.BeginWrite();
    for (long i = 1; i <= 1000; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "%010ld", i);
      writer->Insert({key, i * 10.0, i * 10.0 + 5, 255, "N"});
    }
    writer->Commit();
  }
  const int workers = 2;
  ChildProcess server(APPSERVER_PATH,
                      {"--listen", "127.0.0.1:0", "--database", "sqlite:" + path, "--token",
                       "chave", "--workers", std::to_string(workers), "--max-connections", "12000"},
                      dir.filePath("log.txt").toStdString());
  const std::string line = server.ReadLine();
  const int port = std::atoi(line.c_str() + line.rfind(':', line.find(", banco")) + 1);
  std::printf("servidor no início: %zu MiB\n", ResidentMiB(server.Pid()));

  {  // (a)
    const int fd = Hello(port);
    const std::string call = Frame(net::EncodeCall(1, "GetRentab", {}));
    std::string calls;
    while (calls.size() < 64u << 20) calls += call;
    size_t sent = 0;
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (sent < calls.size() && Clock::now() < until) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const ssize_t n =
          ::send(fd, calls.data() + sent, calls.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) sent += static_cast<size_t>(n);
    }
    std::printf("(a) um cliente que não lê (%zu KiB de chamadas aceitas): %zu MiB; limite %u MiB\n",
                sent / 1024, ResidentMiB(server.Pid()), 64 + 16 * workers);
    ::close(fd);
  }
  {  // (c)
    double alone = 1e18;
    for (int i = 0; i < 20; ++i) alone = std::min(alone, WelcomeMicros(port));
    std::vector<int> silent;
    for (int i = 0; i < 2000; ++i) silent.push_back(Connect(port));
    double worst = 0;
    for (int i = 0; i < 20; ++i) worst = std::max(worst, WelcomeMicros(port));
    std::printf("(c) boas-vindas: %.0f us sozinho, pior %.0f us ao lado de 2000 conexões mudas\n",
                alone, worst);
    for (int fd : silent) ::close(fd);
  }
  {  // (b)
    std::vector<int> idle;
    for (int i = 0; i < 10000; ++i) idle.push_back(Hello(port));
    std::printf("(b) 10000 conexões autenticadas ociosas: %zu MiB; limite 256 MiB\n",
                ResidentMiB(server.Pid()));
    for (int fd : idle) ::close(fd);
  }
  return 0;
}
