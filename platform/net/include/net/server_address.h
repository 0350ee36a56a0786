#pragma once
// Where an application server listens: a host name or address and a TCP port. A default-made
// address is the default one, 127.0.0.1:2110, the same for the server and its clients.

#include <string>

namespace net {

inline constexpr const char* kDefaultServerHost = "127.0.0.1";
inline constexpr int kDefaultServerPort = 2110;

struct ServerAddress {
  std::string host = kDefaultServerHost;
  int port = kDefaultServerPort;
  bool operator==(const ServerAddress&) const = default;
};

}  // namespace net
