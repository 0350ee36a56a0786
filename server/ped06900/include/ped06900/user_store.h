#pragma once
// The named users of the application server, kept in its database so that every server on a
// shared database knows them: a name, a role (kWriteRole or kReadOnlyRole of rdm_rentab.h) and
// a password hash (password_hash.h). Every method raises StorageError when the database fails
// and UserError for a change that cannot be made (a name taken, a user missing).

#include <optional>
#include <string>
#include <vector>

#include "ped06900/range_store.h"

namespace ped06900 {

class UserError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

struct UserRecord {
  std::string name;
  std::string role;
  std::string passwordHash;
};

// 1 to 64 characters, each a letter or digit (ASCII) or one of . _ @ -.
bool IsValidUserName(const std::string& name);
bool IsValidRole(const std::string& role);

class UserStore {
 public:
  virtual ~UserStore() = default;
  virtual bool Any() = 0;
  virtual std::optional<UserRecord> Find(const std::string& name) = 0;
  virtual std::vector<UserRecord> List() = 0;  // by name
  virtual void Add(const UserRecord& user) = 0;
  virtual void SetPassword(const std::string& name, const std::string& passwordHash) = 0;
  virtual void Remove(const std::string& name) = 0;
};

}  // namespace ped06900
