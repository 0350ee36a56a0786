/*
 * Decides the client's TLS and login settings. The command line comes first, then the environment,
 * then the INI file. ResolveSecurity reads the file's tls/enabled, tls/ca_file and login/user keys
 * and picks each setting from the first source that gives it. It reads a password file only when
 * one is named and a user is known. ReadPassFile takes the first line of a file that is readable,
 * at most 4096 bytes, and open to neither group nor others. RememberUser writes the chosen user
 * back to the INI file.
 */
#include "client/security_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace client {
namespace {

// This limit serves both to refuse a larger file and to cap the line read.
constexpr qint64 kMaxPassFile = 4096;

// The result is never empty; any other text, including "True" or "yes" (the match is
// case-sensitive), raises ConfigError.
std::optional<bool> ParseSwitch(const std::string& text, const std::string& source) {
  if (text == "1" || text == "true" || text == "sim") return true;
  if (text == "0" || text == "false" || text == "nao" || text == "não") return false;
  throw ConfigError("Valor inválido em " + source + ": \"" + text + "\" (use 1 ou 0).");
}

std::string ReadPassFile(const std::string& path) {
  const std::string source =
      "o arquivo de senha " + path + " (" + kPassFileEnvironmentVariable + ")";
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw ConfigError("Não foi possível ler " + source + ".");
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther;
  // Any read or write bit for group or others refuses the file; mode 0640 is refused, 0600
  // accepted. Execute bits are not checked.
  if (file.permissions() & others) {
    throw ConfigError("Recusado " + source +
                      ": o grupo ou outros usuários têm acesso a ele (use chmod 600).");
  }
  if (file.size() > kMaxPassFile) throw ConfigError("Recusado " + source + ": maior que 4 KiB.");
  QByteArray line = file.readLine(kMaxPassFile);
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.isEmpty()) throw ConfigError("A primeira linha de " + source + " está vazia.");
  return line.toStdString();
}

}  // namespace

ClientSecurity ResolveSecurity(const SecuritySources& sources) {
  ClientSecurity security;
  std::optional<bool> fileTls;
  std::string fileCa;
  std::string fileUser;
  // A missing or unnamed file is skipped without error; keys it lacks give empty strings.
  if (!sources.configFile.empty() &&
      QFileInfo::exists(QString::fromStdString(sources.configFile))) {
    QSettings settings(QString::fromStdString(sources.configFile), QSettings::IniFormat);
    const std::string source = "o arquivo " + sources.configFile;
    // The switch is parsed only when present, so an absent key leaves fileTls empty for the
    // fallback below.
    if (settings.contains("tls/enabled"))
      fileTls = ParseSwitch(settings.value("tls/enabled").toString().trimmed().toStdString(),
                            source + " (tls/enabled)");
    fileCa = settings.value("tls/ca_file").toString().trimmed().toStdString();
    fileUser = settings.value("login/user").toString().trimmed().toStdString();
  }
  // The CA file: the first source naming one.
  security.tls.caFile = sources.caFile          ? *sources.caFile
                        : sources.environmentCa ? *sources.environmentCa
                                                : fileCa;
  // TLS on or off: the first source saying either; naming a CA file says on.
  if (sources.tlsFlag || sources.caFile) {
    security.tls.enabled = true;
  } else if (sources.environmentTls) {
    // The environment switch outranks an environment CA file. With the switch "0" and a CA file
    // set, TLS is off, yet caFile still holds that path.
    security.tls.enabled = *ParseSwitch(*sources.environmentTls, kTlsEnvironmentVariable);
  } else if (sources.environmentCa) {
    security.tls.enabled = true;
  } else {
    // Failing an explicit file switch, TLS is on exactly when the file names a CA file.
    security.tls.enabled = fileTls.value_or(!fileCa.empty());
  }
  security.user = sources.user              ? *sources.user
                  : sources.environmentUser ? *sources.environmentUser
                                            : fileUser;
  if (sources.passFile) {
    // The user may come from any of the three sources; this is checked before the password file is
    // opened.
    if (security.user.empty()) {
      throw ConfigError(std::string("Um arquivo de senha (") + kPassFileEnvironmentVariable +
                        ") pede também o usuário (--user ou " + kUserEnvironmentVariable + ").");
    }
    security.password = ReadPassFile(*sources.passFile);
  }
  return security;
}

void RememberUser(const std::string& configFile, const std::string& user) {
  // With no configuration file path, nothing is remembered.
  if (configFile.empty()) return;
  // The directory is created first so QSettings has somewhere to write the file.
  QDir().mkpath(QFileInfo(QString::fromStdString(configFile)).absolutePath());
  QSettings settings(QString::fromStdString(configFile), QSettings::IniFormat);
  settings.setValue("login/user", QString::fromStdString(user));
}

}  // namespace client
