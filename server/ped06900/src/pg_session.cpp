/*
 * Wraps one libpq connection: parameters are encoded as big-endian binary values with their type
 * OIDs, statements are prepared once per name and run with binary results, and every failed call
 * becomes StorageError or ConnectionLost with a one-line message. Check takes ownership of each
 * PGresult before Fail inspects it, so results are freed on every path. Reconnect forgets the
 * prepared names, and Run then prepares them again. The free functions check a connection string
 * and describe it without its password.
 */
#include "pg_session.h"

#include <bit>
#include <cstring>

namespace ped06900::pg {
namespace {

// PostgreSQL's OIDs for int8, text and float8, sent when a statement is prepared so the server
// reads the binary bytes as that type.
constexpr Oid kInt8 = 20;
constexpr Oid kText = 25;
constexpr Oid kFloat8 = 701;
constexpr size_t kMaxDetail = 300;

// libpq's text as one bounded line: it may hold newlines and the server's own words.
std::string Detail(const char* text) {
  // Control bytes and DEL become spaces and the line stops at kMaxDetail bytes; a message "x\n"
  // ends as "x" once the trailing space is trimmed.
  std::string line;
  for (const char* p = text ? text : ""; *p && line.size() < kMaxDetail; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    line += c < 0x20 || c == 0x7f ? ' ' : static_cast<char>(c);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Fills from the last byte backwards, giving network order: 258 (0x0102) becomes six zero bytes,
// then 0x01, 0x02.
std::string BigEndian(uint64_t bits) {
  std::string bytes(8, '\0');
  for (int i = 7; i >= 0; --i, bits >>= 8) bytes[i] = static_cast<char>(bits & 0xff);
  return bytes;
}

[[noreturn]] void Unreachable(PGconn* conn) {
  throw ConnectionLost(
      "O banco de dados PostgreSQL não está acessível; tente novamente em instantes (" +
      Detail(PQerrorMessage(conn)) + ").");
}

}  // namespace

// bit_cast keeps every bit, so -0.0 is sent as 0x80 and seven zero bytes; an int8 of -1 becomes
// eight 0xff bytes.
Param::Param(double value) : bytes_(BigEndian(std::bit_cast<uint64_t>(value))), type_(kFloat8) {}
Param::Param(int64_t value) : bytes_(BigEndian(static_cast<uint64_t>(value))), type_(kInt8) {}
Param::Param(const std::string& text) : bytes_(text), type_(kText) {}
// A null keeps its type, so a statement prepared with a null gets the same parameter types as with
// a value.
Param Param::NullDouble() {
  return Param(kFloat8);
}
Param Param::NullText() {
  return Param(kText);
}
Param Param::NullBigint() {
  return Param(kInt8);
}

double Result::Double(int row, int column) const {
  const auto* bytes =
      reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column));
  // Any length but eight means the column was not a binary float8.
  if (PQgetlength(result_.get(), row, column) != 8) {
    throw StorageError("O banco de dados devolveu um número em formato inesperado.");
  }
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | bytes[i];
  return std::bit_cast<double>(bits);
}

std::string Result::Text(int row, int column) const {
  return std::string(PQgetvalue(result_.get(), row, column),
                     static_cast<size_t>(PQgetlength(result_.get(), row, column)));
}

// PQcmdTuples gives an empty string for commands without a row count, which strtol reads as 0.
long Result::Affected() const {
  return std::strtol(PQcmdTuples(result_.get()), nullptr, 10);
}

namespace {

// The URL's own settings come last and win over these defaults.
PGconn* Connect(const std::string& conninfo) {
  // expand_dbname set to 1 makes libpq parse the dbname value as a URL or key=value string;
  // PQconnectdbParams returns null only when it cannot allocate.
  const char* const keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
  const char* const values[] = {"10", "appserver", conninfo.c_str(), nullptr};
  return PQconnectdbParams(keywords, values, 1);
}

}  // namespace

// conn_ is already constructed when the body runs, so PQfinish still frees a failed connection
// when the body throws.
Session::Session(const std::string& conninfo) : conn_(Connect(conninfo), PQfinish) {
  if (!conn_) throw ConnectionLost("Sem memória para conectar ao banco de dados PostgreSQL.");
  if (PQstatus(conn_.get()) != CONNECTION_OK) Unreachable(conn_.get());
}

bool Session::InTransaction() const {
  const PGTransactionStatusType status = PQtransactionStatus(conn_.get());
  // A broken connection reports PQTRANS_UNKNOWN and an idle one PQTRANS_IDLE; both count as
  // outside a transaction.
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void Session::Reconnect() {
  if (PQstatus(conn_.get()) == CONNECTION_OK && !discarded_) return;
  // Prepared statements live in the server session, which PQreset replaces.
  prepared_.clear();
  discarded_ = false;
  PQreset(conn_.get());
  if (PQstatus(conn_.get()) != CONNECTION_OK) Unreachable(conn_.get());
}

void Session::Fail(const PGresult* result, const char* action) {
  // Checked first, so a dropped connection raises ConnectionLost whatever the result says.
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    throw ConnectionLost(std::string("A conexão com o banco de dados PostgreSQL caiu ao ") +
                         action + "; tente novamente em instantes (" +
                         Detail(PQerrorMessage(conn_.get())) + ").");
  }
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  // 55P03: a lock (the writers' turn) not granted within lock_timeout.
  if (state && std::strcmp(state, "55P03") == 0) {
    throw StorageError("O banco de dados está ocupado por outra gravação; tente novamente.");
  }
  throw StorageError(std::string("Falha no banco de dados ao ") + action + ": " +
                     Detail(result ? PQresultErrorMessage(result) : PQerrorMessage(conn_.get())));
}

Result Session::Check(PGresult* raw, const char* action) {
  Result result(raw);
  // A null result means libpq could not send the command or allocate a result; it is handled as a
  // fatal error.
  const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail(raw, action);
  return result;
}

Result Session::Exec(const std::string& sql, const char* action) {
  // With several statements PQexec returns only the last result, in text format.
  return Check(PQexec(conn_.get(), sql.c_str()), action);
}

Result Session::Run(const char* name, const char* sql, const std::vector<Param>& params,
                    const char* action) {
  const int count = static_cast<int>(params.size());
  // The first call's parameter types become the prepared statement's types for the rest of the
  // session.
  if (!prepared_.contains(name)) {
    std::vector<Oid> types;
    for (const Param& p : params) types.push_back(p.Type());
    Check(PQprepare(conn_.get(), name, sql, count, types.data()), action);
    prepared_.insert(name);
  }
  std::vector<const char*> values;
  std::vector<int> lengths, formats(params.size(), 1);
  for (const Param& p : params) {
    values.push_back(p.IsNull() ? nullptr : p.Bytes().data());
    lengths.push_back(static_cast<int>(p.Bytes().size()));
  }
  return Check(
      PQexecPrepared(conn_.get(), name, count, values.data(), lengths.data(), formats.data(), 1),
      action);
}

std::optional<std::string> ConninfoError(const std::string& conninfo) {
  char* error = nullptr;
  // On refusal libpq sets error, or leaves it null when out of memory.
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (options) {
    PQconninfoFree(options);
    return std::nullopt;
  }
  std::string reason = error ? Detail(error) : "sem memória";
  PQfreemem(error);
  return reason;
}

std::string DescribeConninfo(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    PQfreemem(error);
    return "postgresql://(inválido)";
  }
  std::string user, host, port, dbname;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string keyword = o->keyword;
    if (keyword == "user") user = o->val;
    if (keyword == "host") host = o->val;
    if (keyword == "port") port = o->val;
    if (keyword == "dbname") dbname = o->val;
  }
  PQconninfoFree(options);
  std::string text = "postgresql://" + (user.empty() ? "" : user + "@");
  if (!host.empty() && host.front() != '/') text += host;
  if (!port.empty()) text += ":" + port;
  text += "/" + dbname;
  if (!host.empty() && host.front() == '/') text += "?host=" + host;
  return Detail(text.c_str());
}

}  // namespace ped06900::pg
