#pragma once
// Failed logins counted per user name: after kLockAfter failures within kWindow the name is
// locked for kLockTime, whatever password comes, so that a password cannot be guessed at speed
// from many addresses. (Failures per address are counted by PeerFailures.) The table holds at
// most kMaxNames names, forgetting the ones with nothing left to tell. Not thread-safe.

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

namespace net::detail {

class LoginThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kLockAfter = 5;
  static constexpr auto kWindow = std::chrono::seconds(60);
  static constexpr auto kLockTime = std::chrono::seconds(60);
  static constexpr size_t kMaxNames = 4096;

  // How long the name stays locked from now; zero when it is not.
  Clock::duration LockedFor(const std::string& user, Clock::time_point now) const;
  void Failed(const std::string& user, Clock::time_point now);
  void Succeeded(const std::string& user);

 private:
  struct Entry {
    Clock::time_point windowStart;
    int failures = 0;
    Clock::time_point lockedUntil;
  };
  std::unordered_map<std::string, Entry> names_;
};

}  // namespace net::detail
