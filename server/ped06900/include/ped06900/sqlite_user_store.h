#pragma once
// SqliteUserStore: the users in table USUARIO of the range table's SQLite file (created with
// the rest of the schema by SqliteRangeStore). The store has a connection of its own and
// belongs to the thread that uses it; other connections, a running server's included, see a
// change once it returns. The constructor raises StorageError.

#include <memory>
#include <string>

#include "ped06900/user_store.h"

namespace ped06900 {

class SqliteUserStore : public UserStore {
 public:
  explicit SqliteUserStore(const std::string& path);
  ~SqliteUserStore() override;
  SqliteUserStore(const SqliteUserStore&) = delete;
  SqliteUserStore& operator=(const SqliteUserStore&) = delete;

  bool Any() override;
  std::optional<UserRecord> Find(const std::string& name) override;
  std::vector<UserRecord> List() override;
  void Add(const UserRecord& user) override;
  void SetPassword(const std::string& name, const std::string& passwordHash) override;
  void Remove(const std::string& name) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ped06900
