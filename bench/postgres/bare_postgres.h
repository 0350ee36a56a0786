#pragma once
// The baselines of the PostgreSQL figures: a private, durable PostgreSQL server (fsync and
// synchronous commit on, as a site runs it) and bare libpq calls with nothing of ours around
// them. Every failure raises std::runtime_error.

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

namespace bench_postgres {

// Started by scripts/postgres-local in a new folder under /tmp; stopped and removed at the end.
class DurablePostgres {
 public:
  DurablePostgres();
  ~DurablePostgres();
  DurablePostgres(const DurablePostgres&) = delete;
  DurablePostgres& operator=(const DurablePostgres&) = delete;
  // The URL of database name, made empty when it does not exist.
  std::string Database(const std::string& name);

 private:
  std::string dir_;
};

class BareConnection {
 public:
  explicit BareConnection(const std::string& url);
  // A statement without parameters.
  void Exec(const std::string& sql);
  void Prepare(const char* name, const std::string& sql, int params);
  // Runs a prepared statement with text parameters and binary results; returns the row count.
  int Run(const char* name, const std::vector<std::string>& params);
  // The same, false instead of an exception when the server reports a serialization failure.
  bool TryRun(const char* name, const std::vector<std::string>& params);
  bool TryExec(const std::string& sql);
  void RollbackIfOpen();

 private:
  PGresult* Send(const char* name, const std::vector<std::string>& params);
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
};

}  // namespace bench_postgres
