#pragma once
// The named users an object server checks a version 2 hello against. The server calls both
// methods from any of its worker threads, concurrently: an implementation locks what it shares.
// Either may raise; the server then refuses the hello "internal" and logs why.

#include <string>

namespace net {

enum class LoginResult { Accepted, UnknownUser, WrongPassword };

struct LoginOutcome {
  LoginResult result = LoginResult::UnknownUser;
  std::string role;  // when accepted
};

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // True while at least one user exists: every hello must then log in.
  virtual bool Required() = 0;
  virtual LoginOutcome Check(const std::string& user, const std::string& password) = 0;
};

}  // namespace net
