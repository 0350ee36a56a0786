// The application server's handling of what a client sends (hello, calls and their arguments,
// the range table's deltas), in process: the real server over a throw-away SQLite file, fed each
// input as the bytes of one TCP connection from loopback. Checked: the server closes every
// connection once the client has sent all it has (no hang); every byte it sends back is a
// well-formed frame holding a well-formed message; its log lines are short and free of control
// characters whatever the client sent; it never crashes, leaks or trips a sanitizer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "appserver/app.h"
#include "net/errors.h"
#include "net/frame.h"
#include "net/messages.h"

namespace {

constexpr int kCloseWaitMs = 10'000;
constexpr size_t kMaxLogLine = 1024;

std::unique_ptr<net::ObjectServer> server;
std::filesystem::path folder;

[[noreturn]] void Fail(const char* why) {
  std::fprintf(stderr, "fuzz_server: %s (%s)\n", why, std::strerror(errno));
  std::abort();
}

void StopServer() {
  server.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// A folder in memory when there is one, so that the database's syncs cost little.
std::filesystem::path MakeFolder() {
  std::string pattern =
      (std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                 : std::filesystem::temp_directory_path()) /
      "fuzz_server.XXXXXX";
  if (!::mkdtemp(pattern.data())) Fail("não foi possível criar a pasta temporária");
  return pattern;
}

// Each run leaves its client side in TIME_WAIT (the client ends its output first), so at a few
// thousand runs a second the local ports may all be taken for a moment; the kernel reuses them
// for loopback after a second.
int Connect(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int attempt = 0; attempt < 300; ++attempt) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("falha ao criar o socket");
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    const int error = errno;
    ::close(fd);
    errno = error;
    if (error != EADDRNOTAVAIL && error != EINTR) break;
    ::usleep(10'000);
  }
  Fail("conexão ao servidor recusada");
}

// Sends what the server takes; a server that closed early takes no more.
void SendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Reads until the server closes; true when it closed in order (false on a reset).
bool ReadUntilClosed(int fd, net::FrameBuffer& replies) {
  char buffer[64 * 1024];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, kCloseWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) Fail("o servidor não fechou a conexão depois do fim da entrada");
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ECONNRESET) return false;
    if (n < 0) Fail("falha de leitura");
    if (n == 0) return true;
    replies.Append(buffer, static_cast<size_t>(n));
  }
}

// A log line quotes client text escaped and cut short, so it can neither forge lines nor reach a
// terminal as an escape sequence (C0, DEL, or C1 encoded as C2 80..9F), nor grow with the input.
void CheckLogLine(const std::string& line) {
  if (line.size() > kMaxLogLine) Fail("linha de log longa demais");
  for (size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    const bool c1 = c == 0xC2 && i + 1 < line.size() &&
                    (static_cast<unsigned char>(line[i + 1]) & 0xE0) == 0x80;
    if (c < 0x20 || c == 0x7f || c1) Fail("caractere de controle numa linha de log");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = MakeFolder();
  appserver::ServerOptions options;
  options.port = 0;
  options.databasePath = (folder / "rentab.db").string();
  options.defaultDatabase = false;
  options.workers = 2;
  server = appserver::MakeServer(options, CheckLogLine);
  server->Start();
  std::atexit(StopServer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = Connect(server->Port());
  SendAll(fd, data, size);
  ::shutdown(fd, SHUT_WR);
  net::FrameBuffer replies;
  const bool orderly = ReadUntilClosed(fd, replies);
  ::close(fd);
  std::string payload;
  try {
    while (replies.Next(payload)) net::DecodeServerMessage(payload);
  } catch (const net::ProtocolError&) {
    Fail("o servidor enviou uma mensagem malformada");
  }
  if (orderly && replies.HasPartial()) Fail("o servidor enviou um quadro incompleto");
  return 0;
}
