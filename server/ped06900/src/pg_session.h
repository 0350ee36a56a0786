#pragma once
// Session: one libpq connection with its prepared statements, binary parameters and results.
//
// Every value crosses in libpq's binary format: a double travels as its eight IEEE bytes both
// ways, so it comes back bit-exact (-0.0 and subnormals included). Statements are prepared on
// first use under a name of their own and prepared again after a reconnection.
//
// Failures raise StorageError whose message names the action; a lost connection raises its
// subclass ConnectionLost. Outside a transaction, Reconnect() opens the connection again; a
// session whose server went away stays usable once the server is back.

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ped06900/range_store.h"

namespace ped06900::pg {

// The connection to the database is gone (or could not be opened); nothing of the call in
// progress was committed, unless the message says the outcome is unknown.
class ConnectionLost : public StorageError {
 public:
  using StorageError::StorageError;
};

// A parameter in binary format.
class Param {
 public:
  Param(double value);             // float8
  Param(int64_t value);            // int8
  Param(const std::string& text);  // text (bytes as given)
  static Param NullDouble();       // a null float8
  static Param NullText();         // a null text
  static Param NullBigint();       // a null int8
  const std::string& Bytes() const { return bytes_; }
  Oid Type() const { return type_; }
  bool IsNull() const { return null_; }

 private:
  Param(Oid type) : type_(type), null_(true) {}
  std::string bytes_;
  Oid type_;
  bool null_ = false;
};

class Result {
 public:
  explicit Result(PGresult* result) : result_(result, PQclear) {}
  int Rows() const { return PQntuples(result_.get()); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
  double Double(int row, int column) const;
  std::string Text(int row, int column) const;
  // Rows an INSERT, UPDATE or DELETE touched.
  long Affected() const;
  // The command tag, such as "COMMIT" (or "ROLLBACK" for a COMMIT of a failed transaction).
  std::string Tag() const { return PQcmdStatus(result_.get()); }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

class Session {
 public:
  // Connects; raises ConnectionLost when the server cannot be reached or refuses the login.
  explicit Session(const std::string& conninfo);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs one or more statements without parameters (text results); returns the last result.
  Result Exec(const std::string& sql, const char* action);
  // Runs a statement with binary parameters and results, preparing it on first use. name must
  // be unique to sql within the session.
  Result Run(const char* name, const char* sql, const std::vector<Param>& params,
             const char* action);

  bool InTransaction() const;
  // Opens the connection again when it is broken; raises ConnectionLost when it cannot.
  void Reconnect();
  // Marks the connection as suspect: the next Reconnect() opens it again even if it looks fine.
  void Discard() { discarded_ = true; }

 private:
  [[noreturn]] void Fail(const PGresult* result, const char* action);
  Result Check(PGresult* result, const char* action);

  std::unique_ptr<PGconn, void (*)(PGconn*)> conn_;
  std::set<std::string> prepared_;
  bool discarded_ = false;
};

// libpq's reason for refusing the connection string, as one bounded line; nothing when valid.
std::optional<std::string> ConninfoError(const std::string& conninfo);
// The connection string without its password, for messages and logs.
std::string DescribeConninfo(const std::string& conninfo);

}  // namespace ped06900::pg
