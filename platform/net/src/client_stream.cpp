/*
 * Implements ClientStream. Open closes any earlier link, builds the TLS context once per CA file,
 * connects over TCP and, with TLS on, runs the handshake, closing the socket if it fails. SendAll
 * and ReadFrame hand a plain link to the socket_io helpers; over TLS they loop on SSL_write and
 * SSL_read. WaitSsl turns OpenSSL's want-read and want-write into a poll bounded by the deadline,
 * and turns every other failure into an IoError with a Portuguese cause. The TLS socket is a
 * custom BIO that holds the descriptor in its data pointer; ssl_ owns the BIO and the stream owns
 * the descriptor.
 */
#include "client_stream.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "rtl/exceptions.h"

namespace net::detail {

namespace {

// Decides whether the certificate is checked against an IP address or a DNS name; 16 bytes hold an
// IPv6 address.
bool IsIpAddress(const std::string& host) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Certificate errors that a user can act on get their own message, and a name mismatch quotes the
// host. Any other code falls back to OpenSSL's text.
std::string VerifyFailure(long result, const std::string& host) {
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "o certificado do servidor expirou";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "o certificado do servidor ainda não é válido (confira o relógio)";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "o certificado do servidor não vale para o nome \"" + host + "\"";
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "o certificado do servidor não foi emitido por uma autoridade confiável (confira o "
             "arquivo de CA da configuração)";
    default:
      return std::string("o certificado do servidor foi recusado: ") +
             X509_verify_cert_error_string(result);
  }
}

// The socket a TLS client reads and writes through OpenSSL. OpenSSL's own socket BIO writes
// with write(2), which raises SIGPIPE on a link the server reset, and a host program does not
// ignore SIGPIPE; this one sends with MSG_NOSIGNAL. It never closes the socket (the stream
// does).
int SocketOf(BIO* bio) {
  return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

// errno is cleared so that BIO_sock_should_retry judges this send alone. A retryable failure sets
// the retry flag, which SSL_get_error then reports as SSL_ERROR_WANT_WRITE.
int SocketWrite(BIO* bio, const char* data, int size) {
  errno = 0;
  const int n =
      static_cast<int>(::send(SocketOf(bio), data, static_cast<size_t>(size), MSG_NOSIGNAL));
  BIO_clear_retry_flags(bio);
  if (n <= 0 && BIO_sock_should_retry(n)) BIO_set_retry_write(bio);
  return n;
}

// A zero read marks end of file for BIO_CTRL_EOF. A retryable failure becomes SSL_ERROR_WANT_READ.
int SocketRead(BIO* bio, char* data, int size) {
  errno = 0;
  const int n = static_cast<int>(::recv(SocketOf(bio), data, static_cast<size_t>(size), 0));
  BIO_clear_retry_flags(bio);
  if (n == 0) {
    BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
  } else if (n < 0 && BIO_sock_should_retry(n)) {
    BIO_set_retry_read(bio);
  }
  return n;
}

// Answers BIO_C_GET_FD so OpenSSL can find the descriptor. Flush and dup succeed because nothing
// is buffered here, and any other command answers 0.
long SocketControl(BIO* bio, int command, long, void* argument) {
  switch (command) {
    case BIO_C_GET_FD:
      if (argument) *static_cast<int*>(argument) = SocketOf(bio);
      return SocketOf(bio);
    case BIO_CTRL_EOF:
      return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
    case BIO_CTRL_FLUSH:
    case BIO_CTRL_DUP:
      return 1;
    default:
      return 0;
  }
}

// Built once, on first use. If BIO_meth_new fails, the method stays null for good and every
// handshake reports the failure.
const BIO_METHOD* SocketMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                 "socket sem SIGPIPE");
    if (m) {
      BIO_meth_set_write(m, SocketWrite);
      BIO_meth_set_read(m, SocketRead);
      BIO_meth_set_ctrl(m, SocketControl);
    }
    return m;
  }();
  return method;
}

BIO* SocketBio(int fd) {
  const BIO_METHOD* method = SocketMethod();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (!bio) return nullptr;
  // The descriptor is stored as an integer, not as a pointer to memory. Without the init flag,
  // reads and writes through the BIO fail.
  BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
  BIO_set_init(bio, 1);
  return bio;
}

}  // namespace

void ClientStream::Open(const std::string& host, int port, const TlsClientConfig& tls,
                        Clock::time_point deadline) {
  // A reopened stream must never carry the old socket or TLS session.
  Close();
  // The context is reused while the CA file stays the same. A context failure is raised as
  // IoError, like every other failure of Open.
  if (tls.enabled && (!ctxMade_ || ctxCaFile_ != tls.caFile)) {
    try {
      ctx_ = MakeClientContext(tls);
    } catch (const rtl::Exception& e) {
      throw IoError(e.Message());
    }
    ctxCaFile_ = tls.caFile;
    ctxMade_ = true;
  }
  fd_ = ConnectTcp(host, port, deadline);
  if (!tls.enabled) return;
  try {
    Handshake(host, deadline);
  } catch (...) {
    Close();
    throw;
  }
}

