// The host's local cache against a scripted server object over the real transport: what a
// second client sees, failures, merged requests, the file across restarts, and where it lives.
#include "orv/local_cache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "net/object_server.h"
#include "net/server_object.h"
#include "rtl/exceptions.h"

namespace {

// The name the table is registered and requested under.
constexpr const char* kTable = "TABELA";

// The state behind the scripted object: the version its rows carry, how many calls it took,
// and a gate that holds calls while closed.
struct Backend {
  // The value GetTabela puts in its only row; tests change it to stand for a save made by another
  // user.
  std::atomic<int> version{1};
  // Counted on entry, before the gate, so a held call already counts.
  std::atomic<int> calls{0};
  std::mutex mutex;
  std::condition_variable changed;
  // gateOpen and waiting are guarded by mutex; waiting counts the calls held inside the handler
  // right now.
  bool gateOpen = true;
  int waiting = 0;

  // No notify: held calls only wait for the gate to open, so closing it has nothing to wake.
  void CloseGate() {
    std::lock_guard lock(mutex);
    gateOpen = false;
  }
  void OpenGate() {
    {
      std::lock_guard lock(mutex);
      gateOpen = true;
    }
    // Notified after the lock is released, so woken calls don't block on it at once.
    changed.notify_all();
  }
  // True once a call is held at the gate within 5 s, letting a test know a fetch is in flight
  // before it makes more requests.
  bool WaitForCallAtGate() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [this] { return waiting > 0; });
  }
};

// GetTabela answers [0, packet] with one row holding the backend's version.
class TablesObject : public net::ServerObject {
 public:
  explicit TablesObject(std::shared_ptr<Backend> backend) {
    Expose("GetTabela", {}, [backend](const rtl::VariantArray&) {
      ++backend->calls;
      {
        std::unique_lock lock(backend->mutex);
        ++backend->waiting;
        backend->changed.notify_all();
        // The wait gives up after 10 s even with the gate closed, so a test that never opens it
        // runs slowly rather than hanging.
        backend->changed.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return backend->gateOpen; });
        --backend->waiting;
      }
      db::DataPacket packet;
      packet.fields = {{"VERSAO", db::FieldType::Integer, 0, {}}};
      // The version is read after the gate, so a change made while a call is held shows in that
      // call's answer.
      packet.rows = {{rtl::Variant(static_cast<int32_t>(backend->version.load()))}};
      // The reply is a two-element array: 0, then the encoded packet.
      return rtl::Variant(rtl::VariantArray{rtl::Variant(0), db::EncodePacketVariant(packet)});
    });
  }
};

net::ObjectServerOptions QuietServer() {
  net::ObjectServerOptions options;
  options.logger = [](const std::string&) {};
  return options;
}

class LocalCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each object the server makes shares the fixture's backend, so all calls see one version,
    // counter and gate.
    server_.Register("teste.tabelas",
                     [backend = backend_] { return std::make_unique<TablesObject>(backend); });
    server_.Start();
    // The port is known only after Start.
    access_.server = {"127.0.0.1", server_.Port()};
    // The caption given here is what Failed events report, as the failed-refresh test checks.
    orv::RegisterCachedTable(kTable, {"teste.tabelas", "GetTabela", {}, "Tabela de teste"});
  }
  void TearDown() override {
    backend_->OpenGate();
    orv::UnregisterCachedTable(kTable);
  }

  std::unique_ptr<orv::TLocalCache> MakeCache(const QTemporaryDir& dir) {
    // The cache reads access_ through this lambda, so changes a test makes to access_ later decide
    // where and how the next fetch goes.
    return std::make_unique<orv::TLocalCache>(dir.path().toStdString(), [this] { return access_; });
  }

  // Runs the event loop until `done` holds (at most 10 s).
  static bool WaitUntil(const std::function<bool()>& done) {
    // Returns false on timeout; it pumps the Qt event loop in 20 ms slices so the cache's outcome
    // events can arrive.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > 10000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  // Asks for the table and waits for the outcome; returns the events heard.
  static std::vector<orv::LocalCacheEvent::Kind> RequestAndWait(orv::TLocalCache& cache) {
    std::vector<orv::LocalCacheEvent::Kind> heard;
    const int id =
        cache.AddListener([&](const orv::LocalCacheEvent& e) { heard.push_back(e.kind); });
    cache.Request({kTable});
    // Two events are expected: Queued, then the outcome.
    EXPECT_TRUE(WaitUntil([&] { return heard.size() >= 2; }));
    cache.RemoveListener(id);
    return heard;
  }

  static std::optional<int> VersionIn(const orv::TLocalCache& cache) {
    const auto copy = cache.Read(kTable);
    if (!copy) return std::nullopt;
    // The first field of the first row, where GetTabela puts the version.
    return copy->rows.rows.at(0).at(0).AsInt32();
  }

  std::shared_ptr<Backend> backend_ = std::make_shared<Backend>();
  net::ObjectServer server_{QuietServer()};
  orv::CacheAccess access_;
  // Two folders, so each cache is a separate client with its own file.
  QTemporaryDir first_, second_;
};

