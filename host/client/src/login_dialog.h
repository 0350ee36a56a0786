#pragma once
// The login dialog the host shows before its first screen when the servers keep named users:
// user name (offered from the configuration) and password; a refused login is shown in the
// dialog, which stays open for another try. Returns the accepted login, or none when the user
// gives up.

#include <optional>
#include <string>

#include "net/messages.h"

namespace client {

std::optional<net::Credentials> AskLogin(const std::string& user);

}  // namespace client
