#include "ped06900/sqlite_range_store.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "ped06900/range_sql.h"
#include "sqlite_statement.h"

namespace ped06900 {
namespace {

using sqlite::Statement;

// The schema version kept in PRAGMA user_version; a file from a newer server is refused.
// Version 2 added the history and the users.
constexpr int kSchemaVersion = 2;

const char* const kCreateTable =
    "CREATE TABLE RENTABILIDADE ("
    " {key} TEXT NOT NULL PRIMARY KEY"
    "  CHECK (length({key}) = 10 AND {key} NOT GLOB '*[^0-9]*'),"
    " {start} REAL NOT NULL,"
    " {end} REAL NOT NULL,"
    " {colour} REAL NOT NULL,"
    " {flag} TEXT NOT NULL CHECK ({flag} IN ('S', 'N')))";
// Covers GetRentab, which walks it in order (start, then key) without a sort or a visit to the
// table, and the store's own lookup by value.
const char* const kCreateIndex =
    "CREATE INDEX RENTABILIDADE_INTERVALO ON RENTABILIDADE ({start}, {key},"
    " {end}, {colour}, {flag})";
// History rows are only ever added: the triggers refuse any change or deletion of one, so the
// rowid (ID) grows with time. No index: a change pays for one row appended, and the history is
// read rarely, by a scan.
const char* const kCreateVersion2 =
    "CREATE TABLE IF NOT EXISTS HISTORICO ("
    " ID INTEGER PRIMARY KEY,"
    " QUANDO TEXT NOT NULL, USUARIO TEXT NOT NULL, ORIGEM TEXT NOT NULL,"
    " TIPO TEXT NOT NULL CHECK (TIPO IN ('inclusão', 'alteração', 'exclusão')),"
    " {key} TEXT NOT NULL,"
    " INICIO_ANTES REAL, FIM_ANTES REAL, COR_ANTES REAL, BLOQUEIA_ANTES TEXT,"
    " INICIO_DEPOIS REAL, FIM_DEPOIS REAL, COR_DEPOIS REAL, BLOQUEIA_DEPOIS TEXT);"
    "CREATE TRIGGER IF NOT EXISTS HISTORICO_SEM_ALTERACAO BEFORE UPDATE ON HISTORICO"
    " BEGIN SELECT RAISE(ABORT, 'o histórico não pode ser alterado'); END;"
    "CREATE TRIGGER IF NOT EXISTS HISTORICO_SEM_EXCLUSAO BEFORE DELETE ON HISTORICO"
    " BEGIN SELECT RAISE(ABORT, 'o histórico não pode ser excluído'); END;"
    "CREATE TABLE IF NOT EXISTS USUARIO ("
    " NOME TEXT NOT NULL PRIMARY KEY,"
    " PAPEL TEXT NOT NULL CHECK (PAPEL IN ('escrita', 'leitura')),"
    " SENHA TEXT NOT NULL)";

// The key, ten decimal digits, doubles as the rowid.
int64_t RowId(const std::string& key) {
  return std::stoll(key);
}

RangeRecord ReadRecord(const Statement& row) {
  return RangeRecord{row.Text(0), row.Double(1), row.Double(2), row.Double(3), row.Text(4)};
}

}  // namespace

struct SqliteRangeStore::Impl {
  sqlite3* db = nullptr;
  bool writing = false;
  // Prepared once, on first use.
  std::optional<Statement> all, highest, containing, startingWithin, find, insert, update, remove,
      begin, commit, record;

  // Closes once the statements, destroyed after this body, are finalized.
  ~Impl() { sqlite3_close_v2(db); }

  Statement& Prepared(std::optional<Statement>& slot, std::string_view sql) {
    if (!slot) slot.emplace(db, RangeSql(sql).c_str());
    return *slot;
  }

  void Exec(std::string_view sql, const char* action) {
    const int code = sqlite3_exec(db, RangeSql(sql).c_str(), nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) sqlite::Fail(db, code, action);
  }

