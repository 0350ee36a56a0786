#pragma once
// PostgresUserStore: the users in table usuario of the range table's PostgreSQL database
// (created with the rest of the schema by PostgresRangeStore), so every server on the database
// knows them. A read whose connection broke (the database restarted) is tried once more on a
// new connection. The store belongs to the thread that uses it. The constructor raises
// StorageError.

#include <memory>
#include <string>

#include "ped06900/user_store.h"

namespace ped06900 {

class PostgresUserStore : public UserStore {
 public:
  explicit PostgresUserStore(const std::string& conninfo);
  ~PostgresUserStore() override;
  PostgresUserStore(const PostgresUserStore&) = delete;
  PostgresUserStore& operator=(const PostgresUserStore&) = delete;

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
