/*
 * Keeps the range table, its history and the users in PostgreSQL through one Session per store.
 * The constructor connects, then makes or upgrades the schema under an advisory lock. Reads go
 * through Impl::Reading, which reopens a broken connection and repeats the read once. BeginWrite
 * opens a transaction that sets lock_timeout and takes the writers' advisory lock. It then hands
 * out a PostgresRangeWriter that runs every statement on the same session until Commit, or rolls
 * back in its destructor. Because the session is shared, a store has at most one transaction open
 * at a time.
 */
#include "ped06900/postgres_range_store.h"

#include <optional>

#include "ped06900/range_sql.h"
#include "pg_session.h"

namespace ped06900 {
namespace {

using pg::Param;
using pg::Result;
using pg::Session;

// The schema version kept in rentabilidade_esquema; a database of a newer server is refused.
// Version 2 added the history and the users.
constexpr int kSchemaVersion = 2;
// Advisory lock keys of this table: one for making the schema, one for the writers' turn.
constexpr int64_t kSchemaLock = 0x52454E5441420001;  // "RENTAB", 1
// Each key goes to pg_advisory_xact_lock, whose lock lasts as long as the transaction that took
// it, so no unlock call appears.
constexpr int64_t kWriterLock = 0x52454E5441420002;  // "RENTAB", 2

// The closed range of a row's two bounds: GiST indexes it, and a lookup asks which ranges
// contain a value with the same expression, so the index answers in O(log n). The comparisons
// are those of double precision, exact on the stored values.
const std::string kCreateSchema = RangeSql(
    "CREATE TYPE rentabilidade_faixa AS RANGE (subtype = double precision,"
    " subtype_diff = float8mi);"
    "CREATE TABLE rentabilidade ("
    " {key} text COLLATE \"C\" NOT NULL PRIMARY KEY CHECK ({key} ~ '^[0-9]{10}$'),"
    " {start} double precision NOT NULL,"
    " {end} double precision NOT NULL,"
    " {colour} double precision NOT NULL,"
    " {flag} text NOT NULL CHECK ({flag} IN ('S', 'N')),"
    " CHECK ({start} <= {end}));"
    "CREATE INDEX rentabilidade_inicio ON rentabilidade ({start}, {key});"
    "CREATE INDEX rentabilidade_intervalo ON rentabilidade USING gist"
    " (rentabilidade_faixa({start}, {end}, '[]'));"
    "CREATE TABLE rentabilidade_esquema (versao integer NOT NULL);");

// History rows are only ever added: a trigger makes any UPDATE, DELETE or TRUNCATE of the
// table an error, whoever runs it.
const std::string kCreateVersion2 = RangeSql(
    "CREATE TABLE IF NOT EXISTS historico ("
    " id bigserial PRIMARY KEY,"
    " quando text NOT NULL, usuario text NOT NULL, origem text NOT NULL,"
    " tipo text NOT NULL CHECK (tipo IN ('inclusão', 'alteração', 'exclusão')),"
    " {key} text COLLATE \"C\" NOT NULL,"
    " inicio_antes double precision, fim_antes double precision,"
    " cor_antes double precision, bloqueia_antes text,"
    " inicio_depois double precision, fim_depois double precision,"
    " cor_depois double precision, bloqueia_depois text);"
    "CREATE INDEX IF NOT EXISTS historico_quando ON historico (quando);"
    "CREATE INDEX IF NOT EXISTS historico_chave ON historico ({key}, id);"
    "CREATE OR REPLACE FUNCTION historico_somente_inclusao() RETURNS trigger"
    " LANGUAGE plpgsql AS $$ BEGIN"
    " RAISE EXCEPTION 'o histórico não pode ser alterado nem excluído'; END $$;"
    "CREATE OR REPLACE TRIGGER historico_somente_inclusao BEFORE UPDATE OR DELETE OR TRUNCATE"
    " ON historico FOR EACH STATEMENT EXECUTE FUNCTION historico_somente_inclusao();"
    "CREATE TABLE IF NOT EXISTS usuario ("
    " nome text NOT NULL PRIMARY KEY,"
    " papel text NOT NULL CHECK (papel IN ('escrita', 'leitura')),"
    " senha text NOT NULL);");

// ReadRecord reads these five columns by position, so their order is fixed.
const std::string kSelectColumns = RangeSql(
    "SELECT {key}, {start}, {end}, {colour}, {flag}"
    " FROM rentabilidade");

// ORDER BY key gives the key order RangeStore promises for this lookup.
const std::string kContaining = RangeSql(
    "SELECT {key} FROM rentabilidade"
    " WHERE rentabilidade_faixa({start}, {end}, '[]') @> $1::double precision"
    " ORDER BY {key}");

// Double needs the binary results that Session::Run asks for.
RangeRecord ReadRecord(const Result& rows, int row) {
  return RangeRecord{rows.Text(row, 0), rows.Double(row, 1), rows.Double(row, 2),
                     rows.Double(row, 3), rows.Text(row, 4)};
}

std::vector<std::string> Keys(const Result& rows) {
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(rows.Rows()));
  for (int i = 0; i < rows.Rows(); ++i) keys.push_back(rows.Text(i, 0));
  return keys;
}

// Positions $1 to $5 in both Insert and Update; each value picks its Param constructor, text for
// strings and float8 for doubles.
std::vector<Param> RangeParams(const RangeRecord& range) {
  return {range.key, range.start, range.end, range.colour, range.flag};
}

}  // namespace

