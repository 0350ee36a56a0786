#pragma once
// OpenSSL contexts of both ends (TLS 1.2 or later). Each raises rtl::Exception with a
// Portuguese message when a file cannot be used. No session tickets are issued, so nothing
// reaches a client between its calls.

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <memory>
#include <string>

#include "net/tls.h"

namespace net::detail {

struct SslCtxFree {
  void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

SslCtxPtr MakeServerContext(const TlsServerConfig& config);
SslCtxPtr MakeClientContext(const TlsClientConfig& config);

// The reason of the last OpenSSL error of this thread (and clears the queue); "" when none.
std::string TakeSslError();

// Empties this thread's OpenSSL error queue, as every SSL_ call that is followed by
// SSL_get_error needs; cheap when it is already empty, as it is on every call but the first
// after a failure.
inline void ClearSslErrors() {
  if (ERR_peek_error() != 0) ERR_clear_error();
}

// The first byte of a TLS handshake record; a frame's first byte is its length's high byte,
// which a hello (at most kHelloMaxFrame bytes) keeps at 0.
inline constexpr unsigned char kTlsHandshakeByte = 0x16;

}  // namespace net::detail