using Kind = orv::LocalCacheEvent::Kind;

TEST_F(LocalCacheTest, AChangeReachesASecondClientsCopyOnlyWhenThatClientAsks) {
  auto one = MakeCache(first_);
  auto two = MakeCache(second_);
  EXPECT_EQ(VersionIn(*one), std::nullopt) << "nothing before the first refresh";
  EXPECT_EQ(RequestAndWait(*one), (std::vector<Kind>{Kind::Queued, Kind::Refreshed}));
  RequestAndWait(*two);

  backend_->version = 2;  // another user saved
  RequestAndWait(*one);   // the client that saved asks
  EXPECT_EQ(VersionIn(*one), 2);
  EXPECT_EQ(VersionIn(*two), 1);
  RequestAndWait(*two);
  EXPECT_EQ(VersionIn(*two), 2);
}

TEST_F(LocalCacheTest, AFailedRefreshKeepsThePreviousCopyAndTheNextRequestTriesAgain) {
  auto cache = MakeCache(first_);
  RequestAndWait(*cache);
  const auto before = cache->Read(kTable);
  ASSERT_TRUE(before);

  const net::ServerAddress live = access_.server;
  // The failure is caught and reported as an event.
  access_.server.port = 1;  // nothing answers there
  backend_->version = 2;
  std::vector<orv::LocalCacheEvent> heard;
  const int id = cache->AddListener([&](const orv::LocalCacheEvent& e) { heard.push_back(e); });
  cache->Request({kTable});
  ASSERT_TRUE(WaitUntil([&] { return heard.size() >= 2; }));
  EXPECT_EQ(heard[1].kind, Kind::Failed);
  EXPECT_EQ(heard[1].caption, "Tabela de teste");
  EXPECT_FALSE(heard[1].detail.empty());
  // With the port still dead, a direct RefreshNow also yields a value rather than nullopt, and the
  // stored copy stays as it was.
  EXPECT_NE(cache->RefreshNow(kTable), std::nullopt);
  access_.server = live;
  const auto after = cache->Read(kTable);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->rows.rows, before->rows.rows);
  // An unchanged fetchedAt shows the failed refresh wrote nothing over the copy.
  EXPECT_EQ(after->fetchedAt, before->fetchedAt);

  EXPECT_EQ(RequestAndWait(*cache).back(), Kind::Refreshed);
  EXPECT_EQ(VersionIn(*cache), 2);
  cache->RemoveListener(id);
}

TEST_F(LocalCacheTest, RequestsForATableWaitingOrBeingFetchedAreMerged) {
  auto cache = MakeCache(first_);
  backend_->CloseGate();
  int refreshed = 0;
  cache->AddListener(
      [&](const orv::LocalCacheEvent& e) { refreshed += e.kind == Kind::Refreshed; });
  cache->Request({kTable});
  ASSERT_TRUE(backend_->WaitForCallAtGate());
  // While the first fetch runs: the change behind these requests may be newer than that fetch,
  // so one more fetch follows, and only one. It goes with the settings of the last request, as
  // they were when it was made: the first and a change made afterwards ask for TLS, which this
  // server does not speak.
  access_.tls.enabled = true;
  cache->Request({kTable});
  access_.tls.enabled = false;
  // Twenty more requests, each naming the table twice, all merge into the one follow-up.
  for (int i = 0; i < 20; ++i) cache->Request({kTable, kTable});
  access_.tls.enabled = true;
  EXPECT_TRUE(cache->Busy());
  backend_->OpenGate();
  // Two Refreshed events mean both fetches succeeded: the held one, and a follow-up sent with TLS
  // off, the setting when the last of these requests was made.
  ASSERT_TRUE(WaitUntil([&] { return !cache->Busy() && refreshed == 2; }));
  EXPECT_EQ(backend_->calls.load(), 2);
}

