#pragma once
// The host's login at the application servers. A check opens one connection to the host's
// servers (orv's list, TLS) with the login given (none: the plain hello) and the name of no
// object, so that the server answers about the login alone: it checks tokens and logins before
// it looks for the object, and its "no such object" means the hello was accepted.

#include <optional>
#include <string>

#include "net/messages.h"

namespace client {

struct LoginCheck {
  enum class Result {
    Accepted,       // no login needed, or this one was accepted
    LoginRequired,  // the server keeps users and no login was given
    Refused,        // wrong password, unknown user, locked for a while (message: the server's
                    // reason alone), or the link itself refused (message names the server)
    Unreachable     // no server answered (message says why); the screens will say so too
  };
  Result result = Result::Unreachable;
  std::string message;
};

LoginCheck CheckLogin(const std::optional<net::Credentials>& login);

}  // namespace client
