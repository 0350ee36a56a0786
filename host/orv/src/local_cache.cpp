#include "orv/local_cache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QObject>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "cache_file.h"
#include "net/connection.h"
#include "orv/consiste.h"
#include "orv/valmora.h"
#include "rtl/exceptions.h"
#include "ui/application.h"

namespace orv {
namespace {

// A refresh that cannot reach the server gives up within these limits, so closing the client
// never waits long for the refresh in progress.
constexpr std::chrono::seconds kConnectTimeout{3};
constexpr std::chrono::seconds kCallTimeout{15};

struct Registry {
  std::mutex mutex;
  std::map<std::string, CachedTableSource> sources;
};

Registry& Sources() {
  static Registry registry;
  return registry;
}

std::string CaptionOf(const std::string& table) {
  const auto source = CachedTableSourceOf(table);
  return source && !source->caption.empty() ? source->caption : table;
}

// A name that is safe as a file name: letters, digits, '.' and '-' kept, anything else '_'.
std::string FileNameOf(const net::ServerAddress& endpoint) {
  std::string name;
  for (const char c : endpoint.host) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-';
    name += plain ? c : '_';
  }
  if (name.empty() || name.front() == '.') name.insert(name.begin(), '_');
  return name + "_" + std::to_string(endpoint.port) + ".sqlite";
}

std::string FilePathOf(const std::string& directory, const net::ServerAddress& endpoint) {
  return directory + "/" + FileNameOf(endpoint);
}

// Asks the servers for the table over a connection of its own and stores the answer in the
// file of the server in use. Returns the reason when it could not (nothing is stored then).
std::optional<std::string> FetchAndStore(const std::string& directory, const std::string& table,
                                         const CacheAccess& access) noexcept {
  try {
    const auto source = CachedTableSourceOf(table);
    if (!source) return "a tabela " + table + " não tem origem cadastrada";
    net::TNetConnection connection;
    connection.SetServerName(source->serverObject);
    // The server in use first; the others of the list after it, when it does not answer.
    connection.SetHost(access.server.host);
    connection.SetPort(access.server.port);
    connection.SetServers(access.servers);
    connection.SetTls(access.tls);
    connection.SetLogin(access.login);
    connection.SetConnectTimeout(kConnectTimeout);
    connection.SetCallTimeout(kCallTimeout);
    connection.SetConnected(true);
    const rtl::Variant payload =
        CheckResultServ(connection.AppServer().Call(source->method, source->args), true, 0);
    db::DecodePacketVariant(payload);  // only a well-formed packet replaces the copy
    cachefile::Store(FilePathOf(directory, access.server), table,
                     {payload.AsBytes(), std::chrono::system_clock::now()});
    return std::nullopt;
  } catch (const std::exception& error) {
    return std::string(error.what());
  } catch (...) {
    return std::string("falha inesperada");
  }
}

}  // namespace

void RegisterCachedTable(const std::string& table, CachedTableSource source) {
  if (table.empty() || source.serverObject.empty() || source.method.empty()) {
    throw rtl::Exception("Tabela da cópia local inválida: nome, objeto e método são obrigatórios.");
  }
  Registry& registry = Sources();
  std::lock_guard lock(registry.mutex);
  registry.sources[table] = std::move(source);
}

void UnregisterCachedTable(const std::string& table) {
  Registry& registry = Sources();
  std::lock_guard lock(registry.mutex);
  registry.sources.erase(table);
}

std::optional<CachedTableSource> CachedTableSourceOf(const std::string& table) {
  Registry& registry = Sources();
  std::lock_guard lock(registry.mutex);
  auto found = registry.sources.find(table);
  if (found == registry.sources.end()) return std::nullopt;
  return found->second;
}

struct TLocalCache::Shared {
  struct Job {
    std::string table;
    CacheAccess access;
  };

  std::string directory;
  // Receives the events that the worker hands to the owning thread; deleted after the worker
  // has stopped, so no event is posted to it afterwards.
  std::unique_ptr<QObject> context = std::make_unique<QObject>();
  std::vector<std::pair<int, LocalCacheListener>> listeners;  // owning thread only
  int nextId = 1;

  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> queue;
  std::optional<Job> running;
  bool stop = false;
  std::thread worker;

  void TellListeners(const LocalCacheEvent& event) {
    // A listener may add or remove listeners; tell those present now.
    for (const auto& entry : std::vector(listeners)) {
      ui::CallSafely([&] { entry.second(event); });
    }
  }

