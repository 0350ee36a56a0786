#pragma once
// The host's login at the application servers. A check opens one connection to the host's
// servers (orv's list, TLS) with the login given (none: the plain hello) and the name of no
// object, so that the server answers about the login alone: it checks tokens and logins before
// it looks for the object, and its "no such object" means the hello was accepted. Messages are
// one line, of bounded length, safe to print.

#include <optional>
#include <string>

#include "client/security_config.h"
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

// Checks login and, when it is accepted, makes it the login of every connection of the host
// (orv::SetWebLogin). Returns nothing then, else why not (the server's reason when it refused).
std::optional<std::string> LogInWith(const net::Credentials& login);

// The login of a run without a window (hostclient --report), before it reads anything; it never
// asks anyone. Nothing to do when the servers keep no users or none answers (what is read then
// says so itself). When they keep users, it logs in with the user and the password file of
// security. Returns nothing when the run may go on, else why it must stop: the servers refused
// the link or the login, or they require a login and no password file was given.
std::optional<std::string> LogInWithoutDialog(const ClientSecurity& security);

}  // namespace client
