// What only the PostgreSQL store does: its schema, its index, the whole double through libpq's
// binary format, and its messages when the database cannot be reached.

#include "ped06900/postgres_range_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <thread>

#include "store_fixture.h"

namespace ped06900 {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace test_support;

uint64_t Bits(double value) {
  return std::bit_cast<uint64_t>(value);
}

TEST(PostgresRangeStoreTest, KeepsEveryBitOfEveryDouble) {
  PostgresTestDatabase db;
  const double values[] = {-0.0, 4.9406564584124654e-324,  -2.2250738585072014e-308,
                           0.1,  std::nextafter(1.0, 2.0), -1.7976931348623157e308};
  {
    const auto store = db.Open();
    auto writer = store->BeginWrite();
    for (size_t i = 0; i < std::size(values); ++i) {
      writer->Insert({"000000000" + std::to_string(i), values[i],
                      std::nextafter(values[i], INFINITY), values[i], "N"});
    }
    writer->Commit();
  }
  for (const RangeRecord& back : db.Open()->All()) {
    const size_t i = std::stoul(back.key);
    EXPECT_EQ(Bits(back.start), Bits(values[i])) << i;
    EXPECT_EQ(Bits(back.end), Bits(std::nextafter(values[i], INFINITY))) << i;
    EXPECT_EQ(Bits(back.colour), Bits(values[i])) << i;
  }
}

TEST(PostgresRangeStoreTest, ServersStartingTogetherMakeTheSchemaOnce) {
  PostgresTestDatabase db;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      try {
        db.Open();
      } catch (const StorageError&) {
        ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_THAT(RunSql(db.Url(), "SELECT versao FROM rentabilidade_esquema"), ElementsAre("2"));
}

TEST(PostgresRangeStoreTest, RefusesADatabaseOfANewerServer) {
  PostgresTestDatabase db;
  db.Open();
  RunSql(db.Url(), "UPDATE rentabilidade_esquema SET versao = 3");
  try {
    db.Open();
    FAIL() << "opened";
  } catch (const StorageError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("versão mais nova"));
  }
}

// The lookup of a value must be answered by the range index, not by reading the table.
TEST(PostgresRangeStoreTest, LooksUpAValueThroughTheRangeIndex) {
  PostgresTestDatabase db;
  auto store = db.Open();
  RunSql(db.Url(),
         "INSERT INTO rentabilidade SELECT lpad(n::text, 10, '0'), n * 10.0, n * 10.0 + 5, 0,"
         " 'N' FROM generate_series(1, 20000) n; ANALYZE rentabilidade");
  const std::vector<std::string> plan =
      RunSql(db.Url(),
             "EXPLAIN SELECT nrseqrent FROM rentabilidade WHERE rentabilidade_faixa(vrpercinirent,"
             " vrpercfimrent, '[]') @> 1234.5::double precision ORDER BY nrseqrent");
  std::string text;
  for (const auto& line : plan) text += line + "\n";
  EXPECT_THAT(text, HasSubstr("rentabilidade_intervalo")) << text;
  EXPECT_THAT(store->KeysContaining(1234.5), ElementsAre("0000000123"));
  EXPECT_THAT(store->KeysContaining(1235), ElementsAre("0000000123"));
  EXPECT_TRUE(store->KeysContaining(1235.5).empty());
}

TEST(PostgresRangeStoreTest, AnUnreachableDatabaseIsRefusedWithAClearMessage) {
  try {
    PostgresRangeStore("postgresql://rentab@/rentab?host=/nonexistent-folder&connect_timeout=2");
    FAIL() << "opened";
  } catch (const StorageError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("PostgreSQL não está acessível"));
  }
}

TEST(PostgresRangeStoreTest, DescribesAUrlWithoutItsPassword) {
  EXPECT_EQ(DescribePostgresUrl("postgresql://ana:segredo@db.exemplo:5433/rentab?sslmode=require"),
            "postgresql://ana@db.exemplo:5433/rentab");
  EXPECT_EQ(DescribePostgresUrl("postgresql://rentab@/rentab?host=/tmp/pg&password=x"),
            "postgresql://rentab@/rentab?host=/tmp/pg");
}

}  // namespace
}  // namespace ped06900
