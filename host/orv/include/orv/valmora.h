#pragma once
// Unit Valmora: where the application server is, and the way to the host's local cache.
// The host program sets the server address from its configuration at start; tests set it too.
// Everything here runs on the user-interface thread.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/connection.h"
#include "orv/local_cache.h"

namespace orv {

// The application server in use: its host name or address, and its port. The default is
// net::ServerAddress's.
std::string WebURL();
int WebPort();
// Makes host:port the only server. Raises rtl::Exception, changing nothing, for an empty host
// or a port outside 1 to 65535.
void SetWebServer(const std::string& host, int port);

// Every application server of the site's database, in order of preference; the first is in
// use until a connection reports another. SetWebServers raises rtl::Exception, changing
// nothing, for an empty list or a bad entry.
const std::vector<net::ServerAddress>& WebServers();
void SetWebServers(const std::vector<net::ServerAddress>& servers);
// A connection opened to server (one of the list; any other is ignored): it becomes the server
// in use, and every listener is told when that changed.
void SetWebServerInUse(const net::ServerAddress& server);
using WebServerListener = std::function<void()>;
int AddWebServerListener(WebServerListener listener);
void RemoveWebServerListener(int id);

// TLS for every connection of the host (off by default), and the user's login (none until the
// user logs in; never written anywhere).
const net::TlsClientConfig& WebTls();
void SetWebTls(net::TlsClientConfig tls);
const std::optional<net::Credentials>& WebLogin();
void SetWebLogin(std::optional<net::Credentials> login);
// Gives connection the servers, the TLS and the login above: a screen's BeforeConnect calls it.
void PrepareConnection(net::TNetConnection& connection);

// Asks the host to refresh its local copy of the named tables (local_cache.h) and returns at
// once; the refresh runs aside.
void AtualizaLocalCache(const std::vector<std::string>& tables);

// Listeners of the process's local cache, told on the user-interface thread. Returns an id for
// RemoveLocalCacheListener.
int AddLocalCacheListener(LocalCacheListener listener);
void RemoveLocalCacheListener(int id);

}  // namespace orv
