#pragma once
// Who made the call that a server object's method is running: the user the connection logged
// in as ("-" on a server without named users), that user's role ("" without named users) and
// the client's address. CurrentCaller() is valid only inside a method handler, on the worker
// thread that runs it; elsewhere it is the empty caller.

#include <string>

namespace net {

struct Caller {
  std::string user = "-";
  std::string role;
  std::string address;
};

const Caller& CurrentCaller();

namespace detail {
// Makes caller the current one on this thread for the life of the scope.
class CallerScope {
 public:
  explicit CallerScope(const Caller& caller);
  ~CallerScope();
  CallerScope(const CallerScope&) = delete;
  CallerScope& operator=(const CallerScope&) = delete;

 private:
  const Caller* previous_;
};
}  // namespace detail

}  // namespace net
