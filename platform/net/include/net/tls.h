#pragma once
// TLS settings of the two ends of the protocol. The frames are the same inside TLS (1.2 or
// later); a server with TLS accepts TLS clients only, a server without it plain clients only,
// and each side tells the other's mistake at once with a clear message.

#include <string>

namespace net {

// A server's certificate chain and private key, both PEM files. The key file is refused when
// its group or other users may read it.
struct TlsServerConfig {
  std::string certFile;
  std::string keyFile;
};

// A client's TLS: off by default. When on, the server's certificate must chain to caFile (the
// system's store when empty) and name the host the client connects to (DNS name or IP
// address).
struct TlsClientConfig {
  bool enabled = false;
  std::string caFile;
};

}  // namespace net