void ClientStream::Handshake(const std::string& host, Clock::time_point deadline) {
  ssl_.reset(SSL_new(ctx_.get()));
  BIO* bio = ssl_ ? SocketBio(fd_) : nullptr;
  if (!bio) throw IoError("falha ao preparar o TLS: " + TakeSslError());
  // The same BIO serves both directions, and freeing ssl_ frees it, so it is never freed here.
  SSL_set_bio(ssl_.get(), bio, bio);  // ssl_ owns it from here
  // An IP literal is checked against the certificate's addresses and sends no SNI. A name is both
  // sent as SNI and checked.
  if (IsIpAddress(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), host.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl_.get(), host.c_str());
    SSL_set1_host(ssl_.get(), host.c_str());
  }
  for (;;) {
    // Clearing the queue first keeps SSL_get_error and the error text about this call only.
    ClearSslErrors();
    const int n = SSL_connect(ssl_.get());
    if (n == 1) return;
    const long verify = SSL_get_verify_result(ssl_.get());
    // The verify result is checked before WaitSsl, so a rejected certificate gets its own message
    // rather than a generic handshake failure.
    if (verify != X509_V_OK) throw IoError(VerifyFailure(verify, host));
    WaitSsl(n, deadline, "na negociação TLS");
  }
}

void ClientStream::WaitSsl(int n, Clock::time_point deadline, const char* doing) {
  const int error = SSL_get_error(ssl_.get(), n);
  if (error == SSL_ERROR_WANT_READ) {
    WaitFor(fd_, POLLIN, deadline);
    return;
  }
  if (error == SSL_ERROR_WANT_WRITE) {
    WaitFor(fd_, POLLOUT, deadline);
    return;
  }
  if (error == SSL_ERROR_ZERO_RETURN) throw IoError("conexão encerrada pelo servidor");
  // The reason is only peeked, so that TakeSslError still gets the whole queue for the message.
  const unsigned long code = ERR_peek_error();
  const int reason = ERR_GET_REASON(code);
  const std::string cause = TakeSslError();
  // A plain server answers the handshake with a frame, which is no TLS record.
  const bool notTls = reason == SSL_R_WRONG_VERSION_NUMBER ||
                      reason == SSL_R_PACKET_LENGTH_TOO_LONG ||
                      reason == SSL_R_RECORD_LENGTH_MISMATCH;
  // Only before the handshake is done can such a record error mean the server speaks plain frames.
  if (notTls && !SSL_is_init_finished(ssl_.get()))
    throw IoError(
        "o servidor não usa TLS (respondeu sem criptografia); desative o TLS na configuração "
        "ou confira o endereço");
  // A system-call error with an empty queue means the link dropped without any TLS alert.
  if (error == SSL_ERROR_SYSCALL && cause.empty())
    throw IoError(std::string("conexão encerrada pelo servidor ") + doing);
  throw IoError(std::string("falha de TLS ") + doing + ": " + (cause.empty() ? "?" : cause));
}

void ClientStream::Close() {
  // close_notify is only tried on a finished handshake, and the error queue is cleared on both
  // sides so that it cannot leak into a later call.
  if (ssl_ && SSL_is_init_finished(ssl_.get())) {
    ERR_clear_error();
    SSL_shutdown(ssl_.get());  // one try at close_notify; the socket closes regardless
    ERR_clear_error();
  }
  ssl_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ClientStream::SendAll(std::string_view bytes, Clock::time_point deadline) {
  if (!ssl_) {
    detail::SendAll(fd_, bytes, deadline);
    return;
  }
  // The loop covers partial writes. After a wait, SSL_write is retried with the same remaining
  // bytes.
  while (!bytes.empty()) {
    ClearSslErrors();
    const int n = SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()));
    if (n > 0)
      bytes.remove_prefix(static_cast<size_t>(n));
    else
      WaitSsl(n, deadline, "ao enviar");
  }
}

std::string ClientStream::ReadFrame(FrameBuffer& buffer, Clock::time_point deadline) {
  if (!ssl_) return detail::ReadFrame(fd_, buffer, deadline);
  std::string payload;
  char chunk[16 * 1024];
  while (!buffer.Next(payload)) {
    // Waiting first spares a read that can only fail while the answer is on its way.
    if (SSL_has_pending(ssl_.get()) != 1) WaitFor(fd_, POLLIN, deadline);
    ClearSslErrors();
    const int n = SSL_read(ssl_.get(), chunk, sizeof chunk);
    if (n > 0)
      buffer.Append(chunk, static_cast<size_t>(n));
    else
      WaitSsl(n, deadline, "ao receber");
  }
  return payload;
}

bool ClientStream::LooksIdle() const {
  if (fd_ < 0 || (ssl_ && SSL_has_pending(ssl_.get()) == 1)) return false;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) == 0) return true;  // nothing pending: an idle, healthy link
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
  // Readable between calls means the peer closed, or sent something unasked; either way the
  // link can no longer carry a call.
  char byte;
  const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // After poll reports readable, a peek of 0 (peer closed) or of 1 (stray data) counts as not
  // idle. Only a would-block error, where nothing is really there, counts as idle.
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace net::detail
