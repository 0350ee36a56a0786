#pragma once
// The server's side of one TLS connection, over memory: the raw bytes read from the socket go
// in through Feed, which hands out every byte of plain text they complete (so nothing waits
// inside OpenSSL unseen by epoll) and the bytes to send back (handshake records); Encrypt turns
// an outgoing frame into records. The caller sends what comes out as it sends plain frames.
// Both raise TlsFailure with OpenSSL's reason when the peer breaks the handshake or a record.

#include <stdexcept>
#include <string>
#include <string_view>

#include "tls_context.h"

namespace net::detail {

class TlsFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TlsServerSession {
 public:
  explicit TlsServerSession(SSL_CTX* ctx);
  TlsServerSession(const TlsServerSession&) = delete;
  TlsServerSession& operator=(const TlsServerSession&) = delete;

  // False when the client ended the session (close_notify).
  bool Feed(const char* data, size_t size, std::string& plain, std::string& toSend);
  void Encrypt(std::string_view plain, std::string& toSend);
  bool Established() const;

 private:
  void Drain(std::string& toSend);
  SslPtr ssl_;
  BIO* in_ = nullptr;   // owned by ssl_
  BIO* out_ = nullptr;  // owned by ssl_
};

}  // namespace net::detail
