#pragma once
// Where the host client finds the application servers. The first source that names servers
// wins: the command line (--server HOST:PORT[,HOST:PORT...]), then the environment variable
// RENTAB_SERVER (the same list), then the configuration file (ini keys server/host, a list of
// HOST or HOST:PORT separated by commas, and server/port, the port of a host named without
// one), then the default (net/server_address.h). Several servers are servers of one database, in
// order of preference. A source that names a server badly raises ConfigError naming the source,
// rather than falling through to another server silently.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/server_address.h"
#include "rtl/exceptions.h"

namespace client {

class ConfigError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

using ServerAddress = net::ServerAddress;

inline constexpr const char* kServerEnvironmentVariable = "RENTAB_SERVER";

// Parses "HOST:PORT", "[IPv6]:PORT" included. `source` names where the text came from, for the
// message of the ConfigError raised for an empty host or a port that is not 1 to 65535.
ServerAddress ParseServerAddress(std::string_view text, const std::string& source);

struct ServerSources {
  std::optional<std::string> commandLine;  // the value of --server
  std::optional<std::string> environment;  // the value of RENTAB_SERVER
  std::string configFile;                  // a path; a missing file names no server
};

// Parses a list "HOST:PORT,HOST:PORT" (spaces around the commas allowed); every entry as in
// ParseServerAddress, an empty one refused.
std::vector<ServerAddress> ParseServerList(std::string_view text, const std::string& source);

std::vector<ServerAddress> ResolveServerAddresses(const ServerSources& sources);

// ~/.config/rentabilidade/host.conf (under $XDG_CONFIG_HOME when set).
std::string DefaultConfigFilePath();

}  // namespace client
