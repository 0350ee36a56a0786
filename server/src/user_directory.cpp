/*
 * Check takes the mutex only for Find and keeps a copy of the record, which VerifyPassword then
 * reads. An unknown user and a wrong password give different results, and only Accepted carries
 * the role.
 */
#include "user_directory.h"

#include "ped06900/password_hash.h"

namespace appserver {

bool UserDirectory::Required() {
  const std::lock_guard lock(mutex_);
  return store_->Any();
}

net::LoginOutcome UserDirectory::Check(const std::string& user, const std::string& password) {
  std::optional<ped06900::UserRecord> record;
  {
    const std::lock_guard lock(mutex_);
    record = store_->Find(user);
  }
  if (!record) return {net::LoginResult::UnknownUser, {}};
  if (!ped06900::VerifyPassword(password, record->passwordHash))
    return {net::LoginResult::WrongPassword, {}};
  return {net::LoginResult::Accepted, record->role};
}

}  // namespace appserver
