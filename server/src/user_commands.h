#pragma once
// The administration commands of the named users (--user-add, --user-passwd, --user-del,
// --user-list) and of the history (--history). Each returns the exit code and raises
// rtl::Exception with a message for the administrator when it cannot be done.

#include <istream>

#include "appserver/options.h"
#include "ped06900/range_store.h"
#include "ped06900/user_store.h"

namespace appserver {

// A new password: from the terminal without echo, typed twice, when in is a terminal;
// otherwise the first line of in. 8 to 1024 characters.
std::string ReadNewPassword(const std::string& user, std::istream& in, bool terminal);

int RunUserCommand(const ServerOptions& options, ped06900::UserStore& users);
int RunHistoryCommand(const ServerOptions& options, ped06900::RangeStore& store);

}  // namespace appserver