  void Open(const std::string& path, std::chrono::milliseconds busyTimeout) {
    // Each store belongs to one thread, so the connection needs no mutex of its own.
    const int code =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
      throw StorageError("Não foi possível abrir o banco de dados \"" + path +
                         "\": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)) + ".");
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    Statement wal(db, "PRAGMA journal_mode=WAL");
    if (!wal.Step("ativar o modo WAL") || wal.Text(0) != "wal") {
      throw StorageError("O banco de dados \"" + path + "\" não aceita o modo WAL.");
    }
    wal.Reset();
    Exec("PRAGMA synchronous=FULL", "ajustar a durabilidade");
    // Reads map the file instead of copying each page through read(): the lookups stay fast
    // however far the table outgrows the page cache. Writes still go through the WAL.
    Exec("PRAGMA mmap_size=1073741824", "mapear o arquivo");
    CreateSchema(path);
  }

  // Reads a file as it is. A WAL file whose shared-memory file cannot be made (a read-only
  // mount after a clean stop) is read as immutable, which only such a file can be.
  void OpenReadOnly(const std::string& path, std::chrono::milliseconds busyTimeout) {
    for (const char* options : {"mode=ro", "immutable=1"}) {
      sqlite3_close(db);
      db = nullptr;
      const std::string uri = "file:" + UriPath(path) + "?" + options;
      int code = sqlite3_open_v2(
          uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
      if (code == SQLITE_OK) {
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
        code = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
      }
      if (code == SQLITE_OK) break;
      const bool retry = (code & 0xff) == SQLITE_CANTOPEN || (code & 0xff) == SQLITE_READONLY;
      if (std::string_view(options) == "immutable=1" || !retry) {
        throw StorageError("Não foi possível abrir o banco de dados \"" + path +
                           "\" para leitura: " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)) +
                           ".");
      }
    }
    Statement table(db, "SELECT count(*) FROM sqlite_master WHERE name = 'RENTABILIDADE'");
    table.Step("procurar a tabela de faixas");
    const bool found = table.Int(0) > 0;
    table.Reset();
    if (!found)
      throw StorageError("O arquivo \"" + path + "\" não é um banco de faixas de rentabilidade.");
  }

  // A path as the path part of a file: URI ('?' and '#' and '%' escaped).
  static std::string UriPath(const std::string& path) {
    std::string out;
    for (char c : path) {
      if (c == '?' || c == '#' || c == '%') {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        out += escaped;
      } else {
        out += c;
      }
    }
    return out;
  }

  // Several servers may open one new file at once: the schema is created under the write lock.
  void CreateSchema(const std::string& path) {
    Exec("BEGIN IMMEDIATE", "iniciar a criação do esquema");
    try {
      Statement version(db, "PRAGMA user_version");
      version.Step("ler a versão do esquema");
      const int64_t current = version.Int(0);
      version.Reset();
      if (current > kSchemaVersion) {
        throw StorageError("O banco de dados \"" + path +
                           "\" foi criado por uma versão mais nova do servidor.");
      }
      if (current == 0) {
        Exec(kCreateTable, "criar a tabela");
        Exec(kCreateIndex, "criar o índice");
      }
      if (current < kSchemaVersion) {
        Exec(kCreateVersion2, "criar o histórico e os usuários");
        Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion), "gravar a versão do esquema");
      }
      // Servers before this one kept a box table (R*Tree) for the lookup by value. Nothing
      // keeps it in step any more; dropped, so that such a server, if started on this file
      // again, rebuilds it from the table instead of trusting stale boxes.
      Exec("DROP TABLE IF EXISTS RENTABILIDADE_CAIXA", "remover o índice espacial antigo");
      Exec("COMMIT", "gravar o esquema");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // The lookup by value: a walk of the covering index over every range that starts at or
  // below the value. Right for any table, but its cost grows with the table; a server answers
  // from IndexedRangeStore's index instead (see indexed_range_store.h), so this serves the
  // store used alone.
  std::vector<std::string> KeysContaining(double value) {
    Statement& q = Prepared(containing,
                            "SELECT {key} FROM RENTABILIDADE"
                            " WHERE {start} <= ?1 AND {end} >= ?1 ORDER BY {key}");
    q.Bind(1, value);
    std::vector<std::string> keys;
    while (q.Step("procurar os intervalos de um valor")) keys.push_back(q.Text(0));
    return keys;
  }

