#pragma once
// The command line of appserver. ParseOptions reads the arguments after the program name and
// raises UsageError, with a message for the administrator in Portuguese, for anything it does
// not accept: an unknown option, a missing or malformed value, a database URL it cannot serve,
// --import together with --export (or any two commands), --token together with --token-file,
// a TLS certificate without its key, a non-loopback address without TLS (unless --insecure).
// Nothing is opened or created here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/server_address.h"
#include "rtl/exceptions.h"

namespace appserver {

class UsageError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// One worker per processor, at least 2: calls need the processor, not a thread each, and a
// write waiting on the disk still leaves another worker free. More workers than processors
// only make calls wait longer behind each other.
int DefaultWorkers();

// What appserver does: serve (the default) or one administration command, which runs and exits.
enum class Command { Serve, Import, Export, UserAdd, UserPasswd, UserDel, UserList, History };

struct ServerOptions {
  Command command = Command::Serve;
  std::string address = net::kDefaultServerHost;
  uint16_t port = net::kDefaultServerPort;  // 0: any free port (the one taken is printed at start)
  std::string databasePath;
  bool defaultDatabase = true;  // the path is the default one, whose folder is created
  // --database postgresql://...: the libpq connection string, used instead of databasePath.
  std::string postgresUrl;
  std::optional<std::string> token;
  std::optional<std::string> tokenFile;  // read by Run, which refuses one others can read
  uint32_t maxFrame = 16u * 1024u * 1024u;
  int maxConnections = 10000;
  int idleTimeoutSeconds = 1800;  // 0: an idle connection stays open
  int workers = DefaultWorkers();
  std::optional<std::string> importFile;
  std::optional<std::string> exportFile;
  // TLS: both files or neither. Without TLS the server listens on a loopback address only,
  // unless insecure.
  std::optional<std::string> tlsCert;
  std::optional<std::string> tlsKey;
  bool insecure = false;
  std::string userName;                     // --user-add, --user-passwd, --user-del
  std::string role;                         // --role, with --user-add
  std::optional<std::string> historySince;  // --since, with --history
  std::optional<std::string> historyKey;    // --key, with --history
  // Where to write the address the server listens on ("127.0.0.1:2110"), once it listens.
  std::optional<std::string> portFile;
  bool help = false;
};

// The SQLite file used when --database is not given: $XDG_DATA_HOME/rentabilidade/rentab.db,
// else $HOME/.local/share/rentabilidade/rentab.db, else ./data/rentab.db.
std::string DefaultDatabasePath();

ServerOptions ParseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string HelpText();

}  // namespace appserver