// Shared by the store's reads and its writer; writerWait is in milliseconds and becomes the
// writer's lock_timeout.
struct PostgresRangeStore::Impl {
  Impl(const std::string& conninfo, std::chrono::milliseconds wait)
      : session(conninfo), writerWait(wait) {}

  Session session;
  std::chrono::milliseconds writerWait;

  // Runs a read; when the connection turns out broken it is opened again and the read run once
  // more, so the first call after the database came back succeeds.
  template <typename Read>
  auto Reading(Read read) {
    // Reopens a connection that an earlier failure or Discard left broken, before the read runs.
    session.Reconnect();
    try {
      return read();
    } catch (const pg::ConnectionLost&) {
      // Only outside a transaction is the read repeated, since a new connection would no longer
      // hold the transaction's state.
      if (session.InTransaction()) throw;
      session.Reconnect();
      return read();
    }
  }

  // noexcept because the writer's destructor calls it. When the rollback fails the connection is
  // marked, and the next Reconnect replaces it; the closed connection ends the transaction on the
  // server.
  void RollbackQuietly() noexcept {
    try {
      if (session.InTransaction()) session.Exec("ROLLBACK", "desfazer a gravação");
    } catch (const StorageError&) {
      session.Discard();  // the next call starts on a new connection instead
    }
  }

  void CreateSchema(const std::string& conninfo) {
    try {
      // BEGIN and the lock go in one Exec; the lock makes two servers starting on an empty
      // database take turns, and the second finds the first's schema.
      session.Exec("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")",
                   "iniciar a criação do esquema");
      // to_regclass is null for a missing table, so the text result is "t" or "f".
      const Result exists = session.Exec("SELECT to_regclass('rentabilidade_esquema') IS NOT NULL",
                                         "procurar o esquema");
      long current = 0;
      if (exists.Text(0, 0) == "t") {
        const Result version = session.Exec("SELECT max(versao) FROM rentabilidade_esquema",
                                            "ler a versão do esquema");
        // A version table without rows leaves current at 0, as a new database does.
        if (!version.IsNull(0, 0)) current = std::stol(version.Text(0, 0));
        if (current > kSchemaVersion) {
          throw StorageError("O banco de dados " + pg::DescribeConninfo(conninfo) +
                             " foi criado por uma versão mais nova do servidor.");
        }
      } else {
        session.Exec(kCreateSchema, "criar o esquema");
      }
      // A version 1 database gets the IF NOT EXISTS statements of version 2 and a row 2, after
      // which max(versao) reads 2; at version 2 nothing runs.
      if (current < kSchemaVersion) {
        session.Exec(kCreateVersion2, "criar o histórico e os usuários");
        session.Exec("INSERT INTO rentabilidade_esquema (versao) VALUES (" +
                         std::to_string(kSchemaVersion) + ")",
                     "gravar a versão do esquema");
      }
      session.Exec("COMMIT", "gravar o esquema");
    } catch (...) {
      // Rolling back ends the transaction and frees its lock before the error goes on.
      RollbackQuietly();
      throw;
    }
  }

  // The store's reads and the writer's use this one name on one session, so it is prepared once.
  std::vector<std::string> KeysContaining(double value) {
    return Keys(session.Run("containing", kContaining.c_str(), {value},
                            "procurar os intervalos de um valor"));
  }

  // Run inside a writer's transaction, it sees that transaction's own uncommitted changes.
  std::optional<RangeRecord> Find(const std::string& key) {
    static const std::string sql = kSelectColumns + RangeSql(" WHERE {key} = $1");
    const Result rows = session.Run("find", sql.c_str(), {key}, "ler um intervalo");
    if (rows.Rows() == 0) return std::nullopt;
    return ReadRecord(rows, 0);
  }
};

namespace {

class PostgresRangeWriter : public RangeWriter {
 public:
  explicit PostgresRangeWriter(PostgresRangeStore::Impl& store) : store_(store) {}
  // Only this writer's own transaction: a committed writer may outlive the start of the next.
  ~PostgresRangeWriter() override {
    // Commit clears open_ before COMMIT runs, so only a writer that never called Commit rolls
    // back.
    if (open_) store_.RollbackQuietly();
  }

