#include "client/server_config.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace {

using client::ServerAddress;

class ServerConfig : public testing::Test {
 protected:
  // The name lets one test keep several files in the same directory.
  std::string WriteConfig(const std::string& text, const char* name = "host.conf") {
    const std::string path = dir_.filePath(name).toStdString();
    std::ofstream(path) << text;
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(ServerConfig, FirstSourceThatNamesAServerWins) {
  const std::string file = WriteConfig("[server]\nhost=arquivo.local\nport=3000\n");
  struct Case {
    const char* name;
    client::ServerSources sources;
    std::vector<ServerAddress> expected;
  };
  // Sources are positional: command line, environment, file path. A list is comma-separated with
  // spaces after a comma allowed, and a bracketed IPv6 host loses its brackets. In the file an
  // entry without its own port takes the port key: "a, b:4000" with port=3000 gives a:3000 and
  // b:4000.
  const Case cases[] = {
      {"command line", {"linha:1000", "ambiente:2000", file}, {{"linha", 1000}}},
      {"environment", {std::nullopt, "ambiente:2000", file}, {{"ambiente", 2000}}},
      {"file", {std::nullopt, std::nullopt, file}, {{"arquivo.local", 3000}}},
      {"default",
       {std::nullopt, std::nullopt, dir_.filePath("nada.conf").toStdString()},
       {{"127.0.0.1", 2110}}},
      {"a list on the command line",
       {"a:2110, b:2111,[::1]:2112", std::nullopt, file},
       {{"a", 2110}, {"b", 2111}, {"::1", 2112}}},
      {"a list in the environment", {std::nullopt, "a:1,b:2", file}, {{"a", 1}, {"b", 2}}},
      {"a list in the file, ports of its own or the file's",
       {std::nullopt, std::nullopt,
        WriteConfig("[server]\nhost=a, b:4000\nport=3000\n", "lista.conf")},
       {{"a", 3000}, {"b", 4000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(client::ResolveServerAddresses(c.sources), c.expected);
  }
}

// A file host with no port key gets 2110; a file with no [server] section counts as naming
// nothing, so the default applies.
TEST_F(ServerConfig, FileWithoutPortUsesTheDefaultPortAndEmptyFileNamesNoServer) {
  EXPECT_EQ(client::ResolveServerAddresses(
                {std::nullopt, std::nullopt, WriteConfig("[server]\nhost=10.0.0.5\n")}),
            (std::vector<ServerAddress>{{"10.0.0.5", 2110}}));
  EXPECT_EQ(client::ResolveServerAddresses({std::nullopt, std::nullopt, WriteConfig("[outro]\n")}),
            (std::vector<ServerAddress>{{"127.0.0.1", 2110}}));
}

TEST_F(ServerConfig, ABadSourceIsReportedInsteadOfFallingThrough) {
  // Each source is malformed: no port, port 0, port above 65535, trailing letters, no host, empty
  // port, trailing comma, empty element, an element without a port, a non-numeric port in the
  // file, and a port with no host.
  const client::ServerSources bad[] = {
      {"semporta", std::nullopt, ""},
      {"host:0", std::nullopt, ""},
      {"host:65536", std::nullopt, ""},
      {"host:12a", std::nullopt, ""},
      {":2110", std::nullopt, ""},
      {std::nullopt, "host:", ""},
      {"a:1,", std::nullopt, ""},
      {"a:1,,b:2", std::nullopt, ""},
      {"a:1,b", std::nullopt, ""},
      {std::nullopt, std::nullopt, WriteConfig("[server]\nhost=h\nport=porta\n")},
      {std::nullopt, std::nullopt, WriteConfig("[server]\nport=2110\n")},
  };
  for (const auto& sources : bad) {
    // Labels the case with the command line text, else the environment text, else "file".
    SCOPED_TRACE(sources.commandLine.value_or(sources.environment.value_or("file")));
    EXPECT_THROW(client::ResolveServerAddresses(sources), client::ConfigError);
  }
}

TEST(ParseServerAddress, AcceptsNamesAddressesAndBracketedIPv6) {
  EXPECT_EQ(client::ParseServerAddress("servidor:2110", "x"), (ServerAddress{"servidor", 2110}));
  // Brackets around an IPv6 host are removed from the result.
  EXPECT_EQ(client::ParseServerAddress("[::1]:4000", "x"), (ServerAddress{"::1", 4000}));
  try {
    // The second argument names the source; the error message must contain it, here "--server".
    client::ParseServerAddress("servidor", "--server");
    FAIL() << "no exception";
  } catch (const client::ConfigError& e) {
    EXPECT_NE(e.Message().find("--server"), std::string::npos);
  }
}

}  // namespace
