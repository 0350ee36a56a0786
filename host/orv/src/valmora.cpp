#include "orv/valmora.h"

#include <utility>

#include "net/server_address.h"
#include "rtl/exceptions.h"

namespace orv {
namespace {

net::ServerAddress& Address() {
  static net::ServerAddress address;
  return address;
}

}  // namespace

std::string WebURL() {
  return Address().host;
}

int WebPort() {
  return Address().port;
}

void SetWebServer(const std::string& host, int port) {
  if (host.empty()) throw rtl::Exception("Servidor de aplicação não informado.");
  if (port < 1 || port > 65535) {
    throw rtl::Exception("Porta do servidor de aplicação inválida: " + std::to_string(port) + ".");
  }
  Address() = net::ServerAddress{host, port};
}

void AtualizaLocalCache(const std::vector<std::string>& tables) {
  LocalCache().Request(tables);
}

int AddLocalCacheListener(LocalCacheListener listener) {
  return LocalCache().AddListener(std::move(listener));
}

void RemoveLocalCacheListener(int id) {
  LocalCache().RemoveListener(id);
}

}  // namespace orv
