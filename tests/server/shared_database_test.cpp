// Several application servers on one PostgreSQL database: the rules hold across them, each sees
// the others' writes at once, a restart of the database does not need theirs, and a site moves
// its ranges from SQLite with an export and an import.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <barrier>
#include <bit>
#include <set>
#include <thread>

#include "child_process.h"
#include "loopback_fixture.h"
#include "net/errors.h"
#include "ped06900/password_hash.h"
#include "store_fixture.h"

namespace ped06900 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace test_support;

// An application server, as the program runs it, on the database of url.
struct RunningServer {
  explicit RunningServer(const std::string& url) {
    appserver::ServerOptions options;
    options.port = 0;
    options.postgresUrl = url;
    options.defaultDatabase = false;
    server = appserver::MakeServer(options, [](const std::string&) {});
    server->Start();
  }
  ~RunningServer() { server->Stop(); }

  std::unique_ptr<net::TNetConnection> Connect(
      std::optional<net::Credentials> login = std::nullopt) const {
    auto connection = std::make_unique<net::TNetConnection>();
    connection->SetServerName(kServerObjectName);
    connection->SetPort(server->Port());
    connection->SetCallTimeout(std::chrono::seconds(30));
    connection->SetLogin(std::move(login));
    connection->Open();
    return connection;
  }

  std::unique_ptr<net::ObjectServer> server;
};

Answer Call(net::TNetConnection& client, const std::string& method,
            const rtl::VariantArray& args = {}) {
  return Split(client.AppServer().Call(method, args));
}

Answer Set(net::TNetConnection& client, const std::vector<RangeChange>& changes) {
  return Call(client, "SetRentab", {Delta(changes)});
}

std::vector<std::string> KeysAt(net::TNetConnection& client, double value) {
  const Answer answer = Call(client, "GetIntervalo", {value});
  EXPECT_EQ(answer.status, 0) << answer.payload.Describe();
  std::vector<std::string> keys;
  for (const auto& row : db::DecodePacketVariant(answer.payload).rows) {
    keys.push_back(row[0].AsString());
  }
  return keys;
}

std::string KeyOf(int n) {
  char key[16];
  std::snprintf(key, sizeof key, "%010d", n);
  return key;
}

class SharedDatabaseTest : public ::testing::Test {
 protected:
  PostgresTestDatabase db_;
  RunningServer first_{db_.Url()};
  RunningServer second_{db_.Url()};
};

// Two clients, one on each server, send their changes at the same moment, again and again:
// each time exactly one is stored and the other is refused by a rule.
TEST_F(SharedDatabaseTest, OfTwoRacingServersExactlyOneStores) {
  struct Race {
    const char* what;
    std::function<std::vector<RangeChange>(int)> seed, a, b;
  };
  const auto none = [](int) { return std::vector<RangeChange>{}; };
  const auto colour = [](int o, double c) { return Row(KeyOf(o), o * 1.0, o + 1.0, c, "N"); };
  const Race races[] = {
      {"the same key", none,
       [](int o) { return std::vector{Insert(Row(KeyOf(o), o * 1.0, o + 1.0))}; },
       [](int o) { return std::vector{Insert(Row(KeyOf(o), o + 3.0, o + 4.0))}; }},
      {"overlapping ranges", none,
       [](int o) { return std::vector{Insert(Row(KeyOf(o), o * 1.0, o + 5.0))}; },
       [](int o) { return std::vector{Insert(Row(KeyOf(o + 1), o + 3.0, o + 8.0))}; }},
      {"a modify gone stale", [&](int o) { return std::vector{Insert(colour(o, 1))}; },
       [&](int o) { return std::vector{Modify(colour(o, 1), colour(o, 2))}; },
       [&](int o) { return std::vector{Modify(colour(o, 1), colour(o, 3))}; }},
  };
  auto a = first_.Connect();
  auto b = second_.Connect();
  int offset = 0;
  for (const Race& race : races) {
    for (int round = 0; round < 15; ++round, offset += 10) {
      if (const auto seed = race.seed(offset); !seed.empty()) {
        ASSERT_EQ(Set(*a, seed).status, 0);
      }
      std::barrier start(2);
      Answer answerA, answerB;
      std::thread other([&] {
        start.arrive_and_wait();
        answerB = Set(*b, race.b(offset));
      });
      start.arrive_and_wait();
      answerA = Set(*a, race.a(offset));
      other.join();
      ASSERT_EQ((answerA.status == 0) + (answerB.status == 0), 1)
          << race.what << ": " << answerA.payload.Describe() << " / " << answerB.payload.Describe();
      const Answer& refused = answerA.status == 0 ? answerB : answerA;
      EXPECT_EQ(refused.status, rdmRentab::kRefused) << race.what;
      // What is stored is exactly the winner's change.
      const std::vector<RangeChange> won = answerA.status == 0 ? race.a(offset) : race.b(offset);
      std::vector<rtl::VariantArray> stored;
      for (const auto& row : db::DecodePacketVariant(Call(*a, "GetRentab").payload).rows) {
        if (row[1].AsDouble() >= offset && row[1].AsDouble() < offset + 10) stored.push_back(row);
      }
      EXPECT_THAT(stored, ElementsAre(won.back().newRow)) << race.what;
    }
  }
}

