#pragma once
// How the host client secures its connections. Like the servers (server_config.h), the first
// source that says something wins: the command line (--tls, --ca FILE, --user NAME), then the
// environment (RENTAB_TLS = 1 or 0, RENTAB_CA, RENTAB_USER), then the configuration file (ini
// keys tls/enabled, tls/ca_file, login/user). Naming a CA file turns TLS on; without one the
// system's store is used. For scripts, RENTAB_PASSFILE names a file whose first line is the
// password, refused when its group or other users may read it. Bad values raise ConfigError.

#include <optional>
#include <string>

#include "client/server_config.h"
#include "net/tls.h"

namespace client {

inline constexpr const char* kTlsEnvironmentVariable = "RENTAB_TLS";
inline constexpr const char* kCaEnvironmentVariable = "RENTAB_CA";
inline constexpr const char* kUserEnvironmentVariable = "RENTAB_USER";
inline constexpr const char* kPassFileEnvironmentVariable = "RENTAB_PASSFILE";

struct SecuritySources {
  bool tlsFlag = false;                              // --tls
  std::optional<std::string> caFile = std::nullopt;  // --ca
  std::optional<std::string> user = std::nullopt;    // --user
  std::optional<std::string> environmentTls = std::nullopt;
  std::optional<std::string> environmentCa = std::nullopt;
  std::optional<std::string> environmentUser = std::nullopt;
  std::optional<std::string> passFile = std::nullopt;
  std::string configFile = {};
};

struct ClientSecurity {
  net::TlsClientConfig tls;
  std::string user;                     // the user name to offer; may be empty
  std::optional<std::string> password;  // from the password file
};

ClientSecurity ResolveSecurity(const SecuritySources& sources);

// Keeps the user name (never the password) in the configuration file, for the next login.
void RememberUser(const std::string& configFile, const std::string& user);

}  // namespace client
