#include "postgres_cluster.h"

#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace test_support {
namespace {

void Script(const std::string& arguments) {
  const std::string command = "bash " POSTGRES_LOCAL_SCRIPT " " + arguments + " >/dev/null";
  if (std::system(command.c_str()) != 0) {
    throw std::runtime_error("scripts/postgres-local failed: " + arguments);
  }
}

std::string UrlOf(const std::string& dir, const std::string& database) {
  std::ifstream portFile(dir + "/port");
  std::string port = "5432";
  portFile >> port;
  return "postgresql://rentab@/" + database + "?host=" + dir + "&port=" + port;
}

// The server CTest started for the whole run, when it runs; else one of this process.
const std::string& SharedFolder() {
  static std::unique_ptr<PostgresCluster> own;
  static const std::string dir = [] {
    const std::string shared = POSTGRES_TEST_DIR;
    std::error_code error;
    if (std::filesystem::exists(shared + "/port", error)) {
      std::ifstream portFile(shared + "/port");
      std::string port;
      portFile >> port;
      if (std::filesystem::exists(shared + "/.s.PGSQL." + port, error)) return shared;
    }
    own = std::make_unique<PostgresCluster>();
    return own->Folder();
  }();
  return dir;
}

}  // namespace

PostgresCluster::PostgresCluster() {
  char pattern[] = "/tmp/rentab-pg-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  Start();
}

PostgresCluster::~PostgresCluster() {
  try {
    Script("stop " + dir_ + " --remove");
  } catch (const std::exception&) {
    // The folder stays behind in /tmp; nothing else can be done from a destructor.
  }
}

void PostgresCluster::Stop() {
  Script("stop " + dir_);
}
void PostgresCluster::Start() {
  Script("start " + dir_ + " --fast");
}

std::string PostgresCluster::Url(const std::string& database) const {
  return UrlOf(dir_, database);
}

std::vector<std::string> RunSql(const std::string& url, const std::string& sql) {
  std::unique_ptr<PGconn, void (*)(PGconn*)> conn(PQconnectdb(url.c_str()), PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("cannot connect: ") + PQerrorMessage(conn.get()));
  }
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(conn.get(), sql.c_str()), PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQerrorMessage(conn.get()));
  }
  std::vector<std::string> column;
  for (int row = 0; status == PGRES_TUPLES_OK && row < PQntuples(result.get()); ++row) {
    column.push_back(PQgetvalue(result.get(), row, 0));
  }
  return column;
}

TempPostgresDatabase::TempPostgresDatabase() {
  static std::atomic<int> counter{0};
  name_ = "teste_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
  RunSql(UrlOf(SharedFolder(), "postgres"), "CREATE DATABASE " + name_ + " TEMPLATE template0");
  url_ = UrlOf(SharedFolder(), name_);
}

TempPostgresDatabase::~TempPostgresDatabase() {
  try {
    RunSql(UrlOf(SharedFolder(), "postgres"), "DROP DATABASE " + name_ + " WITH (FORCE)");
  } catch (const std::exception&) {
    // Left for the server's removal at the end of the run.
  }
}

}  // namespace test_support
