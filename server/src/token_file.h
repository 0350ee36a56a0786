#pragma once
// The access token kept in a file, so that it need not show in the process list: the first line
// of the file (a trailing "\r" and spaces dropped). The file must be a regular file of at most
// 4 KiB that neither its group nor other users can read; ReadTokenFile raises rtl::Exception,
// with a message for the administrator, for anything else or for an empty token.

#include <string>

namespace appserver {

std::string ReadTokenFile(const std::string& path);

}  // namespace appserver
