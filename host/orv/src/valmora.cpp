/*
 * Keeps the host's process-wide connection settings: the list of application servers with the
 * index of the one in use, plus the TLS configuration and an optional login. Each lives in a
 * function-local static, created on first use. SetWebServers checks every entry before it replaces
 * the list, then points back at the first server. SetWebServerInUse switches to a server already
 * in the list and calls the registered listeners only when the choice really changes.
 * PrepareConnection copies the servers, TLS and login into a connection, so it sees the settings
 * as they stand at that moment; the cache functions forward to LocalCache().
 */
#include "orv/valmora.h"

#include <algorithm>
#include <utility>

#include "net/server_address.h"
#include "rtl/exceptions.h"

namespace orv {
namespace {

struct Servers {
  // The default single entry makes list[inUse] readable before any SetWebServers, and
  // SetWebServers refuses an empty list, so indexing by inUse always has an entry to find.
  std::vector<net::ServerAddress> list{net::ServerAddress{}};  // never empty
  // Index into list; reset to 0 whenever list is replaced, so it never points past the new end.
  size_t inUse = 0;
  // Callbacks in registration order, each paired with the id returned by AddWebServerListener.
  std::vector<std::pair<int, WebServerListener>> listeners;
  int nextId = 1;
};

Servers& Web() {
  static Servers servers;
  return servers;
}

}  // namespace

std::string WebURL() {
  // Both this and WebPort read the entry at inUse, which SetWebServerInUse moves and SetWebServers
  // resets to the first.
  return Web().list[Web().inUse].host;
}

int WebPort() {
  return Web().list[Web().inUse].port;
}

void SetWebServer(const std::string& host, int port) {
  SetWebServers({{host, port}});
}

namespace {

// How every connection of the host reaches the servers: TLS, and the login once the user gave
// one (kept in memory only).
struct Access {
  net::TlsClientConfig tls;
  std::optional<net::Credentials> login;
};

Access& WebAccess() {
  static Access access;
  return access;
}

}  // namespace

const net::TlsClientConfig& WebTls() {
  return WebAccess().tls;
}

void SetWebTls(net::TlsClientConfig tls) {
  WebAccess().tls = std::move(tls);
}

const std::optional<net::Credentials>& WebLogin() {
  return WebAccess().login;
}

void SetWebLogin(std::optional<net::Credentials> login) {
  WebAccess().login = std::move(login);
}

void PrepareConnection(net::TNetConnection& connection) {
  connection.SetServers(WebServers());
  connection.SetTls(WebTls());
  connection.SetLogin(WebLogin());
}

const std::vector<net::ServerAddress>& WebServers() {
  return Web().list;
}

void SetWebServers(const std::vector<net::ServerAddress>& servers) {
  // Every entry is validated before anything is assigned, so one bad host or port leaves the
  // previous list and index untouched.
  if (servers.empty()) throw rtl::Exception("Servidor de aplicação não informado.");
  for (const net::ServerAddress& server : servers) {
    if (server.host.empty()) throw rtl::Exception("Servidor de aplicação não informado.");
    // Ports outside 1..65535 are refused, for example 0 or 70000.
    if (server.port < 1 || server.port > 65535) {
      throw rtl::Exception(
          "Porta do servidor de aplicação inválida: " + std::to_string(server.port) + ".");
    }
  }
  Web().list = servers;
  Web().inUse = 0;
}

void SetWebServerInUse(const net::ServerAddress& server) {
  Servers& web = Web();
  // Matches by ServerAddress equality; a server that is not in the list is ignored without error.
  const auto found = std::find(web.list.begin(), web.list.end(), server);
  if (found == web.list.end()) return;
  const size_t index = static_cast<size_t>(found - web.list.begin());
  // Choosing the server already in use changes nothing and notifies no one.
  if (index == web.inUse) return;
  web.inUse = index;
  // A listener may add or remove listeners; tell those present when the change was made.
  const auto listeners = web.listeners;
  for (const auto& entry : listeners) entry.second();
}

int AddWebServerListener(WebServerListener listener) {
  Servers& web = Web();
  web.listeners.emplace_back(web.nextId, std::move(listener));
  // The id handed back is the one just stored; the next registration gets one more.
  return web.nextId++;
}

void RemoveWebServerListener(int id) {
  // An id that is not registered removes nothing.
  std::erase_if(Web().listeners, [id](const auto& entry) { return entry.first == id; });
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