  // The worker: fetches the queued tables one after another until the cache goes away.
  void Run() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [this] { return stop || !queue.empty(); });
      if (stop) return;
      running = queue.front();
      queue.pop_front();
      const Job job = *running;
      lock.unlock();
      const std::optional<std::string> failure = FetchAndStore(directory, job.table, job.access);
      LocalCacheEvent event{
          failure ? LocalCacheEvent::Kind::Failed : LocalCacheEvent::Kind::Refreshed, job.table,
          CaptionOf(job.table), failure.value_or("")};
      lock.lock();
      running.reset();
      QMetaObject::invokeMethod(
          context.get(), [this, event = std::move(event)] { TellListeners(event); },
          Qt::QueuedConnection);
    }
  }

  // The waiting entry for the table and the server, if any.
  Job* Waiting(const std::string& table, const net::ServerAddress& server) {
    for (Job& job : queue) {
      if (job.table == table && job.access.server == server) return &job;
    }
    return nullptr;
  }
};

TLocalCache::TLocalCache(std::string directory, std::function<CacheAccess()> access)
    : shared_(std::make_unique<Shared>()), access_(std::move(access)) {
  // The worker reads the registry until this cache is destroyed: the registry must be made
  // first, so that it is destroyed after a cache that lives until the end of the process.
  Sources();
  shared_->directory = std::move(directory);
}

TLocalCache::~TLocalCache() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
    shared_->queue.clear();
  }
  shared_->wake.notify_all();
  if (shared_->worker.joinable()) shared_->worker.join();
}

void TLocalCache::Request(const std::vector<std::string>& tables) {
  const CacheAccess access = access_();
  for (const std::string& table : tables) {
    if (!CachedTableSourceOf(table)) {
      Tell({LocalCacheEvent::Kind::Failed, table, table, "não há como buscar esta tabela"});
      continue;
    }
    {
      std::lock_guard lock(shared_->mutex);
      if (Shared::Job* waiting = shared_->Waiting(table, access.server)) {
        waiting->access = access;  // merged with the request waiting, which takes these settings
        continue;
      }
      shared_->queue.push_back({table, access});
      if (!shared_->worker.joinable()) {
        shared_->worker = std::thread([shared = shared_.get()] { shared->Run(); });
      }
    }
    shared_->wake.notify_one();
    Tell({LocalCacheEvent::Kind::Queued, table, CaptionOf(table), ""});
  }
}

std::optional<std::string> TLocalCache::RefreshNow(const std::string& table) {
  std::optional<std::string> failure = FetchAndStore(shared_->directory, table, access_());
  Tell({failure ? LocalCacheEvent::Kind::Failed : LocalCacheEvent::Kind::Refreshed, table,
        CaptionOf(table), failure.value_or("")});
  return failure;
}

std::optional<CachedTable> TLocalCache::Read(const std::string& table) const {
  const std::string path = FilePath();
  const auto stored = cachefile::Load(path, table);
  if (!stored) return std::nullopt;
  try {
    return CachedTable{db::DecodePacket(stored->packet), stored->fetchedAt};
  } catch (const db::EPacketError& error) {
    throw rtl::Exception("Cópia local de " + CaptionOf(table) + " ilegível em " + path + ": " +
                         error.what());
  }
}

std::string TLocalCache::FilePath() const {
  return FilePathOf(shared_->directory, access_().server);
}

bool TLocalCache::Busy() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running.has_value() || !shared_->queue.empty();
}

int TLocalCache::AddListener(LocalCacheListener listener) {
  shared_->listeners.emplace_back(shared_->nextId, std::move(listener));
  return shared_->nextId++;
}

void TLocalCache::RemoveListener(int id) {
  std::erase_if(shared_->listeners, [id](const auto& entry) { return entry.first == id; });
}

void TLocalCache::Tell(LocalCacheEvent event) {
  shared_->TellListeners(event);
}

std::string DefaultCacheDirectory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/rentabilidade";
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] ? home : ".") + "/.cache/rentabilidade";
}

TLocalCache& LocalCache() {
  static TLocalCache cache(DefaultCacheDirectory(), [] {
    return CacheAccess{{WebURL(), WebPort()}, WebServers(), WebTls(), WebLogin()};
  });
  return cache;
}

std::string FetchTimeText(std::chrono::system_clock::time_point time) {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(millis).toString("dd/MM/yyyy HH:mm").toStdString();
}

}  // namespace orv
