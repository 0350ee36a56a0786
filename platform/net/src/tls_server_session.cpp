/*
 * Wraps one server-side SSL object between two memory BIOs. Feed writes socket bytes into the
 * input BIO and reads out decrypted text, and the handshake advances inside those reads because
 * the object is set to accept state. Encrypt pushes plain text through SSL_write. Both collect
 * what OpenSSL left in the output BIO through Drain, for the caller to send.
 */
#include "tls_server_session.h"

#include <openssl/err.h>

namespace net::detail {

TlsServerSession::TlsServerSession(SSL_CTX* ctx) : ssl_(SSL_new(ctx)) {
  if (!ssl_) throw TlsFailure(TakeSslError());
  in_ = BIO_new(BIO_s_mem());
  out_ = BIO_new(BIO_s_mem());
  // If either BIO could not be made, both are freed here (BIO_free ignores a null pointer), and
  // ssl_ is released by its unique_ptr as the exception leaves the constructor.
  if (!in_ || !out_) {
    BIO_free(in_);
    BIO_free(out_);
    throw TlsFailure("sem memória");
  }
  // From here ssl_ owns both BIOs; in_ and out_ remain borrowed pointers for BIO_write and
  // BIO_read.
  SSL_set_bio(ssl_.get(), in_, out_);
  SSL_set_accept_state(ssl_.get());
}

bool TlsServerSession::Established() const {
  return SSL_is_init_finished(ssl_.get()) == 1;
}

void TlsServerSession::Drain(std::string& toSend) {
  char chunk[16 * 1024];
  int n;
  while ((n = BIO_read(out_, chunk, sizeof chunk)) > 0)
    toSend.append(chunk, static_cast<size_t>(n));
}

bool TlsServerSession::Feed(const char* data, size_t size, std::string& plain,
                            std::string& toSend) {
  if (size > 0 && BIO_write(in_, data, static_cast<int>(size)) != static_cast<int>(size))
    throw TlsFailure("sem memória");
  char chunk[16 * 1024];
  for (;;) {
    ClearSslErrors();
    const int n = SSL_read(ssl_.get(), chunk, sizeof chunk);
    if (n > 0) {
      plain.append(chunk, static_cast<size_t>(n));
      // Everything read so far is decrypted: no need for a read that can only fail.
      if (BIO_ctrl_pending(in_) == 0 && SSL_has_pending(ssl_.get()) != 1) break;
      continue;
    }
    const int error = SSL_get_error(ssl_.get(), n);
    Drain(toSend);  // handshake records, or an alert telling the peer what went wrong
    // WANT_READ only means the bytes fed so far are used up: the session waits for more from the
    // socket.
    if (error == SSL_ERROR_WANT_READ) return true;
    // ZERO_RETURN is the peer's close_notify, reported to the caller as false.
    if (error == SSL_ERROR_ZERO_RETURN) return false;
    const std::string reason = TakeSslError();
    throw TlsFailure(reason.empty() ? "falha de TLS" : reason);
  }
  Drain(toSend);
  return true;
}

void TlsServerSession::Encrypt(std::string_view plain, std::string& toSend) {
  while (!plain.empty()) {
    ClearSslErrors();
    // SSL_write may take only part of the buffer, so the loop repeats on the rest until all of it
    // is in records.
    const int n = SSL_write(ssl_.get(), plain.data(), static_cast<int>(plain.size()));
    if (n <= 0) throw TlsFailure(TakeSslError());
    plain.remove_prefix(static_cast<size_t>(n));
  }
  Drain(toSend);
}

}  // namespace net::detail
