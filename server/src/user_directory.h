#pragma once
// The object server's view of the named users: a user store behind a lock, shared by every
// worker. The slow password check runs outside the lock, so logins do not wait for each other.

#include <functional>
#include <memory>
#include <mutex>

#include "net/authenticator.h"
#include "ped06900/user_store.h"

namespace appserver {

class UserDirectory : public net::Authenticator {
 public:
  explicit UserDirectory(std::unique_ptr<ped06900::UserStore> store) : store_(std::move(store)) {}

  bool Required() override;
  net::LoginOutcome Check(const std::string& user, const std::string& password) override;

 private:
  std::mutex mutex_;
  std::unique_ptr<ped06900::UserStore> store_;
};

}  // namespace appserver
