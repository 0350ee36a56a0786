// The appserver program against a careless administrator or a hostile local user: the database
// file it owns whatever path names it, what it refuses at start, and the token kept in a file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "net/connection.h"
#include "net/errors.h"
#include "ped06900/rdm_rentab.h"

namespace ped06900 {
namespace {

using test_support::ChildProcess;
using test_support::ReadFile;
using ::testing::HasSubstr;

// Each test runs the appserver binary to its end or as a server, with every file it reads or
// writes inside dir_, which is removed with the fixture.
class AppServerHardeningTest : public ::testing::Test {
 protected:
  // code is the exit status from ChildProcess::Wait, which is -1 when the child did not exit on
  // its own within the wait, and err is the whole stderr text of that run.
  struct Outcome {
    int code;
    std::string err;
  };
  // Runs appserver to its end; prefix (such as a setpriv command) runs it as another user.
  Outcome Run(std::vector<std::string> args, std::vector<std::string> prefix = {}) {
    // ChildProcess opens the stderr file for appending, so the file of an earlier Run is removed
    // first and err holds this run's output only.
    const std::string errFile = Path("stderr.txt");
    std::remove(errFile.c_str());
    std::string program = APPSERVER_PATH;
    // With a prefix {p0, p1, ...} the command becomes p0 p1 ... APPSERVER_PATH args;
    // APPSERVER_PATH is put in front first and the prefix tail then in front of it, so this order
    // of inserts matters.
    if (!prefix.empty()) {
      args.insert(args.begin(), program);
      args.insert(args.begin(), prefix.begin() + 1, prefix.end());
      program = prefix.front();
    }
    ChildProcess child(program, args, errFile);
    // stdout is drained before the wait so a child that prints much cannot block on a full pipe; a
    // child still running after 10 seconds is killed and reported as -1.
    child.ReadAll(std::chrono::seconds(10));
    return {child.Wait(std::chrono::seconds(10)), ReadFile(errFile)};
  }
  std::string Path(const char* name) { return dir_.filePath(name).toStdString(); }
  void Write(const char* name, const std::string& text, mode_t mode = 0600) {
    // The stream is a temporary closed at the end of this statement, so the text is on disk before
    // chmod sets the mode.
    std::ofstream(Path(name), std::ios::binary) << text;
    ::chmod(Path(name).c_str(), mode);
  }
  // A database with one range, made by an import.
  std::string Database() {
    // One header line and one range, keyed 0000000001 from 10 to 20, which the export test later
    // looks for.
    Write("in.csv",
          "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n"
          "0000000001;10;20;255;S\n");
    // An import has no --listen, so the program ends on its own; the database exists only if this
    // exits with 0.
    EXPECT_EQ(Run({"--database", "sqlite:" + Path("rentab.db"), "--import", Path("in.csv")}).code,
              0);
    return Path("rentab.db");
  }

