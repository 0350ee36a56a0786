#pragma once
// Unit Valmora: where the application server is, and the way to the host's local cache.
// The host program sets the server address from its configuration at start; tests set it too.
// Everything here runs on the user-interface thread.

#include <string>
#include <vector>

#include "orv/local_cache.h"

namespace orv {

// The application server's host name or address, and its port. The default is net::ServerAddress's.
std::string WebURL();
int WebPort();
// Raises rtl::Exception, changing nothing, for an empty host or a port outside 1 to 65535.
void SetWebServer(const std::string& host, int port);

// Asks the host to refresh its local copy of the named tables (local_cache.h) and returns at
// once; the refresh runs aside.
void AtualizaLocalCache(const std::vector<std::string>& tables);

// Listeners of the process's local cache, told on the user-interface thread. Returns an id for
// RemoveLocalCacheListener.
int AddLocalCacheListener(LocalCacheListener listener);
void RemoveLocalCacheListener(int id);

}  // namespace orv
