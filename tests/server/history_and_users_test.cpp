// The history and the users in each store, and the password hashes the users are kept with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "ped06900/password_hash.h"
#include "ped06900/range_rules.h"
#include "store_fixture.h"

namespace ped06900 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using namespace test_support;

// Runs once for each store kind in AllStores, each test on a fresh database from MakeTestDatabase.
class HistoryAndUsersTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<TestDatabase> db_ = MakeTestDatabase(GetParam());
};

// Turns each row into "kind key", such as "inclusão 0000000001", so a whole history matches in one
// ElementsAre.
std::vector<std::string> Kinds(const std::vector<HistoryRow>& rows) {
  std::vector<std::string> kinds;
  for (const auto& row : rows) kinds.push_back(row.kind + " " + row.key);
  return kinds;
}

TEST_P(HistoryAndUsersTest, HistoryRowsCommitAndRollBackWithTheirChanges) {
  auto store = db_->Open();
  const ChangeAuthor ana{"ana", "10.0.0.7"};
  // Both inserts are kept, giving two history rows written by one call.
  ApplyRangeChanges(
      *store, {Insert(Row("0000000001", 0.0, 10.0)), Insert(Row("0000000002", 20.0, 30.0))}, ana);
  // Refused in its second change: neither change nor any history row is kept.
  EXPECT_THROW(
      ApplyRangeChanges(
          *store, {Delete(Row("0000000001", 0.0, 10.0)), Insert(Row("0000000003", 25.0, 40.0))},
          ana),
      RangeRefused);
  // A writer dropped before its commit takes its history row with it.
  {
    auto writer = store->BeginWrite();
    // Record adds a history row inside the writer's transaction, which the end of this block drops
    // uncommitted.
    writer->Record({HistoryNow(), "ana", "x", kHistoryDelete, "0000000001", {}, {}});
  }
  // The change moves the end of 0000000002 from 30 to 35 and sets 1 and "S", so before and after
  // differ in three fields.
  ApplyRangeChanges(
      *store, {Modify(Row("0000000002", 20.0, 30.0), Row("0000000002", 20.0, 35.0, 1.0, "S"))},
      {"bia", "10.0.0.8"});
  // A fresh store reads what reached the database, and History with an empty filter lists every
  // row, oldest first.
  const auto rows = db_->Open()->History({});
  EXPECT_THAT(Kinds(rows),
              ElementsAre("inclusão 0000000001", "inclusão 0000000002", "alteração 0000000002"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].user, "ana");
  EXPECT_EQ(rows[0].address, "10.0.0.7");
  EXPECT_EQ(rows[0].when, rows[1].when);  // one list of changes, one time
  // A Row given only key and bounds holds 255 and "N", as before shows.
  EXPECT_EQ(rows[2].before, (RangeRecord{"0000000002", 20.0, 30.0, 255.0, "N"}));
  EXPECT_EQ(rows[2].after, (RangeRecord{"0000000002", 20.0, 35.0, 1.0, "S"}));
  // Filtering by key keeps only the two rows of 0000000002.
  EXPECT_THAT(Kinds(store->History({std::nullopt, "0000000002", std::nullopt})),
              ElementsAre("inclusão 0000000002", "alteração 0000000002"));
  // A start time later than every row gives no rows.
  EXPECT_THAT(store->History({"2999-01-01", std::nullopt, std::nullopt}), IsEmpty());
  EXPECT_THAT(Kinds(store->History({std::nullopt, std::nullopt, 2})),
              ElementsAre("inclusão 0000000001", "inclusão 0000000002"))
      << "a limit keeps the oldest rows";
}

