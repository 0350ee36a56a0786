/*
 * Keeps login users in the usuario table through one database session, after first creating or
 * updating the schema by briefly building a PostgresRangeStore on the same connection string.
 * Reads go through Impl::Read, which retries once on a lost connection. Writes go only through
 * Impl::Run, so they are never repeated, and they report a duplicate or missing user by checking
 * how many rows the statement touched.
 */
#include "ped06900/postgres_user_store.h"

#include "ped06900/postgres_range_store.h"
#include "pg_session.h"

namespace ped06900 {

using pg::Result;

struct PostgresUserStore::Impl {
  explicit Impl(const std::string& conninfo) : session(conninfo) {}
  pg::Session session;

  Result Run(const char* name, const char* sql, const std::vector<pg::Param>& params,
             const char* action) {
    // Every statement, whether a read or a write, passes through this Reconnect call before it
    // runs.
    session.Reconnect();
    return session.Run(name, sql, params, action);
  }

  // A read whose connection turns out broken (the database restarted since the last one) runs
  // once more on a new connection, so the first login after a restart is not refused.
  Result Read(const char* name, const char* sql, const std::vector<pg::Param>& params,
              const char* action) {
    try {
      return Run(name, sql, params, action);
    } catch (const pg::ConnectionLost&) {
      // Only one retry is made: a second ConnectionLost is not caught here and reaches the caller.
      return Run(name, sql, params, action);
    }
  }
};

PostgresUserStore::PostgresUserStore(const std::string& conninfo) {
  { PostgresRangeStore schema(conninfo); }  // makes or brings up to date the schema
  impl_ = std::make_unique<Impl>(conninfo);
}

PostgresUserStore::~PostgresUserStore() = default;

bool PostgresUserStore::Any() {
  // LIMIT 1 stops at the first row, so the check does not scan the whole table.
  return impl_->Read("any", "SELECT 1 FROM usuario LIMIT 1", {}, "ler os usuários").Rows() > 0;
}

std::optional<UserRecord> PostgresUserStore::Find(const std::string& name) {
  const Result rows = impl_->Read("find", "SELECT nome, papel, senha FROM usuario WHERE nome = $1",
                                  {name}, "ler um usuário");
  // Names are unique (the insert's ON CONFLICT (nome) relies on that), so only row 0 is read.
  if (rows.Rows() == 0) return std::nullopt;
  return UserRecord{rows.Text(0, 0), rows.Text(0, 1), rows.Text(0, 2)};
}

std::vector<UserRecord> PostgresUserStore::List() {
  const Result rows =
      impl_->Read("list", "SELECT nome, papel, senha FROM usuario ORDER BY nome COLLATE \"C\"", {},
                  "ler os usuários");
  std::vector<UserRecord> users;
  for (int i = 0; i < rows.Rows(); ++i)
    users.push_back({rows.Text(i, 0), rows.Text(i, 1), rows.Text(i, 2)});
  return users;
}

void PostgresUserStore::Add(const UserRecord& user) {
  const Result done = impl_->Run("add",
                                 "INSERT INTO usuario (nome, papel, senha) VALUES ($1, $2, $3)"
                                 " ON CONFLICT (nome) DO NOTHING",
                                 {user.name, user.role, user.passwordHash}, "incluir um usuário");
  // With ON CONFLICT DO NOTHING, a duplicate name inserts zero rows instead of raising an error,
  // so any count other than 1 means the name is taken.
  if (done.Affected() != 1) throw UserError("O usuário " + user.name + " já existe.");
}

void PostgresUserStore::SetPassword(const std::string& name, const std::string& passwordHash) {
  const Result done = impl_->Run("passwd", "UPDATE usuario SET senha = $2 WHERE nome = $1",
                                 {name, passwordHash}, "trocar a senha");
  // No matching name updates zero rows, and that is reported as a user that does not exist.
  if (done.Affected() != 1) throw UserError("O usuário " + name + " não existe.");
}

void PostgresUserStore::Remove(const std::string& name) {
  const Result done =
      impl_->Run("remove", "DELETE FROM usuario WHERE nome = $1", {name}, "excluir um usuário");
  // Same rule as SetPassword: zero deleted rows means the name was not found.
  if (done.Affected() != 1) throw UserError("O usuário " + name + " não existe.");
}

}  // namespace ped06900
