#pragma once
// A throw-away range table in either store, so that one suite runs unchanged against both:
// tests take the kind as their parameter (INSTANTIATE_TEST_SUITE_P(..., AllStores,
// StoreKindName)) and open stores through a TestDatabase.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "ped06900/postgres_range_store.h"
#include "ped06900/postgres_user_store.h"
#include "ped06900/sqlite_user_store.h"
#include "postgres_cluster.h"
#include "range_fixture.h"

namespace test_support {

using ped06900::PostgresRangeStore;
using ped06900::PostgresUserStore;
using ped06900::RangeStore;
using ped06900::SqliteUserStore;
using ped06900::UserStore;

enum class StoreKind { Sqlite, Postgres };

inline const auto AllStores = ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres);

inline std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::Sqlite ? "SQLite" : "PostgreSQL";
}

// One database; each Open() is a new store on it, with its own connection.
class TestDatabase {
 public:
  virtual ~TestDatabase() = default;
  std::unique_ptr<RangeStore> Open(
      std::chrono::milliseconds writerWait = std::chrono::seconds(10)) const {
    return OpenStore(writerWait);
  }
  // The users kept in the same database.
  virtual std::unique_ptr<UserStore> OpenUsers() const = 0;
  // The database as appserver's --database names it.
  virtual std::string DatabaseArgument() const = 0;

 protected:
  virtual std::unique_ptr<RangeStore> OpenStore(std::chrono::milliseconds writerWait) const = 0;
};

class SqliteTestDatabase : public TestDatabase {
 public:
  const std::string& Path() const { return file_.Path(); }
  std::unique_ptr<UserStore> OpenUsers() const override {
    return std::make_unique<SqliteUserStore>(file_.Path());
  }
  std::string DatabaseArgument() const override { return "sqlite:" + file_.Path(); }

 protected:
  std::unique_ptr<RangeStore> OpenStore(std::chrono::milliseconds writerWait) const override {
    return std::make_unique<SqliteRangeStore>(file_.Path(), writerWait);
  }

 private:
  TempDatabase file_;
};

class PostgresTestDatabase : public TestDatabase {
 public:
  const std::string& Url() const { return database_.Url(); }
  std::unique_ptr<UserStore> OpenUsers() const override {
    return std::make_unique<PostgresUserStore>(database_.Url());
  }
  std::string DatabaseArgument() const override { return database_.Url(); }

 protected:
  std::unique_ptr<RangeStore> OpenStore(std::chrono::milliseconds writerWait) const override {
    return std::make_unique<PostgresRangeStore>(database_.Url(), writerWait);
  }

 private:
  TempPostgresDatabase database_;
};

inline std::unique_ptr<TestDatabase> MakeTestDatabase(StoreKind kind) {
  if (kind == StoreKind::Sqlite) return std::make_unique<SqliteTestDatabase>();
  return std::make_unique<PostgresTestDatabase>();
}

}  // namespace test_support