// Adding a name already there, or changing or removing a name not there, throws UserError.
TEST_P(HistoryAndUsersTest, UsersAreKeptInTheDatabase) {
  auto users = db_->OpenUsers();
  EXPECT_FALSE(users->Any());
  users->Add({"bia", "leitura", "h1"});
  users->Add({"ana", "escrita", "h2"});
  EXPECT_THROW(users->Add({"ana", "leitura", "h3"}), UserError);
  users->SetPassword("bia", "h4");
  EXPECT_THROW(users->SetPassword("ivo", "h5"), UserError);
  EXPECT_THROW(users->Remove("ivo"), UserError);
  // Another connection sees them at once.
  auto other = db_->OpenUsers();
  EXPECT_TRUE(other->Any());
  ASSERT_EQ(other->List().size(), 2u);
  // List is ordered by name: ana comes first though added after bia.
  EXPECT_EQ(other->List()[0].name, "ana");
  EXPECT_EQ(other->Find("bia")->passwordHash, "h4");
  other->Remove("ana");
  EXPECT_FALSE(users->Find("ana").has_value());
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryAndUsersTest, AllStores, StoreKindName);

// A separate connection bypasses the store, so the refusal must come from the database schema
// itself.
TEST(SqliteHistory, TheDatabaseRefusesToChangeOrDeleteAHistoryRow) {
  SqliteTestDatabase db;
  ApplyRangeChanges(*db.Open(), {Insert(Row("0000000001", 0.0, 10.0))});
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.Path().c_str(), &raw), SQLITE_OK);
  for (const char* sql : {"UPDATE HISTORICO SET USUARIO = 'x'", "DELETE FROM HISTORICO"})
    EXPECT_NE(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(raw);
  // Both statements failed, so the one history row of the insert is still there.
  EXPECT_EQ(db.Open()->History({}).size(), 1u);
}

// The role of the tests made the table and is a superuser: even it cannot change a row.
TEST(PostgresHistory, TheDatabaseRefusesToChangeOrDeleteAHistoryRowEvenToItsOwner) {
  PostgresTestDatabase db;
  ApplyRangeChanges(*db.Open(), {Insert(Row("0000000001", 0.0, 10.0))});
  // The check proves the test's role owns the table and is a superuser, so the refusal does not
  // come from a lack of rights.
  ASSERT_THAT(
      RunSql(db.Url(),
             "SELECT t.tableowner = current_user AND r.rolsuper FROM pg_tables t, pg_roles r"
             " WHERE t.tablename = 'historico' AND r.rolname = current_user"),
      ElementsAre("t"));
  // TRUNCATE is tried alone and together with the range table; each statement must fail with the
  // database's own message.
  for (const char* sql : {"UPDATE historico SET usuario = 'x'", "DELETE FROM historico",
                          "TRUNCATE historico", "TRUNCATE rentabilidade, historico"}) {
    try {
      RunSql(db.Url(), sql);
      ADD_FAILURE() << "done: " << sql;
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr("o histórico não pode ser alterado nem excluído")) << sql;
    }
  }
  EXPECT_EQ(db.Open()->History({}).size(), 1u);
  // The range row survives too, so the TRUNCATE of both tables was refused as a whole.
  EXPECT_EQ(db.Open()->All().size(), 1u);
}

TEST(PasswordHash, VerifiesOnlyTheRightPasswordAgainstAWellFormedHash) {
  const std::string hash = HashPassword("senha certa", 1000);
  // The hash text starts with the method name and the iteration count given.
  EXPECT_THAT(hash, ::testing::StartsWith("pbkdf2-sha256$1000$"));
  EXPECT_NE(HashPassword("senha certa", 1000), hash);  // a fresh salt each time
  EXPECT_TRUE(VerifyPassword("senha certa", hash));
  const struct {
    std::string password;
    std::string stored;
  } refused[] = {
      {"senha errada", hash},
      {"", hash},
      {"senha certa", "md5$1000$00$00"},
      {"senha certa", "pbkdf2-sha256$0$00$00"},
      {"senha certa", "pbkdf2-sha256$99999999999$00$00"},
      {"senha certa", "pbkdf2-sha256$1000$zz$00"},
      {"senha certa", "pbkdf2-sha256$1000$00$"},
      {"senha certa", ""},
  };
  for (const auto& c : refused) EXPECT_FALSE(VerifyPassword(c.password, c.stored)) << c.stored;
}

}  // namespace
}  // namespace ped06900
