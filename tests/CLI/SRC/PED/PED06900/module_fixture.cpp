/*
 * Builds the module tests' servers and helpers. RealServer makes a uniquely named temporary folder
 * holding a SQLite file, writes the given ranges into it through the CSV importer, then starts the
 * real application server on an OS-chosen loopback port and points the host at it. The other
 * methods open the same file directly to add users, history rows or ranges, or to read them back,
 * whether or not the server is running. The destructor stops the server and deletes the folder.
 * ClosedPort obtains a port that no socket listens on, and PdfText runs pdftotext.
 */
#include "module_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <sstream>
#include <stdexcept>

#include <QProcess>
#include <QRegularExpression>

#include "appserver/app.h"
#include "orv/valmora.h"
#include "ped06900/password_hash.h"
#include "ped06900/range_csv.h"
#include "ped06900/sqlite_range_store.h"
#include "ped06900/sqlite_user_store.h"
#include "rtl/exceptions.h"

namespace test_support {

namespace {

// Names are built from two random numbers, and create_directory returns false when the name
// already exists, so a clash just tries another name; the function gives up with an exception
// after 100 attempts.
std::filesystem::path NewTemporaryFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto folder = std::filesystem::temp_directory_path() /
                  ("test_support_" + std::to_string(random()) + std::to_string(random()));
    if (std::filesystem::create_directory(folder)) return folder;
  }
  throw rtl::Exception("no temporary folder could be made");
}

// Passed to the server as its log sink, discarding every line.
void Quiet(const std::string&) {}

}  // namespace

// folder_ is declared before database_, so it is initialised first, as the database path requires.
// Ranges are stored before Start so they are there at the first request. Port 0 lets the OS
// choose, and the chosen port is read back after Start.
RealServer::RealServer(const std::vector<Range>& ranges, std::optional<net::TlsServerConfig> tls)
    : folder_(NewTemporaryFolder()), database_((folder_ / "rentab.db").string()) {
  Store(ranges);
  appserver::ServerOptions options;
  if (tls) {
    options.tlsCert = tls->certFile;
    options.tlsKey = tls->keyFile;
  }
  options.port = 0;
  options.databasePath = database_;
  options.defaultDatabase = false;
  options.workers = 2;
  server_ = appserver::MakeServer(options, Quiet);
  server_->Start();
  port_ = server_->Port();
  orv::SetWebServer("127.0.0.1", port_);
}

// The server is stopped before the folder is removed, so it no longer uses the database file. The
// error_code overload keeps a failed removal from throwing in the destructor.
RealServer::~RealServer() {
  Stop();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// After the first call server_ is null, so the second call that the destructor makes after a
// test's own Stop does nothing.
void RealServer::Stop() {
  if (server_) server_->Stop();
  server_.reset();
}

void RealServer::AddUser(const std::string& name, const std::string& role,
                         const std::string& password) {
  // A cheap hash keeps the tests fast; the server reads the cost from the hash itself.
  ped06900::SqliteUserStore(database_).Add({name, role, ped06900::HashPassword(password, 1000)});
}

void RealServer::RecordHistory(const std::vector<HistoryEntry>& entries) {
  auto record = [](const std::optional<Range>& range) -> std::optional<ped06900::RangeRecord> {
    if (!range) return std::nullopt;
    return ped06900::RangeRecord{range->key, range->start, range->end, range->colour, range->flag};
  };
  ped06900::SqliteRangeStore store(database_);
  auto writer = store.BeginWrite();
  for (const HistoryEntry& entry : entries) {
    // The key comes from the range after the change, or from the one before for a deletion; an
    // entry with neither makes value() throw std::bad_optional_access.
    const std::string& key = entry.after ? entry.after->key : entry.before.value().key;
    writer->Record({entry.when, entry.user, entry.address, entry.kind, key, record(entry.before),
                    record(entry.after)});
  }
  // All rows are committed together, after the loop.
  writer->Commit();
}

std::vector<std::string> RealServer::HistoryUsers() const {
  std::vector<std::string> users;
  for (const auto& row : ped06900::SqliteRangeStore(database_).History({}))
    users.push_back(row.user);
  return users;
}

void RealServer::Store(const std::vector<Range>& ranges) {
  // The store is opened even for an empty list, so the database exists before the server starts.
  ped06900::SqliteRangeStore store(database_);  // creates the database when new
  if (ranges.empty()) return;
  std::istringstream in(RangesCsv(ranges));
  ped06900::ImportRangesCsv(store, in);
}

std::vector<Range> RealServer::Stored() const {
  ped06900::SqliteRangeStore store(database_);
  std::vector<Range> ranges;
  for (const auto& r : store.All()) ranges.push_back({r.key, r.start, r.end, r.colour, r.flag});
  return ranges;
}

std::string PdfText(const std::string& path) {
  QProcess process;
  process.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
  // A run longer than 30 seconds, or one that exits non-zero, is reported as an exception.
  if (!process.waitForFinished(30000) || process.exitCode() != 0) {
    throw rtl::Exception("pdftotext failed on " + path);
  }
  return QString::fromUtf8(process.readAllStandardOutput())
      .replace(QRegularExpression("\\s+"), " ")
      .toStdString();
}

uint16_t ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw rtl::Exception("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding to port 0 gets an ephemeral port, which getsockname then reads back.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw rtl::Exception("bind");
  }
  ::close(fd);  // bound but never listening: a connect is refused
  return ntohs(address.sin_port);
}

}  // namespace test_support
