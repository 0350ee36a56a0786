// The range table's server object with named users, on either store: what each role may do,
// and the history row that every stored change writes (and that nothing else writes), read
// back by GetHistorico.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "appserver/options.h"
#include "loopback_fixture.h"
#include "net/errors.h"
#include "ped06900/password_hash.h"
#include "store_fixture.h"

namespace ped06900 {
namespace {

using ::testing::HasSubstr;
using namespace test_support;

// The application server, as the program starts it, on a throw-away database of either store.
class StoreServerTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void TearDown() override {
    if (server_) server_->Stop();
  }

  void StartServer() {
    const appserver::ServerOptions options =
        appserver::ParseOptions({"--listen", "127.0.0.1:0", "--database", db_->DatabaseArgument()});
    server_ = appserver::MakeServer(options, [](const std::string&) {});
    server_->Start();
  }

  std::unique_ptr<net::TNetConnection> Open(std::optional<net::Credentials> login) {
    auto connection = std::make_unique<net::TNetConnection>();
    connection->SetServerName(kServerObjectName);
    connection->SetPort(server_->Port());
    connection->SetCallTimeout(std::chrono::seconds(30));
    connection->SetLogin(std::move(login));
    connection->Open();
    return connection;
  }

  static Answer Call(net::TNetConnection& c, const std::string& method,
                     const rtl::VariantArray& args = {}) {
    return Split(c.AppServer().Call(method, args));
  }

  static db::DataPacket History(net::TNetConnection& c, rtl::Variant since = {},
                                rtl::Variant key = {}) {
    const Answer answer = Call(c, "GetHistorico", {since, key});
    EXPECT_EQ(answer.status, 0) << answer.payload.Describe();
    return db::DecodePacketVariant(answer.payload);
  }

  std::unique_ptr<TestDatabase> db_ = MakeTestDatabase(GetParam());
  std::unique_ptr<net::ObjectServer> server_;
};

class NamedUsersTest : public StoreServerTest {
 protected:
  void SetUp() override {
    auto users = db_->OpenUsers();
    // A cheap hash keeps the test fast; the server reads the cost from the hash itself.
    users->Add({"ana", kWriteRole, HashPassword("senha-da-ana", 1000)});
    users->Add({"bia", kReadOnlyRole, HashPassword("senha-da-bia", 1000)});
    StartServer();
  }

