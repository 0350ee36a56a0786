/*
 * Keeps the user accounts (name, role, password hash) in the USUARIO table of the same SQLite file
 * as the ranges. The constructor first makes and drops a SqliteRangeStore so that the schema,
 * USUARIO included, is at the current version, then opens a connection of its own. Each method
 * prepares its own statement for that one call. The writing methods tell a duplicate or missing
 * user by the number of rows changed and raise UserError for it.
 */
#include "ped06900/sqlite_user_store.h"

#include "ped06900/sqlite_range_store.h"
#include "sqlite_statement.h"

namespace ped06900 {

using sqlite::Statement;

// Owns only the connection; every statement is local to one call and finalized before this closes.
struct SqliteUserStore::Impl {
  sqlite3* db = nullptr;
  ~Impl() { sqlite3_close_v2(db); }
};

SqliteUserStore::SqliteUserStore(const std::string& path) : impl_(std::make_unique<Impl>()) {
  { SqliteRangeStore schema(path); }  // makes or brings up to date the file's schema
  // No create flag: the range store above has just made the file if it was missing.
  const int code = sqlite3_open_v2(path.c_str(), &impl_->db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (code != SQLITE_OK) sqlite::Fail(impl_->db, code, "abrir o cadastro de usuários");
  sqlite3_extended_result_codes(impl_->db, 1);
  // A statement waits up to 10 seconds for another connection's write lock before it fails as
  // busy.
  sqlite3_busy_timeout(impl_->db, 10000);
}

SqliteUserStore::~SqliteUserStore() = default;

bool SqliteUserStore::Any() {
  // EXISTS yields 1 or 0 and stops at the first user found.
  Statement q(impl_->db, "SELECT EXISTS (SELECT 1 FROM USUARIO)");
  q.Step("ler os usuários");
  return q.Int(0) != 0;
}

std::optional<UserRecord> SqliteUserStore::Find(const std::string& name) {
  Statement q(impl_->db, "SELECT NOME, PAPEL, SENHA FROM USUARIO WHERE NOME = ?1");
  q.Bind(1, name);
  // No row means no such name; Step has already reset the statement.
  if (!q.Step("ler um usuário")) return std::nullopt;
  return UserRecord{q.Text(0), q.Text(1), q.Text(2)};
}

std::vector<UserRecord> SqliteUserStore::List() {
  Statement q(impl_->db, "SELECT NOME, PAPEL, SENHA FROM USUARIO ORDER BY NOME");
  std::vector<UserRecord> users;
  while (q.Step("ler os usuários")) users.push_back({q.Text(0), q.Text(1), q.Text(2)});
  return users;
}

void SqliteUserStore::Add(const UserRecord& user) {
  Statement q(impl_->db,
              "INSERT INTO USUARIO (NOME, PAPEL, SENHA) VALUES (?1, ?2, ?3)"
              " ON CONFLICT (NOME) DO NOTHING");
  q.Bind(1, user.name);
  q.Bind(2, user.role);
  q.Bind(3, user.passwordHash);
  q.Run("incluir um usuário");
  if (q.Changes() != 1) throw UserError("O usuário " + user.name + " já existe.");
}

void SqliteUserStore::SetPassword(const std::string& name, const std::string& passwordHash) {
  Statement q(impl_->db, "UPDATE USUARIO SET SENHA = ?2 WHERE NOME = ?1");
  q.Bind(1, name);
  q.Bind(2, passwordHash);
  q.Run("trocar a senha");
  // Zero rows changed means no user has that name.
  if (q.Changes() != 1) throw UserError("O usuário " + name + " não existe.");
}

void SqliteUserStore::Remove(const std::string& name) {
  Statement q(impl_->db, "DELETE FROM USUARIO WHERE NOME = ?1");
  q.Bind(1, name);
  q.Run("excluir um usuário");
  if (q.Changes() != 1) throw UserError("O usuário " + name + " não existe.");
}

}  // namespace ped06900