TEST_F(LocalCacheTest, AServerInUseThatDoesNotAnswerIsPassedOverForTheNextOfTheList) {
  const net::ServerAddress live = access_.server;
  access_.server = {"127.0.0.1", 1};  // nothing answers there
  // The list starts with the dead address, so a refresh must pass it over.
  access_.servers = {access_.server, live};
  auto cache = MakeCache(first_);
  EXPECT_EQ(RequestAndWait(*cache).back(), Kind::Refreshed);
  // Only the live server took a call.
  EXPECT_EQ(backend_->calls.load(), 1);
  EXPECT_EQ(VersionIn(*cache), 1) << "kept in the file of the server in use";
}

TEST_F(LocalCacheTest, TheCopySurvivesARestartInAFileNamedAfterTheServer) {
  std::chrono::system_clock::time_point fetched;
  {
    auto cache = MakeCache(first_);
    RequestAndWait(*cache);
    fetched = cache->Read(kTable)->fetchedAt;
    EXPECT_EQ(
        cache->FilePath(),
        first_.filePath(QString("127.0.0.1_%1.sqlite").arg(access_.server.port)).toStdString());
  }
  // With the server stopped, the restarted cache can only have read the copy from the file.
  server_.Stop();
  auto restarted = MakeCache(first_);
  const auto copy = restarted->Read(kTable);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->fetchedAt, fetched);
  EXPECT_EQ(copy->rows.rows.at(0).at(0).AsInt32(), 1);

  // The file follows the access settings at the time of the read, so another port points to
  // another, empty file.
  access_.server.port = static_cast<uint16_t>(access_.server.port + 1);
  EXPECT_FALSE(restarted->Read(kTable)) << "another server has a file of its own";
}

TEST_F(LocalCacheTest, AnUnregisteredTableIsReportedAndNotFetched) {
  auto cache = MakeCache(first_);
  std::vector<orv::LocalCacheEvent> heard;
  cache->AddListener([&](const orv::LocalCacheEvent& e) { heard.push_back(e); });
  cache->Request({"NAOEXISTE"});
  // An unknown table is reported at once, with no wait and no fetch.
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, Kind::Failed);
  EXPECT_FALSE(cache->Busy());
  EXPECT_EQ(backend_->calls.load(), 0);
  // An empty table name or an empty object name is refused.
  EXPECT_THROW(orv::RegisterCachedTable("", {"objeto", "Metodo", {}, ""}), rtl::Exception);
  EXPECT_THROW(orv::RegisterCachedTable("T", {"", "Metodo", {}, ""}), rtl::Exception);
}

TEST(LocalCacheDirectory, FollowsTheUsersCacheFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // An absolute XDG_CACHE_HOME is used; when it is unset or relative, the folder falls back to
  // HOME/.cache.
  const Case cases[] = {
      {"/var/cache/ana", "/home/ana", "/var/cache/ana/rentabilidade"},
      {nullptr, "/home/ana", "/home/ana/.cache/rentabilidade"},
      {"relativo", "/home/ana", "/home/ana/.cache/rentabilidade"},  // must be absolute
  };
  // HOME is saved and restored afterwards, since these tests change it for the whole process.
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const Case& c : cases) {
    if (c.xdg) {
      ::setenv("XDG_CACHE_HOME", c.xdg, 1);
    } else {
      ::unsetenv("XDG_CACHE_HOME");
    }
    ::setenv("HOME", c.home, 1);
    EXPECT_EQ(orv::DefaultCacheDirectory(), c.expected) << (c.xdg ? c.xdg : "(none)");
  }
  ::setenv("HOME", savedHome.c_str(), 1);
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
