#pragma once
// PostgresRangeStore: the range table in a PostgreSQL database, through libpq, shared by any
// number of application servers.
//
// The connection string is any libpq one (postgresql://user@host:port/db?sslmode=..., the
// password from ~/.pgpass or PGPASSFILE). Opening creates the schema when it is missing, under
// a lock so that servers starting together make it once: table rentabilidade (every column
// NOT NULL, the key as primary key), a B-tree in start-then-key order for the list, a GiST
// index on the closed range of the two bounds for the lookups of a value, the history
// historico (its rows can only be added), the users usuario, and the version table
// rentabilidade_esquema; a database of a newer schema is refused.
//
// Writers are serialized in the database itself: BeginWrite opens a transaction and takes a
// transaction-level advisory lock that every writer of every server takes, waiting up to
// writerWait, so each writer's checks see every write committed before it and none can run
// beside it. Reads need no lock and see every committed write of every server.
//
// When the database goes away, calls raise StorageError with a clear message and the store
// connects again at its next call; a read or a BeginWrite whose connection turns out broken
// is tried once more on a new connection (nothing was sent that could have changed data). The
// store belongs to the thread that uses it. The constructor raises StorageError.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ped06900/range_store.h"

namespace ped06900 {

class PostgresRangeStore : public RangeStore {
 public:
  explicit PostgresRangeStore(const std::string& conninfo,
                              std::chrono::milliseconds writerWait = std::chrono::seconds(10));
  ~PostgresRangeStore() override;
  PostgresRangeStore(const PostgresRangeStore&) = delete;
  PostgresRangeStore& operator=(const PostgresRangeStore&) = delete;

  std::vector<RangeRecord> All() override;
  std::optional<std::string> HighestKey() override;
  std::vector<std::string> KeysContaining(double value) override;
  std::unique_ptr<RangeWriter> BeginWrite() override;
  std::vector<HistoryRow> History(const HistoryFilter& filter) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// True for the database URLs this store serves (postgresql:// and postgres://).
bool IsPostgresUrl(const std::string& url);
// Why libpq cannot read url (one line), or nothing when it can; no connection is made.
std::optional<std::string> PostgresUrlError(const std::string& url);
// The URL without its password, for messages and logs.
std::string DescribePostgresUrl(const std::string& url);

}  // namespace ped06900
