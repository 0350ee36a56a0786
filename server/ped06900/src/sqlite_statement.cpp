/*
 * Wraps SQLite's prepare, bind, step and column calls so that every failure becomes a StorageError
 * naming the action. Step resets the statement once it runs out of rows or fails, so a kept
 * prepared statement can simply be bound and stepped again by its next caller.
 */
#include "sqlite_statement.h"

namespace ped06900::sqlite {

void Fail(sqlite3* db, int code, const char* action) {
  // The mask keeps the primary code, since connections enable extended codes: every busy variant
  // gets the retry message.
  if ((code & 0xff) == SQLITE_BUSY) {
    throw StorageError("O banco de dados está ocupado por outra gravação; tente novamente.");
  }
  throw StorageError(std::string("Falha no banco de dados ao ") + action + ": " +
                     (db ? sqlite3_errmsg(db) : sqlite3_errstr(code)) + ".");
}

Statement::Statement(sqlite3* db, const char* sql) : db_(db) {
  // The persistent flag tells SQLite the statement will be kept and reused; -1 reads the SQL up to
  // its terminating NUL.
  const int code = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr);
  if (code != SQLITE_OK) Fail(db, code, "preparar uma consulta");
}

void Statement::Bind(int position, double value) {
  sqlite3_bind_double(statement_, position, value);
}

void Statement::Bind(int position, int64_t value) {
  sqlite3_bind_int64(statement_, position, value);
}

void Statement::Bind(int position, const std::string& text) {
  sqlite3_bind_text(statement_, position, text.data(), static_cast<int>(text.size()),
                    SQLITE_TRANSIENT);
}

void Statement::BindNull(int position) {
  sqlite3_bind_null(statement_, position);
}

bool Statement::Step(const char* action) {
  const int code = sqlite3_step(statement_);
  if (code == SQLITE_ROW) return true;
  // Reset before reporting, so the next use starts from the first row.
  sqlite3_reset(statement_);
  if (code != SQLITE_DONE) Fail(db_, code, action);
  return false;
}

void Statement::Run(const char* action) {
  while (Step(action)) {
  }
}

std::string Statement::Text(int column) const {
  // Text comes before the byte count, which then measures the converted text; a NULL column yields
  // an empty string.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
              : std::string();
}

}  // namespace ped06900::sqlite