  std::unique_ptr<net::TNetConnection> LogIn(const std::string& user, const std::string& password) {
    return Open(net::Credentials{user, password});
  }
};

TEST_P(NamedUsersTest, AReaderReadsEverythingButItsSaveIsRefusedNamingItAndLeavesNoTrace) {
  auto ana = LogIn("ana", "senha-da-ana");
  ASSERT_EQ(Call(*ana, "SetRentab", {Delta({Insert(Row("0000000001", 0.0, 10.0))})}).status, 0);
  auto bia = LogIn("bia", "senha-da-bia");
  EXPECT_EQ(bia->LoggedIn()->role, "leitura");
  for (const auto& [method, args] :
       std::vector<std::pair<std::string, rtl::VariantArray>>{{"GetRentab", {}},
                                                              {"GetSeq", {}},
                                                              {"GetIntervalo", {5.0}},
                                                              {"GetHistorico", {{}, {}}}}) {
    EXPECT_EQ(Call(*bia, method, args).status, 0) << method;
  }
  const Answer refused = Call(*bia, "SetRentab", {Delta({Insert(Row("0000000002", 20.0, 30.0))})});
  EXPECT_NE(refused.status, 0);
  EXPECT_EQ(refused.payload.AsString(),
            "O usuário bia não tem permissão para alterar faixas de rentabilidade.");
  EXPECT_EQ(db::DecodePacketVariant(Call(*bia, "GetRentab").payload).rows.size(), 1u);
  EXPECT_EQ(History(*bia).rows.size(), 1u);
}

TEST_P(NamedUsersTest, EachStoredChangeWritesOneHistoryRowWithWhoWhenWhereAndTheValues) {
  auto ana = LogIn("ana", "senha-da-ana");
  // Bounds that come back equal only when every bit of the double is kept.
  const double low = 1.0 / 3.0, high = std::nextafter(10.0, 11.0), moved = 12.5 + 1e-13;
  const auto first = Row("0000000001", low, high, 255.0, "N");
  const auto changed = Row("0000000001", low, moved, 65280.0, "S");
  const auto other = Row("0000000002", 20.0, 30.0, 0.0, "N");
  ASSERT_EQ(Call(*ana, "SetRentab", {Delta({Insert(first)})}).status, 0);
  ASSERT_EQ(Call(*ana, "SetRentab", {Delta({Modify(first, changed), Insert(other)})}).status, 0);
  // Refused saves write no row: a bound inside another range, and a list refused in its second
  // change after its first was applied.
  EXPECT_NE(Call(*ana, "SetRentab", {Delta({Insert(Row("0000000003", 5.0, 40.0))})}).status, 0);
  EXPECT_NE(
      Call(*ana, "SetRentab", {Delta({Delete(other), Insert(Row("0000000003", 0.0, 1.0))})}).status,
      0);
  ASSERT_EQ(Call(*ana, "SetRentab", {Delta({Delete(changed)})}).status, 0);

  const db::DataPacket history = History(*ana);
  ASSERT_EQ(history.rows.size(), 4u);
  const rtl::Variant none = rtl::Variant::Null();
  const rtl::VariantArray nothing = {none, none, none, none};
  const struct {
    const char* kind;
    const char* key;
    rtl::VariantArray before;
    rtl::VariantArray after;
  } expected[] = {
      {"inclusão", "0000000001", nothing, {low, high, 255.0, "N"}},
      {"alteração", "0000000001", {low, high, 255.0, "N"}, {low, moved, 65280.0, "S"}},
      {"inclusão", "0000000002", nothing, {20.0, 30.0, 0.0, "N"}},
      {"exclusão", "0000000001", {low, moved, 65280.0, "S"}, nothing},
  };
  for (size_t i = 0; i < std::size(expected); ++i) {
    const db::Row& row = history.rows[i];
    EXPECT_THAT(row[0].AsString(), ::testing::MatchesRegex("[0-9-]{10}T[0-9:]{8}Z"));
    EXPECT_EQ(row[1].AsString(), "ana");
    EXPECT_EQ(row[2].AsString(), "127.0.0.1");
    EXPECT_EQ(row[3].AsString(), expected[i].kind);
    EXPECT_EQ(row[4].AsString(), expected[i].key);
    EXPECT_EQ(rtl::VariantArray(row.begin() + 5, row.begin() + 9), expected[i].before) << i;
    EXPECT_EQ(rtl::VariantArray(row.begin() + 9, row.end()), expected[i].after) << i;
  }
  // The changes of one list share one time.
  EXPECT_EQ(history.rows[1][0], history.rows[2][0]);

  const std::string today = history.rows[0][0].AsString().substr(0, 10);
  const struct {
    rtl::Variant since;
    rtl::Variant key;
    std::vector<const char*> kinds;
  } filters[] = {
      {today, {}, {"inclusão", "alteração", "inclusão", "exclusão"}},
      {"2999-01-01", {}, {}},
      {{}, "0000000002", {"inclusão"}},
      {today, "0000000001", {"inclusão", "alteração", "exclusão"}},
      {{}, "0000000003", {}},
  };
  for (const auto& filter : filters) {
    std::vector<std::string> kinds;
    for (const auto& row : History(*ana, filter.since, filter.key).rows)
      kinds.push_back(row[3].AsString());
    EXPECT_THAT(kinds, ::testing::ElementsAreArray(filter.kinds))
        << filter.since.Describe() << " " << filter.key.Describe();
  }
  const Answer badDate = Call(*ana, "GetHistorico", {"13/12/2026", {}});
  EXPECT_NE(badDate.status, 0);
  EXPECT_THAT(badDate.payload.AsString(), HasSubstr("AAAA-MM-DD"));
}

TEST_P(NamedUsersTest, TheOldHelloIsRefusedOnceUsersExist) {
  try {
    Open(std::nullopt);
    ADD_FAILURE() << "welcomed without a login";
  } catch (const net::ERefused& e) {
    EXPECT_EQ(e.Code(), "login-required");
  }
}

TEST_P(StoreServerTest, WithoutUsersChangesAreRecordedForNoOneInParticular) {
  StartServer();
  auto client = Open(std::nullopt);
  ASSERT_EQ(Call(*client, "SetRentab", {Delta({Insert(Row("0000000001", 0.0, 10.0))})}).status, 0);
  const auto rows = db_->Open()->History({});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].user, "-");
  EXPECT_EQ(rows[0].address, "127.0.0.1");
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreServerTest, AllStores, StoreKindName);
INSTANTIATE_TEST_SUITE_P(Stores, NamedUsersTest, AllStores, StoreKindName);

}  // namespace
}  // namespace ped06900
