// The appserver program as an administrator runs it: its command line, import and export, its
// users and its history (on either store).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "net/connection.h"
#include "net/errors.h"
#include "ped06900/rdm_rentab.h"
#include "store_fixture.h"

namespace ped06900 {
namespace {

using test_support::ChildProcess;
using test_support::ReadFile;
using ::testing::HasSubstr;

// Exit code, standard output and standard error of one run of the program.
struct Outcome {
  int code;
  std::string out;
  std::string err;
};

// Each test gets a fresh temporary directory for its database, inputs and outputs, so runs do not
// see each other's files.
class AppServerCliTest : public ::testing::Test {
 protected:
  // input: what the program reads on its standard input (not a terminal).
  Outcome Run(const std::vector<std::string>& args, const std::string& input = "") {
    // The stderr file is removed first so an earlier run in the same test cannot leave its text
    // behind. Standard input always comes from a file, empty unless input is given. Standard
    // output is read to the end before waiting for the exit code.
    const std::string errFile = dir_.filePath("stderr.txt").toStdString();
    std::remove(errFile.c_str());
    Write("stdin.txt", input);
    ChildProcess child(APPSERVER_PATH, args, errFile, Path("stdin.txt"));
    Outcome outcome;
    outcome.out = child.ReadAll();
    outcome.code = child.Wait();
    outcome.err = ReadFile(errFile);
    return outcome;
  }

  std::string Path(const char* name) { return dir_.filePath(name).toStdString(); }
  // An SQLite database URL inside the test's directory.
  std::string Database() { return "sqlite:" + Path("rentab.db"); }