TEST_F(SharedDatabaseTest, AWriteThroughOneServerIsSeenAtOnceThroughTheOther) {
  auto a = first_.Connect();
  auto b = second_.Connect();
  const auto range = Row("0000000001", 10.0, 20.0);
  ASSERT_EQ(Set(*a, {Insert(range)}).status, 0);
  EXPECT_THAT(KeysAt(*b, 15), ElementsAre("0000000001"));
  const auto moved = Row("0000000001", 30.0, 40.0);
  ASSERT_EQ(Set(*b, {Modify(range, moved)}).status, 0);
  EXPECT_THAT(KeysAt(*a, 15), IsEmpty());
  EXPECT_THAT(KeysAt(*a, 40), ElementsAre("0000000001"));
  // The first server's own check sees the second one's write too.
  const Answer clash = Set(*a, {Insert(Row("0000000002", 35.0, 50.0))});
  EXPECT_EQ(clash.status, rdmRentab::kRefused);
  EXPECT_THAT(clash.payload.AsString(), HasSubstr("Valor Inicial já cadastrado"));
  ASSERT_EQ(Set(*a, {Delete(moved)}).status, 0);
  EXPECT_THAT(KeysAt(*b, 35), IsEmpty());
}

// The refusal code of a login, or "" when it is welcomed.
std::string LoginRefusal(const RunningServer& server, std::optional<net::Credentials> login) {
  try {
    server.Connect(std::move(login));
    return "";
  } catch (const net::ERefused& e) {
    return e.Code();
  }
}

void AddUser(const TestDatabase& db, const std::string& name, const std::string& role) {
  // A cheap hash keeps the test fast; the server reads the cost from the hash itself.
  db.OpenUsers()->Add({name, role, HashPassword("senha-de-" + name, 1000)});
}

// The users live in the database: both servers know them from the first one added on, and a
// user deleted by the administrator is refused by either at its next login.
TEST_F(SharedDatabaseTest, EveryServerKnowsTheUsersKeptInTheDatabase) {
  AddUser(db_, "ana", kWriteRole);
  AddUser(db_, "bia", kReadOnlyRole);
  EXPECT_EQ(LoginRefusal(first_, net::Credentials{"ana", "senha-de-ana"}), "");
  EXPECT_EQ(first_.Connect({{"bia", "senha-de-bia"}})->LoggedIn()->role, kReadOnlyRole);
  EXPECT_EQ(second_.Connect({{"ana", "senha-de-ana"}})->LoggedIn()->role, kWriteRole);
  EXPECT_EQ(LoginRefusal(second_, net::Credentials{"bia", "senha-de-bia"}), "");
  EXPECT_EQ(LoginRefusal(second_, std::nullopt), "login-required");

  ASSERT_EQ(appserver::Run({"--database", db_.Url(), "--user-del", "bia"}), 0);
  EXPECT_EQ(LoginRefusal(second_, net::Credentials{"bia", "senha-de-bia"}), "bad-login");
  EXPECT_EQ(LoginRefusal(first_, net::Credentials{"ana", "senha-de-ana"}), "");
}

