#pragma once
// Private PostgreSQL servers for tests, started and stopped by scripts/postgres-local.
//
// PostgresCluster is a server of its own in a new temporary folder, stopped and removed when
// the object goes; a test that stops or restarts the database uses one. TempPostgresDatabase
// is a new database for one test on the server that the tests share: the one CTest started for
// the whole run (folder POSTGRES_TEST_DIR), or, when a test program runs by itself, one it
// starts on first use and stops at exit. Failures to start raise std::runtime_error.

#include <string>
#include <vector>

namespace test_support {

class PostgresCluster {
 public:
  PostgresCluster();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  void Stop();
  void Start();
  // The URL of a database of this server ("rentab" exists from the start).
  std::string Url(const std::string& database = "rentab") const;
  const std::string& Folder() const { return dir_; }

 private:
  std::string dir_;
};

class TempPostgresDatabase {
 public:
  TempPostgresDatabase();
  ~TempPostgresDatabase();
  TempPostgresDatabase(const TempPostgresDatabase&) = delete;
  TempPostgresDatabase& operator=(const TempPostgresDatabase&) = delete;

  const std::string& Url() const { return url_; }

 private:
  std::string name_;
  std::string url_;
};

// Runs SQL on the database of url and returns the first column of its rows, as text; raises
// std::runtime_error with the server's message.
std::vector<std::string> RunSql(const std::string& url, const std::string& sql);

}  // namespace test_support
