// What only the SQLite store does: its file, and what it does with the files of older servers.

#include "ped06900/sqlite_range_store.h"

#include <sqlite3.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "range_fixture.h"

namespace ped06900 {
namespace {

using test_support::Range;
using test_support::Store;
using test_support::TempDatabase;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A file from a server that kept a box table beside the ranges: the table goes (nothing keeps
// it in step any more), the ranges stay.
TEST(SqliteRangeStoreTest, OpeningAFileWithTheOldBoxTableDropsIt) {
  TempDatabase db;
  Store(*db.Open(), {Range("0000000001", 0.1, 10.3)});
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.Path().c_str(), &raw), SQLITE_OK);
  const auto boxTables = [raw] {
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_master WHERE name = 'RENTABILIDADE_CAIXA'",
                       -1, &count, nullptr);
    sqlite3_step(count);
    const int n = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    return n;
  };
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE VIRTUAL TABLE RENTABILIDADE_CAIXA USING rtree(id, inicio, fim);"
                         "INSERT INTO RENTABILIDADE_CAIXA VALUES (1, 50, 60)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(boxTables(), 1);
  auto store = db.Open();
  EXPECT_EQ(boxTables(), 0);
  sqlite3_close(raw);
  EXPECT_THAT(store->KeysContaining(5), ElementsAre("0000000001"));
  EXPECT_THAT(store->KeysContaining(55), IsEmpty());
  EXPECT_EQ(store->All().size(), 1u);
}

TEST(SqliteRangeStoreTest, RefusesAFolderThatDoesNotExist) {
  EXPECT_THROW(SqliteRangeStore("/nonexistent-folder/x/rentab.db"), StorageError);
}

}  // namespace
}  // namespace ped06900
