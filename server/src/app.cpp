#include "appserver/app.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>

#include "database_lock.h"
#include "net/printable.h"
#include "ped06900/indexed_range_store.h"
#include "ped06900/postgres_range_store.h"
#include "ped06900/postgres_user_store.h"
#include "ped06900/range_csv.h"
#include "ped06900/rdm_rentab.h"
#include "ped06900/sqlite_range_store.h"
#include "ped06900/sqlite_user_store.h"
#include "token_file.h"
#include "user_commands.h"
#include "user_directory.h"

namespace appserver {
namespace {

// Writes each line to stderr with the time in UTC, one whole line at a time.
void LogLine(const std::string& line) {
  static std::mutex mutex;
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  // The last guard of the log: whatever a line quotes, it stays one line of printable text.
  const std::string safe = net::Printable(line, 2 * net::kLoggedText);
  const std::lock_guard lock(mutex);
  std::fprintf(stderr, "%s %s\n", stamp, safe.c_str());
  std::fflush(stderr);
}

// The default database lives in a folder of its own, made on first use.
void PrepareDatabaseFolder(const ServerOptions& options) {
  if (!options.defaultDatabase) return;
  const std::filesystem::path folder = std::filesystem::path(options.databasePath).parent_path();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw rtl::Exception("Não foi possível criar a pasta de dados \"" + folder.string() +
                         "\": " + error.message());
  }
}

// Writes beside the target and renames it into place, so that a reader never sees a
// half-written file, and a failed write never replaces a good one.
void ReplaceFile(const std::string& file, const std::function<void(std::ostream&)>& write) {
  const std::string partial = file + ".parcial";
  try {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) throw rtl::Exception("Não foi possível criar o arquivo \"" + partial + "\".");
    write(out);
    out.close();
    if (!out) throw rtl::Exception("Não foi possível gravar o arquivo \"" + partial + "\".");
    std::error_code error;
    std::filesystem::rename(partial, file, error);
    if (error) throw rtl::Exception("Não foi possível gravar o arquivo \"" + file + "\".");
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    throw;
  }
}

int Export(ped06900::RangeStore& store, const std::string& file) {
  size_t count = 0;
  ReplaceFile(file, [&](std::ostream& out) { count = ped06900::ExportRangesCsv(store, out); });
  std::printf("%zu faixa(s) exportada(s) para %s\n", count, file.c_str());
  return 0;
}

int Import(ped06900::RangeStore& store, const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw rtl::Exception("Não foi possível abrir o arquivo \"" + file + "\".");
  const size_t count = ped06900::ImportRangesCsv(store, in);
  std::printf("%zu faixa(s) importada(s) de %s\n", count, file.c_str());
  return 0;
}

std::unique_ptr<ped06900::UserStore> OpenUsers(const ServerOptions& options) {
  if (!options.postgresUrl.empty())
    return std::make_unique<ped06900::PostgresUserStore>(options.postgresUrl);
  return std::make_unique<ped06900::SqliteUserStore>(options.databasePath);
}

}  // namespace

std::unique_ptr<net::ObjectServer> MakeServer(const ServerOptions& options,
                                              net::ServerLogger logger) {
  net::ObjectServerOptions serverOptions;
  serverOptions.address = options.address;
  serverOptions.port = options.port;
  serverOptions.workers = options.workers;
  serverOptions.maxFrame = options.maxFrame;
  serverOptions.accessToken = options.token;
  serverOptions.maxConnections = options.maxConnections;
  serverOptions.idleTimeout = std::chrono::seconds(options.idleTimeoutSeconds);
  serverOptions.logger = logger;
  if (options.tlsCert) serverOptions.tls = net::TlsServerConfig{*options.tlsCert, *options.tlsKey};
  if (!options.token && !options.address.starts_with("127.") && logger) {
    logger("Aviso: servidor escutando em " + options.address +
           " sem token de acesso: qualquer máquina que alcance esta porta pode ler e alterar as "
           "faixas; use --token-file");
  }
  if (!options.postgresUrl.empty()) {
    // Opening once here creates the schema and reports an unreachable database before any
    // client connects. Each worker has its own connection; the database itself serializes the
    // writers of every server, so nothing is owned and nothing kept in memory.
    ped06900::PostgresRangeStore store(options.postgresUrl);
    serverOptions.authenticator = std::make_shared<UserDirectory>(OpenUsers(options));
    auto server = std::make_unique<net::ObjectServer>(serverOptions);
    server->Register(ped06900::kServerObjectName, [url = options.postgresUrl, logger] {
      return std::make_unique<ped06900::rdmRentab>(
          std::make_unique<ped06900::PostgresRangeStore>(url), logger);
    });
    return server;
  }
  auto lock = std::make_shared<DatabaseLock>(options.databasePath, "iniciar o servidor");
  // Opening once here creates the schema and reports a bad file before any client connects.
  ped06900::SqliteRangeStore store(options.databasePath);
  auto shared = std::make_shared<ped06900::SharedRanges>(store);
  serverOptions.authenticator = std::make_shared<UserDirectory>(OpenUsers(options));
  auto server = std::make_unique<net::ObjectServer>(serverOptions);
  // The factory, kept by the server until it is destroyed, holds the lock that long too.
  server->Register(ped06900::kServerObjectName,
                   [path = options.databasePath, logger, shared, lock] {
                     return std::make_unique<ped06900::rdmRentab>(
                         std::make_unique<ped06900::IndexedRangeStore>(
                             std::make_unique<ped06900::SqliteRangeStore>(path), shared),
                         logger);
                   });
  return server;
}

