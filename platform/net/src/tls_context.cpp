/*
 * Builds the OpenSSL contexts for the two ends of a connection. Both start from NewContext, which
 * sets TLS 1.2 as the minimum, turns off renegotiation and orders the TLS 1.3 suites. The server
 * side first refuses a key file open to group or others, then loads the certificate chain and the
 * key and checks that they match. The client side requires peer verification against a CA file or
 * the default paths. A failure becomes an rtl::Exception whose message takes OpenSSL's reason from
 * the thread's error queue through TakeSslError.
 */
#include "tls_context.h"

#include <openssl/err.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include "rtl/exceptions.h"

namespace net::detail {

std::string TakeSslError() {
  const unsigned long code = ERR_get_error();
  // Only the oldest queued error is reported; clearing the rest keeps leftovers from being picked
  // up by a later SSL_get_error on this thread.
  ERR_clear_error();
  if (code == 0) return "";
  const char* reason = ERR_reason_error_string(code);
  return reason ? reason : "erro " + std::to_string(code);
}

namespace {

SslCtxPtr NewContext(const SSL_METHOD* method) {
  SslCtxPtr ctx(SSL_CTX_new(method));
  if (!ctx) throw rtl::Exception("Falha ao preparar o TLS: " + TakeSslError());
  SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
  SSL_CTX_set_options(ctx.get(), SSL_OP_NO_RENEGOTIATION);
  // AES-128-GCM first: as strong as the protocol needs and the cheapest per call.
  SSL_CTX_set_ciphersuites(ctx.get(),
                           "TLS_AES_128_GCM_SHA256:TLS_CHACHA20_POLY1305_SHA256:"
                           "TLS_AES_256_GCM_SHA384");
  return ctx;
}

void RefuseReadableKey(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw rtl::Exception("Arquivo de chave TLS \"" + path + "\" não encontrado.");
  // Any read, write or execute bit for group or others refuses the file: mode 0640 fails, while
  // 0600 or 0400 passes.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    throw rtl::Exception("Arquivo de chave TLS \"" + path +
                         "\" recusado: o grupo ou outros usuários têm acesso a ele (use chmod "
                         "600).");
}

}  // namespace

SslCtxPtr MakeServerContext(const TlsServerConfig& config) {
  // This runs before any OpenSSL work, so a key with loose permissions is refused even when the
  // certificate is also unusable.
  RefuseReadableKey(config.keyFile);
  SslCtxPtr ctx = NewContext(TLS_server_method());
  if (SSL_CTX_use_certificate_chain_file(ctx.get(), config.certFile.c_str()) != 1)
    throw rtl::Exception("Certificado TLS \"" + config.certFile +
                         "\" inválido ou ilegível: " + TakeSslError());
  const bool keyLoaded =
      SSL_CTX_use_PrivateKey_file(ctx.get(), config.keyFile.c_str(), SSL_FILETYPE_PEM) == 1;
  // A failed load is either a key that does not match the certificate or a file that cannot be
  // used; the reason at the front of the queue tells the two apart, so a mismatch gets its own
  // message.
  const bool mismatch =
      !keyLoaded && ERR_GET_REASON(ERR_peek_error()) == X509_R_KEY_VALUES_MISMATCH;
  if (mismatch || (keyLoaded && SSL_CTX_check_private_key(ctx.get()) != 1)) {
    // The mismatch message names both files instead of OpenSSL's reason, so the queue is emptied
    // here rather than through TakeSslError.
    ERR_clear_error();
    throw rtl::Exception("A chave TLS \"" + config.keyFile +
                         "\" não corresponde ao certificado \"" + config.certFile + "\".");
  }
  if (!keyLoaded)
    throw rtl::Exception("Chave TLS \"" + config.keyFile +
                         "\" inválida ou ilegível: " + TakeSslError());
  // No tickets and no server-side session cache, so every connection goes through a full
  // handshake.
  SSL_CTX_set_num_tickets(ctx.get(), 0);
  SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
  return ctx;
}

SslCtxPtr MakeClientContext(const TlsClientConfig& config) {
  SslCtxPtr ctx = NewContext(TLS_client_method());
  SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
  // A record's header and body in one read from the socket.
  SSL_CTX_set_read_ahead(ctx.get(), 1);
  // An empty caFile selects OpenSSL's default trust locations; otherwise only the given file is
  // loaded.
  const int loaded = config.caFile.empty()
                         ? SSL_CTX_set_default_verify_paths(ctx.get())
                         : SSL_CTX_load_verify_locations(ctx.get(), config.caFile.c_str(), nullptr);
  if (loaded != 1)
    throw rtl::Exception("Arquivo de autoridades certificadoras (CA) \"" + config.caFile +
                         "\" inválido ou ilegível: " + TakeSslError());
  return ctx;
}

}  // namespace net::detail
