// The range table's server object with named users: what each role may do, and the history row
// that every stored change writes (and that nothing else writes), read back by GetHistorico.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "loopback_fixture.h"
#include "net/errors.h"
#include "ped06900/password_hash.h"
#include "ped06900/sqlite_user_store.h"

namespace ped06900 {
namespace {

using ::testing::HasSubstr;
using namespace test_support;

class NamedUsersTest : public ServerFixture {
 protected:
  void SetUp() override {
    SqliteUserStore users(db_.Path());
    // A cheap hash keeps the test fast; the server reads the cost from the hash itself.
    users.Add({"ana", kWriteRole, HashPassword("senha-da-ana", 1000)});
    users.Add({"bia", kReadOnlyRole, HashPassword("senha-da-bia", 1000)});
    ServerFixture::SetUp();
  }

  std::unique_ptr<net::TNetConnection> LogIn(const std::string& user, const std::string& password) {
    auto connection = std::make_unique<net::TNetConnection>();
    connection->SetServerName(kServerObjectName);
    connection->SetPort(port_);
    connection->SetLogin(net::Credentials{user, password});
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
};

TEST_F(NamedUsersTest, AReaderReadsEverythingButItsSaveIsRefusedNamingItAndLeavesNoTrace) {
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

TEST_F(NamedUsersTest, EachStoredChangeWritesOneHistoryRowWithWhoWhenWhereAndTheValues) {
  auto ana = LogIn("ana", "senha-da-ana");
  const auto first = Row("0000000001", 0.0, 10.0, 255.0, "N");
  const auto changed = Row("0000000001", 0.0, 12.5, 65280.0, "S");
  ASSERT_EQ(Call(*ana, "SetRentab", {Delta({Insert(first)})}).status, 0);
  ASSERT_EQ(Call(*ana, "SetRentab", {Delta({Modify(first, changed)})}).status, 0);
  // A refused change (a bound inside another range) writes no row.
  EXPECT_NE(Call(*ana, "SetRentab", {Delta({Insert(Row("0000000002", 5.0, 20.0))})}).status, 0);
  ASSERT_EQ(Call(*ana, "SetRentab", {Delta({Delete(changed)})}).status, 0);

  const db::DataPacket history = History(*ana);
  ASSERT_EQ(history.rows.size(), 3u);
  const rtl::Variant none = rtl::Variant::Null();
  const struct {
    const char* kind;
    rtl::VariantArray before;
    rtl::VariantArray after;
  } expected[] = {
      {"inclusão", {none, none, none, none}, {0.0, 10.0, 255.0, "N"}},
      {"alteração", {0.0, 10.0, 255.0, "N"}, {0.0, 12.5, 65280.0, "S"}},
      {"exclusão", {0.0, 12.5, 65280.0, "S"}, {none, none, none, none}},
  };
  for (size_t i = 0; i < 3; ++i) {
    const db::Row& row = history.rows[i];
    EXPECT_THAT(row[0].AsString(), ::testing::MatchesRegex("[0-9-]{10}T[0-9:]{8}Z"));
    EXPECT_EQ(row[1].AsString(), "ana");
    EXPECT_EQ(row[2].AsString(), "127.0.0.1");
    EXPECT_EQ(row[3].AsString(), expected[i].kind);
    EXPECT_EQ(row[4].AsString(), "0000000001");
    EXPECT_EQ(rtl::VariantArray(row.begin() + 5, row.begin() + 9), expected[i].before) << i;
    EXPECT_EQ(rtl::VariantArray(row.begin() + 9, row.end()), expected[i].after) << i;
  }
  EXPECT_EQ(History(*ana, "2999-01-01").rows.size(), 0u);
  EXPECT_EQ(History(*ana, {}, "0000000002").rows.size(), 0u);
  EXPECT_EQ(History(*ana, history.rows[0][0].AsString().substr(0, 10), "0000000001").rows.size(),
            3u);
  const Answer badDate = Call(*ana, "GetHistorico", {"13/12/2026", {}});
  EXPECT_NE(badDate.status, 0);
  EXPECT_THAT(badDate.payload.AsString(), HasSubstr("AAAA-MM-DD"));
}

TEST_F(NamedUsersTest, TheOldHelloIsRefusedOnceUsersExist) {
  try {
    Connect();
    ADD_FAILURE() << "welcomed without a login";
  } catch (const net::ERefused& e) {
    EXPECT_EQ(e.Code(), "login-required");
  }
}

TEST_F(ServerFixture, WithoutUsersChangesAreRecordedForNoOneInParticular) {
  auto client = Connect();
  ASSERT_EQ(
      Split(client->AppServer().Call("SetRentab", {Delta({Insert(Row("0000000001", 0.0, 10.0))})}))
          .status,
      0);
  const auto rows = db_.Open()->History({});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].user, "-");
  EXPECT_EQ(rows[0].address, "127.0.0.1");
}

}  // namespace
}  // namespace ped06900