int Run(const std::vector<std::string>& args) {
  ServerOptions options;
  try {
    options = ParseOptions(args);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "appserver: %s\nUse \"appserver --help\" para ver as opções.\n", e.what());
    return 2;
  }
  if (options.help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  try {
    switch (options.command) {
      case Command::UserAdd:
      case Command::UserPasswd:
      case Command::UserDel:
      case Command::UserList: {
        // No lock on the database: a running server sees the change at its next login.
        PrepareDatabaseFolder(options);
        const auto users = OpenUsers(options);
        return RunUserCommand(options, *users);
      }
      case Command::History: {
        std::unique_ptr<ped06900::RangeStore> store;
        if (options.postgresUrl.empty())
          store = std::make_unique<ped06900::SqliteRangeStore>(options.databasePath);
        else
          store = std::make_unique<ped06900::PostgresRangeStore>(options.postgresUrl);
        return RunHistoryCommand(options, *store);
      }
      default:
        break;
    }
    if (options.exportFile && options.postgresUrl.empty()) {
      // A read of one consistent state: allowed while a server runs, and on a read-only mount.
      std::error_code error;
      if (!std::filesystem::exists(options.databasePath, error)) {
        throw rtl::Exception("O banco de dados \"" + options.databasePath +
                             "\" não existe; nada foi exportado.");
      }
      ped06900::SqliteRangeStore store(options.databasePath, std::chrono::seconds(10),
                                       ped06900::SqliteRangeStore::Access::ReadOnly);
      return Export(store, *options.exportFile);
    }
    PrepareDatabaseFolder(options);
    if (!options.postgresUrl.empty() && (options.importFile || options.exportFile)) {
      // The database serializes an import with the servers' own writers.
      ped06900::PostgresRangeStore store(options.postgresUrl);
      return options.importFile ? Import(store, *options.importFile)
                                : Export(store, *options.exportFile);
    }
    if (options.importFile) {
      const DatabaseLock lock(options.databasePath, "importar");
      // Each line is checked against the ranges before it: from memory, as a server checks.
      const auto store = ped06900::IndexedRangeStore::Alone(
          std::make_unique<ped06900::SqliteRangeStore>(options.databasePath));
      return Import(*store, *options.importFile);
    }
    if (options.tokenFile) options.token = ReadTokenFile(*options.tokenFile);
    const auto server = MakeServer(options, LogLine);
    server->Start();
    net::StopOnSignals(*server);
    // The one line on stdout, so that whoever started the server learns the port it took.
    const std::string database = options.postgresUrl.empty()
                                     ? options.databasePath
                                     : ped06900::DescribePostgresUrl(options.postgresUrl);
    std::printf("appserver: %s em %s:%u%s, banco %s\n", ped06900::kServerObjectName,
                options.address.c_str(), static_cast<unsigned>(server->Port()),
                options.tlsCert ? " (TLS)" : "", database.c_str());
    std::fflush(stdout);
    if (options.portFile) {
      try {
        ReplaceFile(*options.portFile, [&](std::ostream& out) {
          out << options.address << ':' << server->Port() << '\n';
        });
      } catch (...) {
        server->Stop();
        throw;
      }
    }
    server->Wait();
    if (options.portFile) {
      std::error_code ignored;
      std::filesystem::remove(*options.portFile, ignored);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "appserver: %s\n", e.what());
    return 1;
  }
}

}  // namespace appserver
