#pragma once
// What the module's tests stand on besides tests/support: a real app server on loopback over a
// throw-away SQLite file, a port on which nothing listens, and the text of a PDF.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/object_server.h"
#include "support/ranges.h"
#include "support/scripted_server.h"

namespace test_support {

// A history row as tests write it, at a time of their choosing: when (UTC,
// "YYYY-MM-DDTHH:MM:SSZ"), who, from where, the kind ("inclusão", "alteração", "exclusão"), and
// the range before and after the change.
struct HistoryEntry {
  std::string when;
  std::string user = "ana";
  std::string address = "10.0.0.7";
  std::string kind = "inclusão";
  std::optional<Range> before;
  std::optional<Range> after;
};

// The real application server (the appserver program's own code) on 127.0.0.1 and an ephemeral
// port, over a new SQLite file in a temporary folder that goes away with the object. The
// ranges given are stored before the server starts. With tls, it accepts TLS clients only.
// Points the host's server address (orv::SetWebServer) at it; the host's TLS is left as it is.
class RealServer {
 public:
  explicit RealServer(const std::vector<Range>& ranges = {},
                      std::optional<net::TlsServerConfig> tls = std::nullopt);
  ~RealServer();
  RealServer(const RealServer&) = delete;
  RealServer& operator=(const RealServer&) = delete;

  uint16_t Port() const { return port_; }
  // Stops serving; the port then refuses connections.
  void Stop();
  // Adds ranges behind the screen's back, as another user would.
  void Store(const std::vector<Range>& ranges);
  // Every stored range, by start then key.
  std::vector<Range> Stored() const;
  // Adds a named user ("escrita" or "leitura"); the server asks for a login from then on.
  void AddUser(const std::string& name, const std::string& role, const std::string& password);
  // Adds history rows (and nothing else) behind the server's back, in this order.
  void RecordHistory(const std::vector<HistoryEntry>& entries);
  // The user of each history row, oldest first.
  std::vector<std::string> HistoryUsers() const;

 private:
  std::filesystem::path folder_;
  std::string database_;
  std::unique_ptr<net::ObjectServer> server_;
  uint16_t port_ = 0;
};

// The text of a PDF as pdftotext reads it, every run of blanks made one space. Raises
// rtl::Exception when it cannot be read.
std::string PdfText(const std::string& path);

// A loopback port on which nothing listens.
uint16_t ClosedPort();

}  // namespace test_support
