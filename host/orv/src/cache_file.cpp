/*
 * Keeps each table's encoded packet and fetch time in a per-server SQLite file. Fail turns an
 * SQLite error into an rtl::Exception naming the file and the action. Open, Exec and Prepare wrap
 * the C API in owners that close or finalize on every exit, including when Fail throws. Store
 * makes the folder and schema before replacing the row. Load opens read-only and checks that the
 * table exists first.
 */
#include "cache_file.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>

#include "rtl/exceptions.h"

namespace orv::cachefile {
namespace {

using Clock = std::chrono::system_clock;

// A null handle means SQLite could not allocate one, so there is no message to ask it for and "sem
// memória" is quoted instead.
[[noreturn]] void Fail(const std::string& path, sqlite3* db, const char* action) {
  throw rtl::Exception("Cópia local " + path + ": não foi possível " + action + " (" +
                       (db ? sqlite3_errmsg(db) : "sem memória") + ").");
}

struct CloseDb {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Db Open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
  // The handle is owned before rc is checked, because SQLite may return a handle even when opening
  // fails, and it must still be closed when Fail throws.
  Db db(raw);
  if (rc != SQLITE_OK) Fail(path, db.get(), "abrir o arquivo");
  // Another client writing the same file makes calls wait up to 5000 ms instead of failing at once
  // with SQLITE_BUSY.
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

void Exec(const std::string& path, sqlite3* db, const char* sql, const char* action) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(path, db, action);
}

Statement Prepare(const std::string& path, sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    Fail(path, db, "preparar a consulta");
  }
  return Statement(raw);
}

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS copia ("
    " tabela TEXT PRIMARY KEY NOT NULL,"
    " buscada_em INTEGER NOT NULL,"  // milliseconds since 1970-01-01 UTC
    " pacote BLOB NOT NULL)";

}  // namespace

void Store(const std::string& path, const std::string& table, const StoredCopy& copy) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  // An empty folder means the path has no directory part. A folder that already exists keeps its
  // permissions as they are.
  if (!folder.empty() && !std::filesystem::exists(folder, error)) {
    std::filesystem::create_directories(folder, error);
    if (error) {
      throw rtl::Exception("Cópia local: não foi possível criar a pasta " + folder.string() + " (" +
                           error.message() + ").");
    }
    // Only a folder created here is set to owner-only. An error at this step is not checked, and
    // the store goes on.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
  }
  Db db = Open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  // WAL lets other clients read the file while this one writes. The mode is stored in the file, so
  // running this again on later stores leaves it unchanged.
  Exec(path, db.get(), "PRAGMA journal_mode=WAL", "ativar o diário");
  Exec(path, db.get(), kSchema, "criar a tabela de cópias");
  Statement statement = Prepare(
      path, db.get(), "INSERT OR REPLACE INTO copia (tabela, buscada_em, pacote) VALUES (?, ?, ?)");
  // Stored in milliseconds, so a fetch 1.5 s after the epoch is stored as 1500. Any part below a
  // millisecond is lost when Load rebuilds the time.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(copy.fetchedAt.time_since_epoch());
  sqlite3_bind_text(statement.get(), 1, table.data(), static_cast<int>(table.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_int64(statement.get(), 2, millis.count());
  // INSERT OR REPLACE on the primary key keeps one row per table, so a newer copy overwrites the
  // old one.
  sqlite3_bind_blob64(statement.get(), 3, copy.packet.data(), copy.packet.size(), SQLITE_TRANSIENT);
  if (sqlite3_step(statement.get()) != SQLITE_DONE) Fail(path, db.get(), "gravar a cópia");
}

std::optional<StoredCopy> Load(const std::string& path, const std::string& table) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  Db db = Open(path, SQLITE_OPEN_READONLY);
  // A file that another client created but has not written yet holds no table.
  Statement exists = Prepare(path, db.get(),
                             "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'copia'");
  const int found = sqlite3_step(exists.get());
  if (found == SQLITE_DONE) return std::nullopt;
  if (found != SQLITE_ROW) Fail(path, db.get(), "ler o arquivo");
  Statement statement =
      Prepare(path, db.get(), "SELECT buscada_em, pacote FROM copia WHERE tabela = ?");
  sqlite3_bind_text(statement.get(), 1, table.data(), static_cast<int>(table.size()),
                    SQLITE_TRANSIENT);
  const int rc = sqlite3_step(statement.get());
  if (rc == SQLITE_DONE) return std::nullopt;
  if (rc != SQLITE_ROW) Fail(path, db.get(), "ler a cópia");
  StoredCopy copy;
  copy.fetchedAt =
      Clock::time_point(std::chrono::milliseconds(sqlite3_column_int64(statement.get(), 0)));
  const void* blob = sqlite3_column_blob(statement.get(), 1);
  const int size = sqlite3_column_bytes(statement.get(), 1);
  // An empty BLOB gives a null pointer or zero size, so the packet is left empty instead of being
  // assigned from null.
  if (blob && size > 0)
    copy.packet.assign(static_cast<const char*>(blob), static_cast<size_t>(size));
  return copy;
}

}  // namespace orv::cachefile
