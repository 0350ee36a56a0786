/*
 * Tests for client::ResolveSecurity, which merges the TLS switch, CA file, user and password file
 * from the command line, the environment and a configuration file, and refuses bad input by
 * throwing client::ConfigError. The fixture writes files into a temporary directory with chosen
 * permission bits. One table checks which source wins for each setting; the other checks when a
 * password file is read and how each refusal is worded.
 */
#include "client/security_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

class SecurityConfig : public testing::Test {
 protected:
  // Writes text to a file and then sets its mode, 0600 (owner only) unless another is given, since
  // the stream creates it with the process's default permissions; returns the path.
  std::string Write(const char* name, const std::string& text, mode_t mode = 0600) {
    const std::string path = dir_.filePath(name).toStdString();
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(SecurityConfig, TheFirstSourceThatSaysSomethingWins) {
  const std::string file =
      Write("host.conf", "[tls]\nenabled=true\nca_file=/arquivo/ca.pem\n[login]\nuser=ana\n");
  // TLS off yet with a CA, to show that a CA from the environment turns TLS on against the file's
  // switch.
  const std::string off = Write("off.conf", "[tls]\nenabled=0\nca_file=/arquivo/ca.pem\n");
  struct Case {
    const char* name;
    client::SecuritySources sources;
    bool tls;
    std::string ca;
    std::string user;
  };
  // The command line beats the environment, which beats the file. Each setting is resolved on its
  // own: in "environment over file" the environment turns TLS off while the CA still comes from
  // the file. A missing file is no error, just empty settings, and --tls alone enables TLS with no
  // CA file.
  const Case cases[] = {
      {"file", {.configFile = file}, true, "/arquivo/ca.pem", "ana"},
      {"nothing", {.configFile = dir_.filePath("nada.conf").toStdString()}, false, "", ""},
      {"environment over file",
       {.environmentTls = "0", .environmentUser = "bia", .configFile = file},
       false,
       "/arquivo/ca.pem",
       "bia"},
      {"a CA in the environment turns TLS on",
       {.environmentCa = "/amb/ca.pem", .configFile = off},
       true,
       "/amb/ca.pem",
       ""},
      {"command line over all",
       {.caFile = "/linha/ca.pem",
        .user = "caio",
        .environmentTls = "0",
        .environmentCa = "/amb/ca.pem",
        .environmentUser = "bia",
        .configFile = file},
       true,
       "/linha/ca.pem",
       "caio"},
      {"--tls with the system store", {.tlsFlag = true}, true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const client::ClientSecurity security = client::ResolveSecurity(c.sources);
    EXPECT_EQ(security.tls.enabled, c.tls);
    EXPECT_EQ(security.tls.caFile, c.ca);
    EXPECT_EQ(security.user, c.user);
    // None of these sources names a password file, so none yields a password.
    EXPECT_FALSE(security.password.has_value());
  }
}

TEST_F(SecurityConfig, APasswordFileIsReadOnlyWhenPrivateAndWithAUser) {
  // Only the first line is read as the password, inner space kept.
  const std::string good = Write("senha", "s3nha secreta\nresto\n");
  const auto security = client::ResolveSecurity({.user = "ana", .passFile = good});
  EXPECT_EQ(security.password, "s3nha secreta");
  struct Case {
    const char* name;
    client::SecuritySources sources;
    const char* message;
  };
  // Each source is refused with a message containing the given fragment: a file others can read
  // (0644), a password file with no user, an empty first line, a file that does not exist, and an
  // environment TLS switch that is neither 1 nor 0.
  const Case refused[] = {
      {"readable by others",
       {.user = "ana", .passFile = Write("aberta", "x\n", 0644)},
       "chmod 600"},
      {"no user", {.passFile = good}, "pede também o usuário"},
      {"empty", {.user = "ana", .passFile = Write("vazia", "\n")}, "está vazia"},
      {"missing",
       {.user = "ana", .passFile = dir_.filePath("nao").toStdString()},
       "Não foi possível"},
      {"bad switch", {.environmentTls = "talvez"}, "use 1 ou 0"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    try {
      client::ResolveSecurity(c.sources);
      // ADD_FAILURE instead of FAIL, so the remaining cases still run after one that is wrongly
      // accepted.
      ADD_FAILURE() << "accepted";
    } catch (const client::ConfigError& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