  // Walks the index on the start, which the check of every saved range uses.
  std::vector<std::string> KeysStartingWithin(double low, double high) {
    Statement& q = Prepared(startingWithin,
                            "SELECT {key} FROM RENTABILIDADE"
                            " WHERE {start} >= ?1 AND {start} <= ?2 ORDER BY {key}");
    q.Bind(1, low);
    q.Bind(2, high);
    std::vector<std::string> keys;
    while (q.Step("procurar os intervalos que começam entre dois valores")) {
      keys.push_back(q.Text(0));
    }
    return keys;
  }

  std::optional<RangeRecord> Find(const std::string& key) {
    Statement& q = Prepared(find,
                            "SELECT {key}, {start}, {end}, {colour}, "
                            "{flag} FROM RENTABILIDADE WHERE {key} = ?1");
    q.Bind(1, key);
    std::optional<RangeRecord> found;
    if (q.Step("ler um intervalo")) found = ReadRecord(q);
    q.Reset();
    return found;
  }

  void Insert(const RangeRecord& range) {
    Statement& q = Prepared(insert,
                            "INSERT INTO RENTABILIDADE (rowid, {key}, {start}, "
                            "{end}, {colour}, {flag}) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    q.Bind(1, RowId(range.key));
    q.Bind(2, range.key);
    q.Bind(3, range.start);
    q.Bind(4, range.end);
    q.Bind(5, range.colour);
    q.Bind(6, range.flag);
    q.Run("incluir um intervalo");
  }

  void Update(const RangeRecord& range) {
    Statement& q = Prepared(update,
                            "UPDATE RENTABILIDADE SET {start} = ?2, {end} = ?3,"
                            " {colour} = ?4, {flag} = ?5 WHERE {key} = ?1");
    q.Bind(1, range.key);
    q.Bind(2, range.start);
    q.Bind(3, range.end);
    q.Bind(4, range.colour);
    q.Bind(5, range.flag);
    q.Run("alterar um intervalo");
    if (q.Changes() != 1) throw StorageError("O intervalo " + range.key + " não está cadastrado.");
  }

  void Record(const HistoryRow& row) {
    Statement& q = Prepared(
        record,
        "INSERT INTO HISTORICO (QUANDO, USUARIO, ORIGEM, TIPO, {key}, INICIO_ANTES,"
        " FIM_ANTES, COR_ANTES, BLOQUEIA_ANTES, INICIO_DEPOIS, FIM_DEPOIS, COR_DEPOIS,"
        " BLOQUEIA_DEPOIS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    q.Bind(1, row.when);
    q.Bind(2, row.user);
    q.Bind(3, row.address);
    q.Bind(4, row.kind);
    q.Bind(5, row.key);
    int position = 6;
    for (const std::optional<RangeRecord>& values : {row.before, row.after}) {
      if (values) {
        q.Bind(position, values->start);
        q.Bind(position + 1, values->end);
        q.Bind(position + 2, values->colour);
        q.Bind(position + 3, values->flag);
      } else {
        for (int i = 0; i < 4; ++i) q.BindNull(position + i);
      }
      position += 4;
    }
    q.Run("gravar o histórico");
  }

  std::vector<HistoryRow> History(const HistoryFilter& filter) {
    Statement q(db, RangeSql("SELECT QUANDO, USUARIO, ORIGEM, TIPO, {key}, INICIO_ANTES, FIM_ANTES,"
                             " COR_ANTES, BLOQUEIA_ANTES, INICIO_DEPOIS, FIM_DEPOIS, COR_DEPOIS,"
                             " BLOQUEIA_DEPOIS FROM HISTORICO WHERE (?1 IS NULL OR QUANDO >= ?1)"
                             " AND (?2 IS NULL OR {key} = ?2) ORDER BY ID LIMIT ?3")
                        .c_str());
    if (filter.since) q.Bind(1, *filter.since);
    if (filter.key) q.Bind(2, *filter.key);
    q.Bind(3, filter.limit.value_or(-1));  // a negative limit is none
    std::vector<HistoryRow> rows;
    while (q.Step("ler o histórico")) {
      HistoryRow row{q.Text(0), q.Text(1), q.Text(2), q.Text(3), q.Text(4), {}, {}};
      auto values = [&](int at) -> std::optional<RangeRecord> {
        if (q.IsNull(at)) return std::nullopt;
        return RangeRecord{row.key, q.Double(at), q.Double(at + 1), q.Double(at + 2),
                           q.Text(at + 3)};
      };
      row.before = values(5);
      row.after = values(9);
      rows.push_back(std::move(row));
    }
    return rows;
  }

  void Remove(const std::string& key) {
    Statement& q = Prepared(remove, "DELETE FROM RENTABILIDADE WHERE {key} = ?1");
    q.Bind(1, key);
    q.Run("excluir um intervalo");
    if (q.Changes() != 1) throw StorageError("O intervalo " + key + " não está cadastrado.");
  }
};

namespace {

class SqliteRangeWriter : public RangeWriter {
 public:
  explicit SqliteRangeWriter(SqliteRangeStore::Impl& store) : store_(store) {
    if (store_.writing) throw StorageError("Já há uma gravação em andamento nesta conexão.");
    store_.Prepared(store_.begin, "BEGIN IMMEDIATE").Run("iniciar a gravação");
    store_.writing = true;
  }

  ~SqliteRangeWriter() override {
    // Only this writer's own transaction: a committed writer may outlive the start of the next.
    if (open_) {
      store_.writing = false;
      // A failed statement may already have ended the transaction; nothing is left to undo then.
      if (!sqlite3_get_autocommit(store_.db)) {
        sqlite3_exec(store_.db, "ROLLBACK", nullptr, nullptr, nullptr);
      }
    }
  }

  std::optional<RangeRecord> Find(const std::string& key) override { return store_.Find(key); }
  std::vector<std::string> KeysContaining(double value) override {
    return store_.KeysContaining(value);
  }
  std::vector<std::string> KeysStartingWithin(double low, double high) override {
    return store_.KeysStartingWithin(low, high);
  }
  void Insert(const RangeRecord& range) override { store_.Insert(range); }
  void Update(const RangeRecord& range) override { store_.Update(range); }
  void Remove(const std::string& key) override { store_.Remove(key); }
  void Record(const HistoryRow& row) override { store_.Record(row); }

  void Commit() override {
    store_.Prepared(store_.commit, "COMMIT").Run("confirmar a gravação");
    store_.writing = false;
    open_ = false;
  }

 private:
  SqliteRangeStore::Impl& store_;
  bool open_ = true;  // begun and neither committed nor rolled back
};

}  // namespace

SqliteRangeStore::SqliteRangeStore(const std::string& path, std::chrono::milliseconds busyTimeout,
                                   Access access)
    : impl_(std::make_unique<Impl>()) {
  if (access == Access::ReadOnly)
    impl_->OpenReadOnly(path, busyTimeout);
  else
    impl_->Open(path, busyTimeout);
}

SqliteRangeStore::~SqliteRangeStore() = default;

std::vector<RangeRecord> SqliteRangeStore::All() {
  Statement& q = impl_->Prepared(impl_->all,
                                 "SELECT {key}, {start}, {end}, {colour},"
                                 " {flag} FROM RENTABILIDADE"
                                 " ORDER BY {start}, {key}");
  std::vector<RangeRecord> ranges;
  while (q.Step("ler os intervalos")) ranges.push_back(ReadRecord(q));
  return ranges;
}

std::optional<std::string> SqliteRangeStore::HighestKey() {
  Statement& q = impl_->Prepared(impl_->highest, "SELECT max({key}) FROM RENTABILIDADE");
  std::optional<std::string> key;
  if (q.Step("ler a maior chave") && !q.IsNull(0)) key = q.Text(0);
  q.Reset();
  return key;
}

std::vector<std::string> SqliteRangeStore::KeysContaining(double value) {
  return impl_->KeysContaining(value);
}

std::vector<HistoryRow> SqliteRangeStore::History(const HistoryFilter& filter) {
  return impl_->History(filter);
}

std::unique_ptr<RangeWriter> SqliteRangeStore::BeginWrite() {
  return std::make_unique<SqliteRangeWriter>(*impl_);
}

}  // namespace ped06900
