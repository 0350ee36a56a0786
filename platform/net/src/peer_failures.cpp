/*
 * Rate-limits failure logging per client address and kind, and throttles addresses that repeat
 * bad-token hellos. Record updates the per-address entry and decides whether its line is logged
 * now or only counted. Summaries reports the counts of closed intervals, then calls Forget, which
 * prunes the table. Record also calls Forget when the table is full.
 */
#include "peer_failures.h"

namespace net::detail {

std::string PeerFailures::Record(const std::string& address, const std::string& kind,
                                 std::string line, bool badToken, Clock::time_point now) {
  // A full table is pruned once before a new address is refused, so stale entries make room first.
  if (addresses_.size() >= kMaxAddresses && !addresses_.contains(address)) Forget(now);
  // A table still full holds only addresses with something to tell: the newcomer is logged in
  // full rather than forgetting one of them.
  if (addresses_.size() >= kMaxAddresses && !addresses_.contains(address)) return line;
  Address& entry = addresses_[address];
  if (badToken) {
    // The window restarts on the first bad token, or once kThrottleWindow has passed since
    // windowStart. Bad tokens at 0, 10, 20, 30 and 40 s throttle until 100 s. A fourth at 61 s
    // would instead restart the count at 1.
    if (entry.badTokens == 0 || now - entry.windowStart >= kThrottleWindow) {
      entry.windowStart = now;
      entry.badTokens = 0;
    }
    if (++entry.badTokens >= kThrottleAfter) {
      entry.throttledUntil = now + kThrottleTime;
      // The count is cleared, so another throttle needs a fresh kThrottleAfter bad tokens.
      entry.badTokens = 0;
    }
  }
  Counter& counter = entry.kinds[kind];
  // A default intervalEnd marks a counter just made by operator[], so the first failure of a kind
  // is always logged.
  if (counter.intervalEnd != Clock::time_point{} && now < counter.intervalEnd) {
    ++counter.unlogged;
    // An empty string tells the caller to log nothing.
    return {};
  }
  counter.intervalEnd = now + kInterval;
  counter.unlogged = 0;
  return line;
}

PeerFailures::Clock::duration PeerFailures::ThrottledFor(const std::string& address,
                                                         Clock::time_point now) const {
  const auto it = addresses_.find(address);
  if (it == addresses_.end() || now >= it->second.throttledUntil) return Clock::duration::zero();
  return it->second.throttledUntil - now;
}

std::vector<std::string> PeerFailures::Summaries(Clock::time_point now) {
  std::vector<std::string> lines;
  for (auto& [address, entry] : addresses_) {
    for (auto& [kind, counter] : entry.kinds) {
      // Kinds with nothing counted, or whose interval is still open, are left for a later call.
      if (counter.unlogged == 0 || now < counter.intervalEnd) continue;
      lines.push_back(address + ": mais " + std::to_string(counter.unlogged) + " recusa(s) (" +
                      kind + ") no último minuto");
      counter.unlogged = 0;
      // Reopening the interval keeps a failure right after a summary counted rather than logged
      // again.
      counter.intervalEnd = now + kInterval;
    }
  }
  // Counters just summarised carry a fresh intervalEnd, so Forget keeps them for one more
  // interval.
  Forget(now);
  return lines;
}

void PeerFailures::Forget(Clock::time_point now) {
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    Address& entry = it->second;
    std::erase_if(entry.kinds, [now](const auto& kind) {
      return kind.second.unlogged == 0 && now >= kind.second.intervalEnd;
    });
    // An address still counting bad tokens or still throttled is kept, so pruning cannot reset its
    // throttle.
    const bool counting = entry.badTokens > 0 && now - entry.windowStart < kThrottleWindow;
    if (entry.kinds.empty() && !counting && now >= entry.throttledUntil)
      it = addresses_.erase(it);
    else
      ++it;
  }
}

}  // namespace net::detail
