#pragma once
// The causes of a failed connection in Portuguese, for the messages users read. The common
// causes (refused, timed out, unreachable, reset, name not found) have texts of their own; any
// other keeps the system's text with its number, so that nothing is hidden.

#include <string>

namespace net::detail {

// A text for an errno value.
std::string SystemErrorText(int error);
// A text for a getaddrinfo() result other than 0.
std::string ResolverErrorText(int code);

}  // namespace net::detail
