#pragma once
// The host's login at its start, when the servers keep named users.
//
// AskLogin shows the login dialog: user name (offered from the configuration) and password, the
// password not echoed. A refused login is shown in the dialog, which stays open for another try
// with the user name kept and the password cleared. Returns the accepted login, or none when
// the user gives up.
//
// LogInAtStart logs in from the password file when there is one (a failure then ends the
// program, with its reason on stderr), else through the dialog, and keeps the accepted user
// name (never the password) in the configuration file for the next start. False when the
// program must end; exitCode says how. refusal: why the server refused the link itself (TLS on
// one side only, a bad token), if it did.

#include <optional>
#include <string>

#include "client/security_config.h"
#include "net/messages.h"

namespace client {

std::optional<net::Credentials> AskLogin(const std::string& user);

bool LogInAtStart(const ClientSecurity& security, const std::string& configFile, int& exitCode,
                  std::string& refusal);

}  // namespace client