  std::optional<RangeRecord> Find(const std::string& key) override { return store_.Find(key); }
  std::vector<std::string> KeysContaining(double value) override {
    return store_.KeysContaining(value);
  }

  // Walks the B-tree on the start.
  std::vector<std::string> KeysStartingWithin(double low, double high) override {
    // BETWEEN includes both ends: low 1 and high 2 select ranges starting at 1, 1.5 or 2.
    static const std::string sql =
        RangeSql("SELECT {key} FROM rentabilidade WHERE {start} BETWEEN $1 AND $2 ORDER BY {key}");
    return Keys(store_.session.Run("startingWithin", sql.c_str(), {low, high},
                                   "procurar os intervalos que começam entre dois valores"));
  }

  void Insert(const RangeRecord& range) override {
    static const std::string sql = RangeSql(
        "INSERT INTO rentabilidade ({key}, {start}, {end}, {colour}, {flag})"
        " VALUES ($1, $2, $3, $4, $5)");
    // A key already present breaks the primary key, and the server's error raises StorageError
    // through Session.
    store_.session.Run("insert", sql.c_str(), RangeParams(range), "incluir um intervalo");
  }

  void Update(const RangeRecord& range) override {
    static const std::string sql = RangeSql(
        "UPDATE rentabilidade SET {start} = $2, {end} = $3, {colour} = $4, {flag} = $5"
        " WHERE {key} = $1");
    const Result done =
        store_.session.Run("update", sql.c_str(), RangeParams(range), "alterar um intervalo");
    // Affected is 0 when no row has the key.
    if (done.Affected() != 1) {
      throw StorageError("O intervalo " + range.key + " não está cadastrado.");
    }
  }

  void Remove(const std::string& key) override {
    static const std::string sql = RangeSql("DELETE FROM rentabilidade WHERE {key} = $1");
    const Result done = store_.session.Run("remove", sql.c_str(), {key}, "excluir um intervalo");
    if (done.Affected() != 1) throw StorageError("O intervalo " + key + " não está cadastrado.");
  }

  void Record(const HistoryRow& row) override {
    std::vector<Param> params = {row.when, row.user, row.address, row.kind, row.key};
    // Before and after add four parameters each, making 13; a missing side is four nulls of the
    // same types, so the statement prepared on the first call fits every later one.
    for (const std::optional<RangeRecord>& values : {row.before, row.after}) {
      if (values) {
        params.insert(params.end(), {values->start, values->end, values->colour, values->flag});
      } else {
        params.insert(params.end(), {Param::NullDouble(), Param::NullDouble(), Param::NullDouble(),
                                     Param::NullText()});
      }
    }
    static const std::string sql = RangeSql(
        "INSERT INTO historico (quando, usuario, origem, tipo, {key}, inicio_antes, fim_antes,"
        " cor_antes, bloqueia_antes, inicio_depois, fim_depois, cor_depois, bloqueia_depois)"
        " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13)");
    store_.session.Run("record", sql.c_str(), params, "gravar o histórico");
  }

  void Commit() override {
    // Cleared first, so the destructor leaves alone whatever the session runs after this commit,
    // even when this commit fails.
    open_ = false;
    try {
      // A COMMIT of a transaction in which a statement failed ends it with the tag ROLLBACK, so
      // the tag tells whether anything was stored.
      if (store_.session.Exec("COMMIT", "confirmar a gravação").Tag() != "COMMIT") {
        throw StorageError("O banco de dados desfez a gravação; nada foi gravado.");
      }
    } catch (const pg::ConnectionLost&) {
      // The COMMIT may have reached the server before the connection dropped, so the message says
      // the outcome is unknown.
      throw pg::ConnectionLost(
          "A conexão com o banco de dados PostgreSQL caiu durante a confirmação da gravação: "
          "não se sabe se ela foi feita. Atualize a lista para conferir.");
    }
  }

 private:
  PostgresRangeStore::Impl& store_;
  bool open_ = true;  // begun and not yet committed
};

}  // namespace

PostgresRangeStore::PostgresRangeStore(const std::string& conninfo,
                                       std::chrono::milliseconds writerWait)
    : impl_(std::make_unique<Impl>(conninfo, writerWait)) {
  // A failure here raises out of the constructor; impl_ is then destroyed and the connection
  // closed.
  impl_->CreateSchema(conninfo);
}

PostgresRangeStore::~PostgresRangeStore() = default;

