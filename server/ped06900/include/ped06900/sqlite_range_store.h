#pragma once
// SqliteRangeStore: the range table in one SQLite file, through the SQLite C library.
//
// Opening creates the file, its folder's absence aside, and the schema when missing: table
// RENTABILIDADE (key as primary key and as rowid, every column NOT NULL), a covering index
// in start-then-key order, the history HISTORICO (whose rows the database refuses to change or
// delete) and the users USUARIO (see sqlite_user_store.h). KeysContaining walks that index, a
// cost that grows with the table: a server wraps this store in IndexedRangeStore, which answers
// from memory. The file runs in WAL mode with synchronous FULL, so a committed change survives a
// crash or a power cut. Writers take the lock up front (BEGIN IMMEDIATE) and wait up to
// busyTimeout for another writer.
//
// Doubles are bound and read as doubles, never through text, so they come back bit-exact
// (SQLite folds -0.0 into 0.0, which compares equal). The store belongs to the thread that
// constructs it. The constructor raises StorageError when the file cannot be opened or set up.
//
// Opened ReadOnly, the file must exist and hold the table: nothing is created or changed, and a
// file on a read-only mount can be read too; writing raises StorageError.

#include <chrono>
#include <memory>
#include <string>

#include "ped06900/range_store.h"

namespace ped06900 {

class SqliteRangeStore : public RangeStore {
 public:
  enum class Access { ReadWrite, ReadOnly };
  explicit SqliteRangeStore(const std::string& path,
                            std::chrono::milliseconds busyTimeout = std::chrono::seconds(10),
                            Access access = Access::ReadWrite);
  ~SqliteRangeStore() override;
  SqliteRangeStore(const SqliteRangeStore&) = delete;
  SqliteRangeStore& operator=(const SqliteRangeStore&) = delete;

  std::vector<RangeRecord> All() override;
  std::optional<std::string> HighestKey() override;
  std::vector<std::string> KeysContaining(double value) override;
  std::unique_ptr<RangeWriter> BeginWrite() override;
  std::vector<HistoryRow> History(const HistoryFilter& filter) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace ped06900
