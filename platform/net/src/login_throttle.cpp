/*
 * Keeps, per user name, a count of failed logins within a window and a lock deadline. LockedFor
 * only reads it, Failed counts and locks, and Succeeded forgets a name that is not locked.
 */
#include "login_throttle.h"

#include <iterator>

namespace net::detail {

LoginThrottle::Clock::duration LoginThrottle::LockedFor(const std::string& user,
                                                        Clock::time_point now) const {
  const auto it = names_.find(user);
  if (it == names_.end() || now >= it->second.lockedUntil) return Clock::duration::zero();
  return it->second.lockedUntil - now;
}

void LoginThrottle::Failed(const std::string& user, Clock::time_point now) {
  // On a full table, a new name first drops entries neither locked nor inside a running window. If
  // none can go, the failure is not recorded.
  if (names_.size() >= kMaxNames && !names_.contains(user)) {
    for (auto it = names_.begin(); it != names_.end();)
      it = now >= it->second.lockedUntil && now - it->second.windowStart >= kWindow
               ? names_.erase(it)
               : std::next(it);
    // Every name is busy failing: the throttle per address still holds.
    if (names_.size() >= kMaxNames) return;
  }
  Entry& entry = names_[user];
  if (entry.failures == 0 || now - entry.windowStart >= kWindow) {
    entry.windowStart = now;
    entry.failures = 0;
  }
  // The fifth failure locks the name and resets the count, so five more failures are needed after
  // the lock ends.
  if (++entry.failures >= kLockAfter) {
    entry.lockedUntil = now + kLockTime;
    entry.failures = 0;
  }
}

void LoginThrottle::Succeeded(const std::string& user) {
  const auto it = names_.find(user);
  if (it != names_.end() && it->second.lockedUntil <= Clock::now()) names_.erase(it);
}

}  // namespace net::detail