// With named users: the logins, too, are checked in the database.
TEST(DatabaseRestartTest, CallsFailClearlyWhileTheDatabaseIsDownAndCallsAndLoginsWorkAgainAfter) {
  PostgresCluster cluster;
  PostgresUserStore(cluster.Url()).Add({"ana", kWriteRole, HashPassword("senha-de-ana", 1000)});
  RunningServer server(cluster.Url());
  const net::Credentials ana{"ana", "senha-de-ana"};
  auto client = server.Connect(ana);
  ASSERT_EQ(Set(*client, {Insert(Row("0000000001", 10.0, 20.0))}).status, 0);

  cluster.Stop();
  const struct {
    const char* method;
    rtl::VariantArray args;
  } calls[] = {{"GetRentab", {}},
               {"GetSeq", {}},
               {"GetIntervalo", {15.0}},
               {"SetRentab", {Delta({Insert(Row("0000000002", 30.0, 40.0))})}}};
  for (const auto& call : calls) {
    const Answer answer = Call(*client, call.method, call.args);
    EXPECT_EQ(answer.status, rdmRentab::kStorageFailed) << call.method;
    EXPECT_THAT(answer.payload.AsString(), HasSubstr("banco de dados PostgreSQL")) << call.method;
  }

  cluster.Start();
  for (const auto& call : calls) {
    EXPECT_EQ(Call(*client, call.method, call.args).status, 0) << call.method;
  }
  EXPECT_THAT(KeysAt(*client, 35), ElementsAre("0000000002"));
  // The first login after the restart is answered, not refused for the connection that broke.
  EXPECT_EQ(LoginRefusal(server, ana), "");
}

// An export from SQLite imported into PostgreSQL gives the very same table, bit for bit.
TEST(DatabaseMoveTest, AnExportFromSqliteImportsIntoPostgresqlUnchanged) {
  TempDatabase sqlite;
  ApplyRangeChanges(*sqlite.Open(),
                    {Insert(Row("0000000001", 0.1, 10.3, 255.0, "N")),
                     Insert(Row("0000000002", 20 + 1.0 / 3.0, 20.34 + 1e-13, 0.0, "S")),
                     Insert(Row("0000000003", -1e300, -5e-324 - 1, 16777215.0, "N"))});
  PostgresTestDatabase postgres;
  QTemporaryDir dir;
  const std::string first = dir.filePath("faixas.csv").toStdString();
  const std::string second = dir.filePath("de-volta.csv").toStdString();
  ASSERT_EQ(appserver::Run({"--database", "sqlite:" + sqlite.Path(), "--export", first}), 0);
  ASSERT_EQ(appserver::Run({"--database", postgres.Url(), "--import", first}), 0);
  ASSERT_EQ(appserver::Run({"--database", postgres.Url(), "--export", second}), 0);
  EXPECT_EQ(ReadFile(second), ReadFile(first));

  const std::vector<RangeRecord> before = sqlite.Open()->All();
  const std::vector<RangeRecord> after = postgres.Open()->All();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].key, before[i].key);
    EXPECT_EQ(std::bit_cast<uint64_t>(after[i].start), std::bit_cast<uint64_t>(before[i].start));
    EXPECT_EQ(std::bit_cast<uint64_t>(after[i].end), std::bit_cast<uint64_t>(before[i].end));
  }
  // The import runs through the rules: the same file again clashes with what it stored.
  EXPECT_EQ(appserver::Run({"--database", postgres.Url(), "--import", first}), 1);
}

