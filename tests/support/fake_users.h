#pragma once
// Named users for an object server under test: names, passwords in clear and roles in memory,
// added while the server runs. Without any user, the server asks for no login.

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "net/authenticator.h"

namespace test_support {

class FakeUsers : public net::Authenticator {
 public:
  bool Required() override {
    std::lock_guard lock(mutex_);
    return !users_.empty();
  }
  net::LoginOutcome Check(const std::string& user, const std::string& password) override {
    std::lock_guard lock(mutex_);
    const auto it = users_.find(user);
    if (it == users_.end()) return {net::LoginResult::UnknownUser, {}};
    if (it->second.first != password) return {net::LoginResult::WrongPassword, {}};
    return {net::LoginResult::Accepted, it->second.second};
  }
  void Add(const std::string& user, const std::string& password, const std::string& role) {
    std::lock_guard lock(mutex_);
    users_[user] = {password, role};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::pair<std::string, std::string>> users_;
};

}  // namespace test_support