  QTemporaryDir dir_;
};

// The file is reached by a symbolic link and by a path through sub/.., so the check must go by the
// file itself and not by the path text.
TEST_F(AppServerHardeningTest, NoSecondServerRunsOnTheSameFileByAnyPath) {
  const std::string database = Database();
  std::filesystem::create_symlink(database, Path("atalho.db"));
  std::filesystem::create_directory(Path("sub"));
  ChildProcess server(APPSERVER_PATH,
                      {"--listen", "127.0.0.1:0", "--database", "sqlite:" + database},
                      Path("server.txt"));
  // The start line means the first server is up and holding the file before the second one is
  // tried.
  ASSERT_THAT(server.ReadLine(), HasSubstr("banco"));
  for (const std::string& other : {Path("atalho.db"), Path("sub") + "/../rentab.db"}) {
    const Outcome second = Run({"--listen", "127.0.0.1:0", "--database", "sqlite:" + other});
    EXPECT_EQ(second.code, 1) << other;
    EXPECT_THAT(second.err, HasSubstr("em uso por um servidor em execução")) << other;
  }
}

// A missing database must not be created by the attempt, and no output file may be left behind.
TEST_F(AppServerHardeningTest, ExportOnlyReadsAndRefusesAMissingDatabase) {
  const Outcome missing =
      Run({"--database", "sqlite:" + Path("nada.db"), "--export", Path("out.csv")});
  EXPECT_EQ(missing.code, 1);
  EXPECT_THAT(missing.err, HasSubstr("não existe"));
  EXPECT_FALSE(std::filesystem::exists(Path("nada.db")));
  EXPECT_FALSE(std::filesystem::exists(Path("out.csv")));
}

// Run as an unprivileged user (root writes anything), a server whose database it may read but
// not write refuses to start and says why; so does an export, which can still read it.
TEST_F(AppServerHardeningTest, AServerThatCannotWriteItsDatabaseRefusesToStart) {
  const std::string database = Database();
  std::vector<std::string> asOther;
  // Root may write a file whatever its mode, so as root the runs go through setpriv as uid and gid
  // 65534 with no groups; the directory is opened to 0755 so that user can reach the file, which
  // it may read but not write at 0644.
  if (::geteuid() == 0) {
    asOther = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    ::chmod(dir_.path().toStdString().c_str(), 0755);
    ::chmod(database.c_str(), 0644);
  } else {
    ::chmod(database.c_str(), 0444);
  }
  const Outcome server =
      Run({"--listen", "127.0.0.1:0", "--database", "sqlite:" + database}, asOther);
  EXPECT_EQ(server.code, 1);
  EXPECT_THAT(server.err, HasSubstr("não pode ser aberto para gravação"));
  // The export goes to the system temporary directory because the other user cannot write in dir_;
  // the process id keeps concurrent test runs apart.
  const std::string out =
      std::filesystem::temp_directory_path() / ("exportado-" + std::to_string(::getpid()) + ".csv");
  const Outcome exported = Run({"--database", "sqlite:" + database, "--export", out}, asOther);
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_THAT(ReadFile(out), HasSubstr("0000000001;10;20;255;S"));
  std::filesystem::remove(out);
}

TEST_F(AppServerHardeningTest, AnImportErrorQuotesOnlyTheStartOfABadField) {
  // The bad field is 1 << 20 = 1048576 nines followed by an x.
  Write("in.csv",
        "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n"
        "0000000001;" +
            std::string(1 << 20, '9') + "x;20;255;S\n");
  const Outcome outcome =
      Run({"--database", "sqlite:" + Path("rentab.db"), "--import", Path("in.csv")});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("número inválido"));
  // Under 300 bytes means the message quotes only the start of the field, not the whole megabyte.
  EXPECT_LT(outcome.err.size(), 300u);
}

TEST_F(AppServerHardeningTest, TheTokenComesFromAFileOnlyItsOwnerCanRead) {
  // Mode 0644 lets others read the token, so the server must refuse to start and name the fix.
  Write("token", "segredo\n", 0644);
  const Outcome open = Run({"--listen", "127.0.0.1:0", "--database", "sqlite:" + Path("r.db"),
                            "--token-file", Path("token")});
  EXPECT_EQ(open.code, 1);
  EXPECT_THAT(open.err, HasSubstr("chmod 600"));

  ::chmod(Path("token").c_str(), 0600);
  ChildProcess server(APPSERVER_PATH,
                      {"--listen", "127.0.0.1:0", "--database", "sqlite:" + Path("r.db"),
                       "--token-file", Path("token")},
                      Path("server.txt"));
  const std::string started = server.ReadLine();
  // The port is the number after the last ':' before ", banco" in the start line; a line without
  // it gives 0 or less, which the next check catches.
  const int port = std::atoi(started.c_str() + started.rfind(':', started.find(", banco")) + 1);
  ASSERT_GT(port, 0) << started;
  // The file holds "segredo" plus a line end: the token without the line end is accepted and the
  // one with it is refused with ERefused.
  for (const auto& [token, welcome] : {std::pair("segredo", true), std::pair("segredo\n", false)}) {
    net::TNetConnection connection;
    connection.SetServerName(kServerObjectName);
    connection.SetPort(port);
    connection.SetAccessToken(token);
    if (welcome)
      EXPECT_NO_THROW(connection.Open());
    else
      EXPECT_THROW(connection.Open(), net::ERefused);
  }
}

// --insecure lets the server listen on every interface without a token; it must still start and
// warn.
TEST_F(AppServerHardeningTest, ListeningBeyondThisMachineWithoutATokenIsWarned) {
  ChildProcess server(
      APPSERVER_PATH,
      {"--listen", "0.0.0.0:0", "--insecure", "--database", "sqlite:" + Path("r.db")},
      Path("server.txt"));
  ASSERT_THAT(server.ReadLine(), HasSubstr("banco"));
  // The stderr file is read right after the start line, so the warning is expected to be written
  // before that line.
  EXPECT_THAT(ReadFile(Path("server.txt")), HasSubstr("sem token de acesso"));
}

}  // namespace
}  // namespace ped06900