// The real appserver program on the database of url, in a process of its own.
class ServerProcess {
 public:
  ServerProcess(const std::string& url, const std::string& log)
      : child_(APPSERVER_PATH, {"--listen", "127.0.0.1:0", "--database", url}, log) {
    const std::string line = child_.ReadLine();
    const size_t colon = line.rfind(':', line.find(", banco"));
    EXPECT_NE(colon, std::string::npos) << "no start line: " << line;
    port_ = std::atoi(line.c_str() + colon + 1);
  }
  int Port() const { return port_; }
  void Kill() { child_.Kill(); }

 private:
  ChildProcess child_;
  int port_ = 0;
};

// Clients on a list of two servers save a stream of changes; the first server is killed with
// SIGKILL in the middle. They move to the second at their next call; every acknowledged change
// is stored, and no change is stored in part.
TEST(FailoverTest, AKilledServerLosesNoAcknowledgedChangeAndLeavesNoneInPart) {
  PostgresTestDatabase db;
  QTemporaryDir dir;
  const std::string log = dir.filePath("appserver.log").toStdString();
  ServerProcess first(db.Url(), log), second(db.Url(), log);
  constexpr int kClients = 4, kChanges = 40;
  // Change i of client c inserts two ranges in one delta: a torn write shows as one of them.
  const auto changeOf = [](int c, int i) {
    const int n = c * 1000 + i;
    return std::vector{Insert(Row(KeyOf(2 * n), n * 10.0, n * 10.0 + 2, 1.0, "S")),
                       Insert(Row(KeyOf(2 * n + 1), n * 10.0 + 5, n * 10.0 + 7, 2.0, "N"))};
  };
  std::atomic<int> acknowledged{0};
  std::vector<std::vector<int>> acked(kClients);
  std::vector<int> lost(kClients, 0), movedTo(kClients, 0);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      net::TNetConnection connection;
      connection.SetServerName(kServerObjectName);
      connection.SetServers({{"127.0.0.1", first.Port()}, {"127.0.0.1", second.Port()}});
      connection.SetCallTimeout(std::chrono::seconds(20));
      connection.Open();
      for (int i = 0; i < kChanges; ++i) {
        try {
          if (Set(connection, changeOf(c, i)).status == 0) {
            acked[c].push_back(i);
            ++acknowledged;
          }
        } catch (const net::ENetError&) {
          ++lost[c];  // the answer was lost: the change may or may not be stored
        }
      }
      movedTo[c] = connection.Port();
    });
  }
  while (acknowledged < kClients * 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  first.Kill();
  for (auto& client : clients) client.join();

  const RunningServer check(db.Url());
  auto reader = check.Connect();
  std::set<std::string> stored;
  for (const auto& row : db::DecodePacketVariant(Call(*reader, "GetRentab").payload).rows) {
    stored.insert(row[0].AsString());
  }
  for (int c = 0; c < kClients; ++c) {
    EXPECT_EQ(movedTo[c], second.Port()) << "client " << c;
    EXPECT_LE(lost[c], 1) << "client " << c;  // only the call in flight at the kill
    EXPECT_GE(acked[c].size(), static_cast<size_t>(kChanges - 1)) << "client " << c;
    for (int i = 0; i < kChanges; ++i) {
      const int n = c * 1000 + i;
      const bool a = stored.contains(KeyOf(2 * n)), b = stored.contains(KeyOf(2 * n + 1));
      EXPECT_EQ(a, b) << "change " << i << " of client " << c << " stored in part";
    }
    for (int i : acked[c]) {
      EXPECT_TRUE(stored.contains(KeyOf(2 * (c * 1000 + i)))) << "acknowledged change lost";
    }
  }
  // The history was written in the same transactions: one row for each stored range and none
  // for a change that was not stored.
  std::multiset<std::string> recorded;
  for (const auto& row :
       db::DecodePacketVariant(Call(*reader, "GetHistorico", {{}, {}}).payload).rows) {
    EXPECT_EQ(row[3].AsString(), "inclusão");
    recorded.insert(row[4].AsString());
  }
  EXPECT_EQ(recorded, std::multiset<std::string>(stored.begin(), stored.end()));
}

}  // namespace
}  // namespace ped06900
