/*
 * Socket calls bounded by one absolute deadline. ConnectTcp resolves the host and tries each
 * address in turn with a non-blocking connect. SendAll and ReadFrame loop over non-blocking send
 * and recv, calling WaitFor whenever the socket would block. TimeoutError from WaitFor passes
 * through unchanged; other failures become IoError.
 */
#include "socket_io.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "net/frame.h"
#include "system_error_text.h"

namespace net::detail {

// Waits until fd is ready for events; raises TimeoutError when the deadline passes.
short WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    // The time left is recomputed on each pass, so retries after EINTR never extend the deadline.
    // It is capped at 2^30 ms to fit poll's int timeout.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throw TimeoutError();
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    // revents may hold POLLERR or POLLHUP instead of the requested events; the caller's next
    // socket call reports the error.
    if (n > 0) return p.revents;
    // A return of zero means poll timed out; the next pass finds no time left and throws.
    if (n < 0 && errno != EINTR)
      throw IoError("falha ao aguardar a rede: " + SystemErrorText(errno));
  }
}

namespace {

int TryConnect(const addrinfo& ai, Clock::time_point deadline, std::string& cause) {
  // The socket is made non-blocking so that connect can be bounded by the deadline.
  const int fd =
      ::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol);
  if (fd < 0) {
    cause = SystemErrorText(errno);
    return -1;
  }
  int error = 0;
  if (::connect(fd, ai.ai_addr, ai.ai_addrlen) < 0) {
    // EINPROGRESS means the connect continues in the background; writability marks its end, and
    // SO_ERROR gives the outcome.
    if (errno != EINPROGRESS) {
      error = errno;
    } else {
      try {
        // On timeout the socket is closed before rethrowing, and the timeout ends the whole
        // address loop in ConnectTcp.
        WaitFor(fd, POLLOUT, deadline);
      } catch (...) {
        ::close(fd);
        throw;
      }
      socklen_t len = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
    }
  }
  if (error != 0) {
    cause = SystemErrorText(error);
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

std::string TimeoutCause(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  // 30000 ms gives "30 s"; 1500 ms gives "1500 ms".
  if (ms % 1000 == 0) return "tempo de espera de " + std::to_string(ms / 1000) + " s esgotado";
  return "tempo de espera de " + std::to_string(ms) + " ms esgotado";
}

int ConnectTcp(const std::string& host, int port, Clock::time_point deadline) {
  if (host.empty()) throw IoError("endereço do servidor não informado");
  if (port < 1 || port > 65535) throw IoError("porta inválida (" + std::to_string(port) + ")");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is passed as a decimal string, so no service-name lookup is needed.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
  if (rc != 0) throw IoError("endereço não encontrado: " + ResolverErrorText(rc));
  // This cause stands only when the list is empty; otherwise each failed address overwrites it,
  // and the message reports the last one.
  std::string cause = "nenhum endereço";
  int fd = -1;
  try {
    // The loop stops at the first address that connects.
    for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next)
      fd = TryConnect(*ai, deadline, cause);
  } catch (...) {
    ::freeaddrinfo(list);
    throw;
  }
  ::freeaddrinfo(list);
  if (fd < 0) throw IoError("não foi possível conectar: " + cause);
  return fd;
}

void SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // A partial send only advances the view, and the rest goes on the next pass.
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitFor(fd, POLLOUT, deadline);
    } else if (n < 0 && errno != EINTR) {
      throw IoError("conexão perdida ao enviar: " + SystemErrorText(errno));
    }
  }
}

std::string ReadFrame(int fd, FrameBuffer& buffer, Clock::time_point deadline) {
  std::string payload;
  char chunk[64 * 1024];
  // A whole frame may already sit in buffer from an earlier read, so it is checked before waiting;
  // bytes past it stay in buffer for the next call.
  while (!buffer.Next(payload)) {
    WaitFor(fd, POLLIN, deadline);
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      buffer.Append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      throw IoError("conexão encerrada pelo servidor");
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      throw IoError("conexão perdida: " + SystemErrorText(errno));
    }
  }
  return payload;
}

}  // namespace net::detail
