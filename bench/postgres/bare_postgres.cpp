/*
 * Wraps a private PostgreSQL server and bare libpq connections for the benchmarks. DurablePostgres
 * makes a /tmp folder, starts the server there through the local script and stops and removes it
 * on destruction. Database opens a short-lived connection to the postgres database over the
 * folder's socket to create a new database. BareConnection owns one PGconn and turns every result
 * except a serialization failure into std::runtime_error.
 */
#include "bare_postgres.h"

#include <stdlib.h>

#include <cstring>
#include <stdexcept>

namespace bench_postgres {
namespace {

using Result = std::unique_ptr<PGresult, void (*)(PGresult*)>;

// Output is discarded, so only a nonzero exit status reports a failure of the script.
void Script(const std::string& arguments) {
  const std::string command = "bash " POSTGRES_LOCAL_SCRIPT " " + arguments + " >/dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("postgres-local " + arguments);
}

bool IsSerializationFailure(const PGresult* result) {
  const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
  // Only these two SQLSTATEs make TryExec and TryRun return false; any other error throws.
  return state && (std::strcmp(state, "40001") == 0 || std::strcmp(state, "40P01") == 0);
}

bool Ok(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

DurablePostgres::DurablePostgres() {
  char pattern[] = "/tmp/rentab-bench-pg-XXXXXX";
  // mkdtemp replaces the XXXXXX in the buffer itself, so dir_ holds the folder it created.
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
  dir_ = pattern;
  Script("start " + dir_);
}

DurablePostgres::~DurablePostgres() {
  try {
    // A destructor must not throw, so a failed stop leaves the folder behind instead.
    Script("stop " + dir_ + " --remove");
  } catch (const std::exception&) {
    // Left under /tmp; nothing more to do on the way out.
  }
}

std::string DurablePostgres::Database(const std::string& name) {
  // The name goes into the SQL unquoted; if CREATE fails, Exec throws and no URL is returned.
  BareConnection("postgresql://rentab@/postgres?host=" + dir_)
      .Exec("CREATE DATABASE " + name + " TEMPLATE template0");
  return "postgresql://rentab@/" + name + "?host=" + dir_;
}

// conn_ is already built when the check throws, so PQfinish still frees the failed connection.
BareConnection::BareConnection(const std::string& url) : conn_(PQconnectdb(url.c_str()), PQfinish) {
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("connect: ") + PQerrorMessage(conn_.get()));
  }
}

void BareConnection::Exec(const std::string& sql) {
  if (!TryExec(sql)) throw std::runtime_error(sql + ": " + PQerrorMessage(conn_.get()));
}

bool BareConnection::TryExec(const std::string& sql) {
  const Result result(PQexec(conn_.get(), sql.c_str()), PQclear);
  if (Ok(result.get())) return true;
  if (IsSerializationFailure(result.get())) return false;
  throw std::runtime_error(sql + ": " + PQerrorMessage(conn_.get()));
}

void BareConnection::RollbackIfOpen() {
  // After a failed statement the transaction stays open in error, so the next BEGIN needs this
  // ROLLBACK first.
  if (PQtransactionStatus(conn_.get()) != PQTRANS_IDLE) Exec("ROLLBACK");
}

void BareConnection::Prepare(const char* name, const std::string& sql, int params) {
  const Result result(PQprepare(conn_.get(), name, sql.c_str(), params, nullptr), PQclear);
  if (!Ok(result.get())) throw std::runtime_error(sql + ": " + PQerrorMessage(conn_.get()));
}

PGresult* BareConnection::Send(const char* name, const std::vector<std::string>& params) {
  std::vector<const char*> values;
  for (const auto& p : params) values.push_back(p.c_str());
  // The pointers refer to the strings in params; result format 1 asks for binary rows, and the
  // caller frees the PGresult.
  return PQexecPrepared(conn_.get(), name, static_cast<int>(params.size()), values.data(), nullptr,
                        nullptr, 1);
}

int BareConnection::Run(const char* name, const std::vector<std::string>& params) {
  const Result result(Send(name, params), PQclear);
  if (!Ok(result.get()))
    throw std::runtime_error(name + std::string(": ") + PQerrorMessage(conn_.get()));
  return PQntuples(result.get());
}

bool BareConnection::TryRun(const char* name, const std::vector<std::string>& params) {
  const Result result(Send(name, params), PQclear);
  if (Ok(result.get())) return true;
  if (IsSerializationFailure(result.get())) return false;
  throw std::runtime_error(name + std::string(": ") + PQerrorMessage(conn_.get()));
}

}  // namespace bench_postgres
