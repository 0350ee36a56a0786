#pragma once
// What the object server remembers of the failures of each client address, so that one client
// cannot fill the log or guess the token at speed:
//  - Record() counts one failure of a kind (a refused hello, a protocol error, a connection
//    closed for want of a hello...) and returns the line to log now: the first failure of that
//    kind from that address in an interval is logged at once, the rest only counted;
//    Summaries() then returns one line per address and kind with the count of the interval
//    that ended.
//  - Every bad-token hello counts toward a throttle: after kThrottleAfter of them within
//    kThrottleWindow, ThrottledFor() gives that address the time left of kThrottleTime.
// The table holds at most kMaxAddresses addresses; entries with nothing left to tell are
// forgotten. Not thread-safe: the server calls it under its own lock.

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace net::detail {

class PeerFailures {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kInterval = std::chrono::seconds(60);
  static constexpr int kThrottleAfter = 5;
  static constexpr auto kThrottleWindow = std::chrono::seconds(60);
  static constexpr auto kThrottleTime = std::chrono::seconds(60);
  static constexpr size_t kMaxAddresses = 4096;

  // kind: a short name for the failure, such as "bad-token"; line: the whole line to log when
  // this failure is the first of the interval. badToken: counts toward the throttle.
  std::string Record(const std::string& address, const std::string& kind, std::string line,
                     bool badToken, Clock::time_point now);
  // How long the address stays throttled; zero when it is not.
  Clock::duration ThrottledFor(const std::string& address, Clock::time_point now) const;
  // Lines for the intervals that ended by now, each with its count.
  std::vector<std::string> Summaries(Clock::time_point now);

 private:
  struct Counter {
    Clock::time_point intervalEnd;
    size_t unlogged = 0;  // failures since the line that began the interval
  };
  struct Address {
    std::unordered_map<std::string, Counter> kinds;
    Clock::time_point windowStart;
    int badTokens = 0;  // within the window that began at windowStart
    Clock::time_point throttledUntil;
  };
  void Forget(Clock::time_point now);

  std::unordered_map<std::string, Address> addresses_;
};

}  // namespace net::detail