  // Binary mode writes "\n" as it stands, so files compare byte for byte with what the program
  // writes.
  void Write(const char* name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  QTemporaryDir dir_;
};

// Each bad command line must exit with code 2, say what is wrong, and point to --help. Messages
// are matched as substrings of the program's Portuguese text.
TEST_F(AppServerCliTest, ABadCommandLineExitsWithCode2AndSaysWhy) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--porta", "1"}, "Opção desconhecida: --porta"},
      {{"--listen", "127.0.0.1"}, "HOST:PORTA"},
      {{"--listen", "127.0.0.1:70000"}, "porta de --listen"},
      {{"--listen=300.0.0.1:2110"}, "Endereço inválido"},
      {{"--database", "postgresql://localhost/rentab?opcao=1"}, "URL do PostgreSQL inválida"},
      {{"--database", "rentab.db"}, "URL de banco de dados não reconhecida"},
      {{"--max-frame", "12k"}, "Valor inválido para --max-frame"},
      {{"--token"}, "Falta o valor da opção --token"},
      {{"--import", "a.csv", "--export", "b.csv"}, "junto com outro comando"},
      {{"--user-add", "ana", "--user-list"}, "junto com outro comando"},
      {{"--user-add", "ana"}, "--role escrita ou --role leitura"},
      {{"--user-add", "ana", "--role", "dono"}, "Papel inválido"},
      {{"--user-del", "ana maria"}, "Nome de usuário inválido"},
      {{"--history", "--since", "2026-02-30"}, "Data inválida"},
      {{"--history", "--key", "12"}, "Chave inválida"},
      {{"--since", "2026-01-01"}, "só valem com --history"},
      {{"--tls-cert", "a.pem"}, "--tls-cert e --tls-key juntos"},
      {{"--listen", "0.0.0.0:2110"}, "sem criptografia"},
      {{"--port-file", "p.txt", "--export", "b.csv"}, "--port-file só vale"},
      {{"--port-file", "p.txt", "--history"}, "--port-file só vale"},
      {{"--port-file="}, "Falta o arquivo da opção --port-file"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run(c.args);
    EXPECT_EQ(outcome.code, 2) << c.args[0];
    EXPECT_THAT(outcome.err, HasSubstr(c.message)) << c.args[0];
    EXPECT_THAT(outcome.err, HasSubstr("--help")) << c.args[0];
  }
}

// Help exits with 0 and prints to standard output. It names every option, the default listen
// address and the default database location.
TEST_F(AppServerCliTest, HelpDescribesTheOptions) {
  const Outcome outcome = Run({"--help"});
  EXPECT_EQ(outcome.code, 0);
  for (const char* option :
       {"--listen", "--database", "--token", "--max-frame", "--import", "--export", "--port-file",
        "127.0.0.1:2110", "rentabilidade/rentab.db"}) {
    EXPECT_THAT(outcome.out, HasSubstr(option));
  }
}

// The export must reproduce the file byte for byte, so values like 10.005 and 20.000000000000004
// must come back with exactly the same digits.
TEST_F(AppServerCliTest, ExportGivesBackWhatWasImported) {
  const std::string csv =
      "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n"
      "0000000001;0.1;10.005;16777215;S\n"
      "0000000002;20.000000000000004;30;0;N\n";
  Write("in.csv", csv);
  const Outcome imported = Run({"--database", Database(), "--import", Path("in.csv")});
  EXPECT_EQ(imported.code, 0) << imported.err;
  EXPECT_THAT(imported.out, HasSubstr("2 faixa(s) importada(s)"));
  // The same options written with "=" must work as well.
  const Outcome exported = Run({"--database=" + Database(), "--export=" + Path("out.csv")});
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(ReadFile(Path("out.csv")), csv);
  // Exporting where no file can be written fails, and the good export stays as it was.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("out.csv.parcial"));
  EXPECT_EQ(Run({"--database", Database(), "--export", Path("out.csv")}).code, 1);
  EXPECT_EQ(ReadFile(Path("out.csv")), csv);
}

TEST_F(AppServerCliTest, AFailedImportNamesTheLineAndStoresNothing) {
  Write("in.csv",
        "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n"
        "0000000001;10;20;255;S\n"
        "0000000002;15;30;255;X\n");
  const Outcome outcome = Run({"--database", Database(), "--import", Path("in.csv")});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_THAT(outcome.err, HasSubstr("Linha 3: Bloqueia Pedido"));
  ASSERT_EQ(Run({"--database", Database(), "--export", Path("out.csv")}).code, 0);
  EXPECT_EQ(ReadFile(Path("out.csv")),
            "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n");
  EXPECT_EQ(Run({"--database", Database(), "--import", Path("missing.csv")}).code, 1);
}

TEST_F(AppServerCliTest, TheDefaultDatabaseLivesInTheUsersDataFolder) {
  const std::string data = Path("xdg");
  Write("in.csv",
        "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n"
        "0000000001;10;20;255;S\n");
  // The child inherits this environment. The variable is unset right after, so later runs use
  // their own settings.
  ASSERT_EQ(setenv("XDG_DATA_HOME", data.c_str(), 1), 0);
  const Outcome outcome = Run({"--import", Path("in.csv")});
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_TRUE(QFile::exists(QString::fromStdString(data + "/rentabilidade/rentab.db")));
}

// Port 0 lets the system choose one, which the server reports on its first output line.
TEST_F(AppServerCliTest, WithTokenOnlyClientsThatGiveItGetIn) {
  ChildProcess server(APPSERVER_PATH,
                      {"--listen", "127.0.0.1:0", "--database", Database(), "--token", "segredo"},
                      Path("stderr.txt"));
  const std::string started = server.ReadLine();
  // The port is read from the last ':' before ", banco"; atoi stops at the comma after the digits.
  const int port = std::atoi(started.c_str() + started.rfind(':', started.find(", banco")) + 1);
  ASSERT_GT(port, 0) << started;
  const auto connect = [port](std::optional<std::string> token) {
    net::TNetConnection connection;
    connection.SetServerName(kServerObjectName);
    connection.SetPort(port);
    connection.SetAccessToken(std::move(token));
    connection.Open();
    return connection.AppServer().Call("GetSeq");
  };
  // A missing token and a wrong token are both refused; only the configured token gets in.
  EXPECT_THROW(connect(std::nullopt), net::ERefused);
  EXPECT_THROW(connect("errado"), net::ERefused);
  EXPECT_NO_THROW(connect("segredo"));
}

// A script learns the address from the file, which appears whole once the server listens and
// goes when it stops.
TEST_F(AppServerCliTest, ThePortFileNamesTheAddressWhileTheServerListens) {
  const std::string portFile = Path("endereco.txt");
  ChildProcess server(
      APPSERVER_PATH,
      {"--listen", "127.0.0.1:0", "--database", Database(), "--port-file", portFile},
      Path("stderr.txt"));
  std::string address;
  // Polls up to 1000 times, 10 ms apart (about 10 seconds), until the file has content.
  for (int i = 0; i < 1000 && address.empty(); ++i) {
    address = ReadFile(portFile);
    if (address.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The whole content must be a single line with a nonzero port and a trailing newline, so a
  // half-written file fails here.
  ASSERT_THAT(address, ::testing::MatchesRegex("127\\.0\\.0\\.1:[1-9][0-9]*\n"));
  net::TNetConnection connection;
  connection.SetServerName(kServerObjectName);
  connection.SetPort(std::atoi(address.c_str() + address.find(':') + 1));
  connection.Open();
  EXPECT_NO_THROW(connection.AppServer().Call(kGetSeq));

  // After SIGTERM the server must exit with 0 and remove the port file.
  ASSERT_EQ(kill(server.Pid(), SIGTERM), 0);
  EXPECT_EQ(server.Wait(), 0);
  EXPECT_FALSE(std::filesystem::exists(portFile));
}

// A running server owns its database: a second server and an import are refused (the import
// storing nothing), an export still reads it, and once the server is gone an import goes in.
TEST_F(AppServerCliTest, ARunningServerOwnsItsDatabase) {
  Write("in.csv",
        "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n"
        "0000000001;10;20;255;S\n");
  {
    // The server lives only in this block, and its first output line shows it is up before the
    // other runs start.
    ChildProcess server(APPSERVER_PATH, {"--listen", "127.0.0.1:0", "--database", Database()},
                        Path("server.txt"));
    ASSERT_THAT(server.ReadLine(), HasSubstr("banco"));

    const Outcome second = Run({"--listen", "127.0.0.1:0", "--database", Database()});
    EXPECT_EQ(second.code, 1);
    EXPECT_THAT(second.err, HasSubstr("Não é possível iniciar o servidor"));
    EXPECT_THAT(second.err, HasSubstr("em uso por um servidor em execução"));

    const Outcome imported = Run({"--database", Database(), "--import", Path("in.csv")});
    EXPECT_EQ(imported.code, 1);
    EXPECT_THAT(imported.err, HasSubstr("Não é possível importar"));

    // The export still works, and printing only the header shows that the refused import stored
    // nothing.
    EXPECT_EQ(Run({"--database", Database(), "--export", Path("out.csv")}).code, 0);
    EXPECT_EQ(ReadFile(Path("out.csv")),
              "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n");
  }
  // After the block the server is gone, so the same import now succeeds.
  const Outcome imported = Run({"--database", Database(), "--import", Path("in.csv")});
  EXPECT_EQ(imported.code, 0) << imported.err;
}

// The commands that work on either store.
class AppServerStoresCliTest : public AppServerCliTest,
                               public ::testing::WithParamInterface<test_support::StoreKind> {
 protected:
  // A fresh test database of the parameter's kind for each test; DatabaseArgument gives the value
  // for --database.
  std::unique_ptr<test_support::TestDatabase> db_ = test_support::MakeTestDatabase(GetParam());
};

// Passwords are read as one line of standard input. The refused cases are a duplicate user, a
// too-short password, empty input, and changing or deleting a user that does not exist; each exits
// with 1.
TEST_P(AppServerStoresCliTest, UsersAreAddedListedGivenANewPasswordAndDeleted) {
  const std::string db = db_->DatabaseArgument();
  Outcome none = Run({"--database", db, "--user-list"});
  EXPECT_EQ(none.code, 0);
  EXPECT_THAT(none.out, HasSubstr("Nenhum usuário"));
  EXPECT_EQ(
      Run({"--database", db, "--user-add", "ana", "--role", "escrita"}, "senha-da-ana\n").code, 0);
  EXPECT_EQ(Run({"--database", db, "--user-add", "bia", "--role=leitura"}, "senha-da-bia\n").code,
            0);
  const struct {
    std::vector<std::string> args;
    std::string input;
    const char* message;
  } refused[] = {
      {{"--user-add", "ana", "--role", "leitura"}, "outra-senha\n", "já existe"},
      {{"--user-add", "caio", "--role", "leitura"}, "curta\n", "de 8 a 1024 caracteres"},
      {{"--user-add", "caio", "--role", "leitura"}, "", "Nenhuma senha"},
      {{"--user-passwd", "ivo"}, "senha-nova-1\n", "não existe"},
      {{"--user-del", "ivo"}, "", "não existe"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> args = {"--database", db};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome outcome = Run(args, c.input);
    EXPECT_EQ(outcome.code, 1) << c.message;
    EXPECT_THAT(outcome.err, HasSubstr(c.message));
  }
  // The user list prints one line per user, with the name and role separated by a tab.
  EXPECT_EQ(Run({"--database", db, "--user-list"}).out, "ana\tescrita\nbia\tleitura\n");
  EXPECT_EQ(Run({"--database", db, "--user-passwd", "bia"}, "senha-nova-da-bia\n").code, 0);
  EXPECT_EQ(Run({"--database", db, "--user-del", "ana"}).code, 0);
  EXPECT_EQ(Run({"--database", db, "--user-list"}).out, "bia\tleitura\n");

  // The running server knows them: bia logs in with her new password only.
  ChildProcess server(APPSERVER_PATH, {"--listen", "127.0.0.1:0", "--database", db},
                      Path("server.log"));
  // The port is parsed from the first line as in the token test.
  const std::string line = server.ReadLine();
  const int port = std::atoi(line.c_str() + line.rfind(':', line.find(", banco")) + 1);
  ASSERT_NE(port, 0) << line;
  // The second user's old password is refused and the new one accepted, so the running server
  // reads the stored password.
  for (const auto& [password, welcomed] :
       {std::pair{"senha-da-bia", false}, std::pair{"senha-nova-da-bia", true}}) {
    net::TNetConnection connection;
    connection.SetServerName(kServerObjectName);
    connection.SetPort(port);
    connection.SetLogin(net::Credentials{"bia", password});
    if (welcomed) {
      EXPECT_NO_THROW(connection.Open());
    } else {
      EXPECT_THROW(connection.Open(), net::ERefused);
    }
  }
}

// Two imported rows must appear as two "inclusão" lines, with the CLI user shown as "-", the
// origin "importação", empty before-values and the imported after-values.
TEST_P(AppServerStoresCliTest, HistoryPrintsEveryStoredChangeAsCsv) {
  Write("in.csv",
        "NRSEQRENT;VRPERCINIRENT;VRPERCFIMRENT;VRCORRENT;IDBLOQUEIAPED\n"
        "0000000001;0;10.5;255;N\n0000000002;20;30;65280;S\n");
  ASSERT_EQ(Run({"--database", db_->DatabaseArgument(), "--import", Path("in.csv")}).code, 0);
  const Outcome all = Run({"--database", db_->DatabaseArgument(), "--history"});
  EXPECT_EQ(all.code, 0) << all.err;
  const std::string header =
      "DTALTERACAO;NMUSUARIO;DSORIGEM;DSTIPO;NRSEQRENT;VRPERCINIRENT_ANTES;VRPERCFIMRENT_ANTES;"
      "VRCORRENT_ANTES;IDBLOQUEIAPED_ANTES;VRPERCINIRENT_DEPOIS;VRPERCFIMRENT_DEPOIS;"
      "VRCORRENT_DEPOIS;IDBLOQUEIAPED_DEPOIS\n";
  ASSERT_THAT(all.out, ::testing::StartsWith(header));
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(all.out.substr(header.size()));
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }();
  ASSERT_EQ(lines.size(), 2u);
  // The time, then who, from where, what, and the values before (none) and after.
  EXPECT_THAT(lines[0],
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z;-;importação;inclusão;"
                                      "0000000001;;;;;0;10.5;255;N"));
  EXPECT_THAT(lines[1], HasSubstr(";0000000002;;;;;20;30;65280;S"));
  // Filtering by key gives only that row's line. A --since date far in the future leaves only the
  // header.
  EXPECT_EQ(Run({"--database", db_->DatabaseArgument(), "--history", "--key", "0000000002"}).out,
            header + lines[1] + "\n");
  EXPECT_EQ(Run({"--database", db_->DatabaseArgument(), "--history", "--since", "2999-01-01"}).out,
            header);
}

// Runs every store test once for each store kind in AllStores, naming each run with StoreKindName.
INSTANTIATE_TEST_SUITE_P(Stores, AppServerStoresCliTest, test_support::AllStores,
                         test_support::StoreKindName);

}  // namespace
}  // namespace ped06900
