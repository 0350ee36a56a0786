#pragma once
// The host's local cache of reference tables: a copy of each table's rows, kept per user in an
// SQLite file under the user's cache folder, one file per application server address.
//
// A module registers, when it loads, how a table is fetched (server object, method, arguments)
// and unregisters it when it unloads. Request(tables) returns at once: the tables are refreshed
// by one background thread over its own connection, one table after another. Each request takes
// the way to the servers (CacheAccess: the servers, the TLS, the login) on the calling thread
// and the refresh uses that, never the host's settings as they are later. A table already
// waiting for the same server is not queued twice: the waiting entry takes the newer request's
// TLS and login (the copy is the same whoever reads it, and the newer settings are those the
// user now has). A table asked for while it is being fetched is fetched once more afterwards
// (the change that prompted the request may have come after that fetch began), so the queue
// never holds more than one entry per table and server address. A refresh that fails keeps the
// previous copy; the next request tries again. Listeners are told on the thread that owns the
// cache (the user-interface thread), through its event loop, what became of each table.
// RefreshNow fetches on the calling thread, for a caller that needs the rows at once, with the
// access as it is then. The password lives in memory only, as long as the request needing it:
// it is never written to the cache file nor quoted in a reason.
// No exception leaves the background thread or a listener call (listeners' failures go to
// ui::Application().HandleException).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/packet.h"
#include "net/messages.h"
#include "net/server_address.h"
#include "net/tls.h"
#include "rtl/variant.h"

namespace orv {

// How a table is fetched: a method of a server object whose answer envelope carries the
// table's data packet. `caption` names the table to users ("Rentabilidade").
struct CachedTableSource {
  std::string serverObject;
  std::string method;
  rtl::VariantArray args;
  std::string caption;
};

// Process-wide. Registering a table again replaces its source. Raises rtl::Exception for an
// empty table name, server object or method.
void RegisterCachedTable(const std::string& table, CachedTableSource source);
void UnregisterCachedTable(const std::string& table);
std::optional<CachedTableSource> CachedTableSourceOf(const std::string& table);

struct CachedTable {
  db::DataPacket rows;
  std::chrono::system_clock::time_point fetchedAt;
};

struct LocalCacheEvent {
  enum class Kind {
    Queued,     // a request was taken; the refresh runs aside
    Refreshed,  // the copy was replaced by the server's rows
    Failed,     // the server could not be asked (or refused); the previous copy stays
  };
  Kind kind = Kind::Queued;
  std::string table;
  std::string caption;  // the registered caption, else the table's name
  std::string detail;   // Failed: the reason, for the user
};

using LocalCacheListener = std::function<void(const LocalCacheEvent& event)>;

// How a refresh reaches the application servers. `server` is the one in use: the copy is kept
// in its file, and the refresh asks it first, then the others of `servers` (the servers of the
// same database) in turn when it does not answer.
struct CacheAccess {
  net::ServerAddress server;
  std::vector<net::ServerAddress> servers = {};
  net::TlsClientConfig tls = {};
  std::optional<net::Credentials> login = std::nullopt;
};

class TLocalCache {
 public:
  // `directory` holds the cache files (created when first written, readable by the user
  // only). `access` gives the way to the servers at each request, on the owning thread.
  TLocalCache(std::string directory, std::function<CacheAccess()> access);
  // Waits for the fetch in progress, if any (bounded by the connection's time limits).
  ~TLocalCache();
  TLocalCache(const TLocalCache&) = delete;
  TLocalCache& operator=(const TLocalCache&) = delete;

  // Queues the named tables and returns at once. A table nobody registered is not queued;
  // listeners are told it failed.
  void Request(const std::vector<std::string>& tables);
  // Fetches the table now, on the calling thread, and stores it. Returns nothing when it was
  // stored, else the reason (the previous copy stays). Listeners are told as for Request.
  std::optional<std::string> RefreshNow(const std::string& table);
  // The stored copy for the server in use; nothing when there is none. Raises
  // rtl::Exception when the file or the copy cannot be read.
  std::optional<CachedTable> Read(const std::string& table) const;
  // The file for the server in use.
  std::string FilePath() const;
  // Whether a refresh is queued or running.
  bool Busy() const;

  int AddListener(LocalCacheListener listener);
  void RemoveListener(int id);

 private:
  struct Shared;
  void Tell(LocalCacheEvent event);
  std::unique_ptr<Shared> shared_;
  std::function<CacheAccess()> access_;
};

// $XDG_CACHE_HOME/rentabilidade when that is an absolute path, else ~/.cache/rentabilidade.
std::string DefaultCacheDirectory();

// The process's cache (made on first use, in DefaultCacheDirectory), reaching the servers as
// every connection of the host does (valmora.h: the servers, the server in use, WebTls,
// WebLogin). AtualizaLocalCache (valmora.h) asks it.
TLocalCache& LocalCache();

// The time of a copy as users read it: "dd/mm/aaaa hh:mm", local time.
std::string FetchTimeText(std::chrono::system_clock::time_point time);

}  // namespace orv
