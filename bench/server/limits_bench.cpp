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
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "db/packet.h"
#include "net/frame.h"
#include "net/messages.h"
#include "ped06900/rdm_rentab.h"
#include "ped06900/sqlite_range_store.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::ChildProcess;

size_t StatusMiB(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stoul(line.substr(std::strlen(field))) / 1024;
  return 0;
}

size_t ResidentMiB(pid_t pid) {
  return StatusMiB(pid, "VmRSS:");
}

size_t PeakMiB(pid_t pid) {
  return StatusMiB(pid, "VmHWM:");
}

// Starts the peak resident memory over from the current one.
void ResetPeak(pid_t pid) {
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

// ["call", 1, method, [arg]] where arg is `count` items of the one-byte CBOR item `item`:
// as an array (major type 4) or wrapped in a byte string holding a delta of such rows.
std::string CostlyCall(const char* method, size_t count) {
  std::string payload =
      "\x84\x64"
      "call"
      "\x01";
  payload.push_back(static_cast<char>(0x60 + std::strlen(method)));
  payload += method;
  payload += "\x81\x9a";
  for (int shift = 24; shift >= 0; shift -= 8) payload.push_back(static_cast<char>(count >> shift));
  payload.append(count, '\x80');
  return payload;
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

// Sends what the server takes of bytes within time; returns how much that was.
size_t SendFor(int fd, const std::string& bytes, std::chrono::seconds time) {
  size_t sent = 0;
  const auto until = Clock::now() + time;
  while (sent < bytes.size() && Clock::now() < until) {
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t n =
        ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<size_t>(n);
  }
  return sent;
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
    const size_t sent = SendFor(fd, calls, std::chrono::seconds(5));
    std::printf("(a) um cliente que não lê (%zu KiB de chamadas aceitas): %zu MiB; limite %u MiB\n",
                sent / 1024, ResidentMiB(server.Pid()), 64 + 16 * workers);
    ::close(fd);
  }
  {  // (a) continued: 8 connections, each sending most of a 16 MiB frame and stopping there
    std::vector<int> fds;
    std::string head = Frame(std::string((16u << 20) - 64, 'x'));
    head.resize(head.size() - 1024);
    for (int i = 0; i < 8; ++i) fds.push_back(Hello(port));
    ResetPeak(server.Pid());
    for (int fd : fds) SendFor(fd, head, std::chrono::seconds(3));
    std::printf(
        "(a) 8 conexões com 16 MiB de quadro incompleto cada: %zu MiB, pico %zu MiB; "
        "limite %u MiB\n",
        ResidentMiB(server.Pid()), PeakMiB(server.Pid()), 64 + 16 * workers);
    for (int fd : fds) ::close(fd);
  }
  {  // (a) continued: 4 connections at once, each a 16 MiB call of 16 million empty arrays
    std::vector<int> fds;
    const std::string frame = Frame(CostlyCall("GetIntervalo", (16u << 20) - 64));
    for (int i = 0; i < 4; ++i) fds.push_back(Hello(port));
    ResetPeak(server.Pid());
    for (int fd : fds) SendAll(fd, frame);
    for (int fd : fds) ReadFrame(fd);
    std::printf(
        "(a) 4 chamadas de 16 MiB com 16 milhões de listas vazias: pico %zu MiB; limite %u "
        "MiB\n",
        PeakMiB(server.Pid()), 64 + 16 * workers);
    for (int fd : fds) ::close(fd);
  }
  {  // (a) continued: SetRentab deltas of 16 MiB, one of nulls only, then two at once of 9,000
     // changes with long keys (the most a delta may carry), each read in full before refused
    std::vector<db::FieldDef> fields = {
        {"NRSEQRENT", db::FieldType::String, db::kMaxStringSize, {true, true, true}},
        {"VRPERCINIRENT", db::FieldType::Float, 0, {}},
        {"VRPERCFIMRENT", db::FieldType::Float, 0, {}},
        {"VRCORRENT", db::FieldType::Float, 0, {}},
        {"IDBLOQUEIAPED", db::FieldType::String, 1, {}}};
    db::DeltaPacket nulls{fields, {}};
    for (size_t i = 0; i < (15u << 20) / 26; ++i)
      nulls.changes.push_back({db::ChangeKind::Insert, {}, db::Row(5, rtl::Variant::Null())});
    db::DeltaPacket longKeys{fields, {}};
    const std::string key(1750, '1');
    for (size_t i = 0; i < 9000; ++i)
      longKeys.changes.push_back({db::ChangeKind::Insert, {}, {key, 1.0, 2.0, 3.0, "S"}});
    for (const auto& [delta, connections] : {std::pair(&nulls, 1), std::pair(&longKeys, 2)}) {
      const std::string frame =
          Frame(net::EncodeCall(1, "SetRentab", {db::EncodeDeltaVariant(*delta)}));
      std::vector<int> fds;
      for (int i = 0; i < connections; ++i) fds.push_back(Hello(port));
      ResetPeak(server.Pid());
      std::vector<std::thread> senders;
      for (int fd : fds)
        senders.emplace_back([fd, &frame] {
          SendAll(fd, frame);
          ReadFrame(fd);
        });
      for (auto& sender : senders) sender.join();
      std::printf(
          "(a) SetRentab, %d conexão(ões), delta de %zu MiB (%zu alterações): pico %zu MiB; "
          "limite %u MiB\n",
          connections, frame.size() >> 20, delta->changes.size(), PeakMiB(server.Pid()),
          64 + 16 * workers);
      for (int fd : fds) ::close(fd);
    }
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
