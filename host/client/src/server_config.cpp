/*
 * Decides which application servers to use. --server comes first, then the environment variable,
 * then the INI file's server/host and server/port; with none of these, the list holds one default
 * ServerAddress. A list is comma-separated; each entry is trimmed and must not be empty.
 * ParseServerAddress splits HOST:PORT or [IPv6]:PORT and checks the port against 1–65535. Only the
 * file allows a bare host, which takes server/port or net::kDefaultServerPort. Every error is a
 * ConfigError naming its source.
 */
#include "client/server_config.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <algorithm>

#include "rtl/convert.h"

namespace client {
namespace {

int ParsePort(std::string_view text, const std::string& source) {
  const std::optional<int32_t> port = rtl::TryStrToInt(text);
  // Text that is not a number, or a number such as 0 or 70000, is refused.
  if (!port || *port < 1 || *port > 65535) {
    throw ConfigError("Porta do servidor de aplicação inválida em " + source + ": \"" +
                      std::string(text) + "\" (use um número de 1 a 65535).");
  }
  return *port;
}

// The entries of a list, trimmed; an empty one is refused.
std::vector<std::string_view> Entries(std::string_view text, const std::string& source) {
  std::vector<std::string_view> entries;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    std::string_view entry =
        text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t'))
      entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    if (entry.empty()) {
      throw ConfigError("Lista de servidores de aplicação inválida em " + source + ": \"" +
                        std::string(text) + "\" (use HOST:PORTA,HOST:PORTA).");
    }
    entries.push_back(entry);
    if (comma == std::string_view::npos) return entries;
    start = comma + 1;
  }
}

std::optional<std::vector<ServerAddress>> ReadConfigFile(const std::string& path) {
  // A missing file is not an error; the caller falls back to the default address.
  if (path.empty() || !QFileInfo::exists(QString::fromStdString(path))) return std::nullopt;
  QSettings settings(QString::fromStdString(path), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) {
    throw ConfigError("Não foi possível ler o arquivo de configuração " + path + ".");
  }
  // An unquoted list "a, b:2111" reads back from the INI format as a list of strings.
  const QVariant hostValue = settings.value("server/host");
  // "a, b:2111" comes back as ["a", "b:2111"] and is joined into "a,b:2111"; Entries trims each
  // entry afterwards.
  const QString host =
      (hostValue.typeId() == QMetaType::QStringList ? hostValue.toStringList().join(',')
                                                    : hostValue.toString())
          .trimmed();
  const QVariant port = settings.value("server/port");
  // A file with neither key counts as giving no servers; a port with no host is an error.
  if (host.isEmpty() && !port.isValid()) return std::nullopt;
  const std::string source = "o arquivo " + path;
  if (host.isEmpty()) {
    throw ConfigError("Servidor de aplicação não informado em " + source + " (server/host).");
  }
  const int defaultPort = port.isValid()
                              ? ParsePort(port.toString().trimmed().toStdString(), source)
                              : net::kDefaultServerPort;
  const std::string hosts = host.toStdString();
  std::vector<ServerAddress> servers;
  for (std::string_view entry : Entries(hosts, source)) {
    // HOST:PORT or [IPv6]:PORT carries its own port; a plain host takes server/port.
    const bool ownPort = entry.starts_with('[') || std::count(entry.begin(), entry.end(), ':') == 1;
    servers.push_back(ownPort ? ParseServerAddress(entry, source)
                              : ServerAddress{std::string(entry), defaultPort});
  }
  return servers;
}

}  // namespace

ServerAddress ParseServerAddress(std::string_view text, const std::string& source) {
  std::string_view host;
  std::string_view port;
  if (text.starts_with('[')) {
    // A bracketed host needs "]:"; "[::1]" alone leaves host empty and is refused below.
    const size_t close = text.find("]:");
    if (close != std::string_view::npos) {
      host = text.substr(1, close - 1);
      port = text.substr(close + 2);
    }
  } else if (const size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  // An empty host covers both a missing colon ("srv" given to --server) and ":2111". An empty port
  // fails in ParsePort.
  if (host.empty() || host.find_first_of(" \t") != std::string_view::npos) {
    throw ConfigError("Servidor de aplicação inválido em " + source + ": \"" + std::string(text) +
                      "\" (use HOST:PORTA).");
  }
  return ServerAddress{std::string(host), ParsePort(port, source)};
}

std::vector<ServerAddress> ParseServerList(std::string_view text, const std::string& source) {
  std::vector<ServerAddress> servers;
  for (std::string_view entry : Entries(text, source)) {
    servers.push_back(ParseServerAddress(entry, source));
  }
  return servers;
}

std::vector<ServerAddress> ResolveServerAddresses(const ServerSources& sources) {
  if (sources.commandLine) return ParseServerList(*sources.commandLine, "--server");
  if (sources.environment) {
    return ParseServerList(*sources.environment, kServerEnvironmentVariable);
  }
  if (auto fromFile = ReadConfigFile(sources.configFile)) return *fromFile;
  return {ServerAddress{}};
}

std::string DefaultConfigFilePath() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  // On Linux, for example, this is ~/.config/rentabilidade/host.conf.
  return QDir(base).filePath("rentabilidade/host.conf").toStdString();
}

}  // namespace client
