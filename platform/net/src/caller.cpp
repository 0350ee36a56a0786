/*
 * Keeps a per-thread current caller, a default-made one until a CallerScope installs another and,
 * on leaving, restores the one before.
 */
#include "net/caller.h"

namespace net {

namespace {
const Caller kNobody{};
thread_local const Caller* current = &kNobody;
}  // namespace

const Caller& CurrentCaller() {
  return *current;
}

detail::CallerScope::CallerScope(const Caller& caller) : previous_(current) {
  current = &caller;
}

detail::CallerScope::~CallerScope() {
  current = previous_;
}

}  // namespace net