std::vector<RangeRecord> PostgresRangeStore::All() {
  return impl_->Reading([this] {
    // Start, then key, as All promises.
    static const std::string sql = kSelectColumns + RangeSql(" ORDER BY {start}, {key}");
    const Result rows = impl_->session.Run("all", sql.c_str(), {}, "ler os intervalos");
    std::vector<RangeRecord> ranges;
    ranges.reserve(static_cast<size_t>(rows.Rows()));
    for (int i = 0; i < rows.Rows(); ++i) ranges.push_back(ReadRecord(rows, i));
    return ranges;
  });
}

std::optional<std::string> PostgresRangeStore::HighestKey() {
  return impl_->Reading([this]() -> std::optional<std::string> {
    // The key column's "C" collation makes max compare bytes, which for ten-digit keys is numeric
    // order; an empty table gives one null row.
    static const std::string sql = RangeSql("SELECT max({key}) FROM rentabilidade");
    const Result rows = impl_->session.Run("highest", sql.c_str(), {}, "ler a maior chave");
    if (rows.IsNull(0, 0)) return std::nullopt;
    return rows.Text(0, 0);
  });
}

std::vector<std::string> PostgresRangeStore::KeysContaining(double value) {
  return impl_->Reading([&] { return impl_->KeysContaining(value); });
}

std::unique_ptr<RangeWriter> PostgresRangeStore::BeginWrite() {
  // The session holds one transaction; a writer still open on it must commit or be destroyed
  // first.
  if (impl_->session.InTransaction()) {
    throw StorageError("Já há uma gravação em andamento nesta conexão.");
  }
  // The lock is the writers' turn across every server: held until COMMIT or ROLLBACK, and
  // every statement after it reads the state the writer before left.
  const std::string begin =
      "BEGIN; SET LOCAL lock_timeout = " + std::to_string(impl_->writerWait.count()) +
      "; SELECT pg_advisory_xact_lock(" + std::to_string(kWriterLock) + ")";
  // SET LOCAL lasts only for this transaction, and a lock_timeout without a unit counts
  // milliseconds: writerWait 10000 waits 10 s, then the lock fails with 55P03, which Fail raises
  // as the busy message.
  try {
    // Reading reopens a dropped connection and sends the BEGIN once more; the lost connection took
    // any begun transaction with it.
    impl_->Reading([&] { return impl_->session.Exec(begin, "iniciar a gravação"); });
  } catch (...) {
    // A BEGIN whose lock timed out leaves an aborted transaction open; rolling it back frees the
    // session for the next call.
    impl_->RollbackQuietly();
    throw;
  }
  return std::make_unique<PostgresRangeWriter>(*impl_);
}

std::vector<HistoryRow> PostgresRangeStore::History(const HistoryFilter& filter) {
  // A null $1 or $2 turns that filter off, and a null LIMIT means no limit in PostgreSQL; quando
  // >= $1 compares text.
  return impl_->Reading([&] {
    static const std::string sql = RangeSql(
        "SELECT quando, usuario, origem, tipo, {key}, inicio_antes, fim_antes, cor_antes,"
        " bloqueia_antes, inicio_depois, fim_depois, cor_depois, bloqueia_depois FROM historico"
        " WHERE ($1::text IS NULL OR quando >= $1) AND ($2::text IS NULL OR {key} = $2)"
        " ORDER BY id LIMIT $3");
    const Result rows =
        impl_->session.Run("history", sql.c_str(),
                           {filter.since ? Param(*filter.since) : Param::NullText(),
                            filter.key ? Param(*filter.key) : Param::NullText(),
                            filter.limit ? Param(*filter.limit) : Param::NullBigint()},
                           "ler o histórico");
    std::vector<HistoryRow> history;
    for (int i = 0; i < rows.Rows(); ++i) {
      HistoryRow row{rows.Text(i, 0),
                     rows.Text(i, 1),
                     rows.Text(i, 2),
                     rows.Text(i, 3),
                     rows.Text(i, 4),
                     {},
                     {}};
      // at is the first of a side's four columns: 5 for before, 9 for after.
      auto values = [&](int at) -> std::optional<RangeRecord> {
        // A null start means the row had no range on that side, as Record writes a missing side.
        if (rows.IsNull(i, at)) return std::nullopt;
        return RangeRecord{row.key, rows.Double(i, at), rows.Double(i, at + 1),
                           rows.Double(i, at + 2), rows.Text(i, at + 3)};
      };
      row.before = values(5);
      row.after = values(9);
      history.push_back(std::move(row));
    }
    return history;
  });
}

std::optional<std::string> PostgresUrlError(const std::string& url) {
  return pg::ConninfoError(url);
}

std::string DescribePostgresUrl(const std::string& url) {
  return pg::DescribeConninfo(url);
}

// Only the prefix is checked; PostgresUrlError tells whether libpq accepts the rest.
bool IsPostgresUrl(const std::string& url) {
  return url.starts_with("postgresql://") || url.starts_with("postgres://");
}

}  // namespace ped06900
