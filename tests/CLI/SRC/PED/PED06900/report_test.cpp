// The PED069 report: what its PDF says for sets of ranges (read back with pdftotext), its
// picture and swatches on a rendered page, where its data comes from (the local cache, fresh
// or not, from a server with TLS and named users too), and `hostclient --report PED069 --pdf
// FILE` with the server up and down, and logging in to one that keeps users.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "Cli_ped06901_report.h"
#include "frm/report_registry.h"
#include "module_fixture.h"
#include "orv/local_cache.h"
#include "orv/valmora.h"
#include "rtl/exceptions.h"
#include "support/test_pki.h"

namespace {

using Cli_ped06901::Faixa;
using test_support::Range;
using test_support::RealServer;

std::string PdfText(const QString& path) {
  // This converts the Qt path and reads the PDF's text back through the shared pdftotext helper.
  return test_support::PdfText(path.toStdString());
}

// Start and end are in hundredths of a percent, so 499 prints as 4,99 and 1000 as 10,00. The
// colour 255 prints as #FF0000, so its low byte is red. std::nullopt prints as "sem cor".
Faixa F(const char* key, int64_t start, int64_t end, std::optional<uint32_t> colour, bool blocks) {
  return {key, start, end, colour, blocks};
}

class RangeReport : public testing::Test {
 protected:
  QString Path(const char* name) const { return dir_.filePath(name); }
  std::string TextOf(const std::vector<Faixa>& faixas, const std::string& subtitle = {}) {
    // Every call writes the same file, so each case overwrites the previous case's PDF before
    // reading it.
    const QString path = Path("faixas.pdf");
    frm::ExportReportPdf(Cli_ped06901::RangeReport(faixas, subtitle), path.toStdString());
    return PdfText(path);
  }
  QTemporaryDir dir_;
};

TEST_F(RangeReport, ThePdfSaysWhatEachSetOfRangesHoldsAndCovers) {
  struct Case {
    const char* name;
    std::vector<Faixa> faixas;
    std::vector<std::string> says;
    std::vector<std::string> never;
  };
  // Each case lists text the PDF must contain and text it must not. The "none" case checks that an
  // empty set still yields a full page with its empty-state sentences.
  const std::vector<Case> cases = {
      {"none",
       {},
       {"Nenhum registro.", "Nenhuma faixa: nenhum percentual tem faixa.", "0 faixas",
        "Nenhuma faixa para mostrar"},
       {"Sem faixa:"}},
      {"one",
       {F("0000000001", 0, 1000, 255, true)},
       {"0000000001 0,00 10,00 Sim #FF0000", "Abaixo de 0,00: sem faixa.",
        "Sem lacunas de 0,00 a 10,00.", "Acima de 10,00: sem faixa.",
        "Nenhuma faixa se sobrepõe a outra.", "1 faixa", "0,00% 10,00%"},
       {"Sem faixa:"}},
      {"contiguous, listed by initial percentage",
       {F("0000000002", 500, 1000, 65280, false), F("0000000001", 0, 499, 255, false)},
       {"0000000001 0,00 4,99 Não #FF0000 0000000002 5,00 10,00 Não #00FF00",
        "Sem lacunas de 0,00 a 10,00.", "2 faixas"},
       {"Sem faixa:"}},
      {"gaps",
       {F("0000000001", 0, 499, 255, false), F("0000000002", 600, 1000, 65280, true),
        F("0000000003", 1050, 2000, 16711680, false)},
       {"Sem faixa: de 5,00 a 5,99", "Sem faixa: de 10,01 a 10,49", "Acima de 20,00: sem faixa."},
       {"Sem lacunas"}},
      {"overlapping stored ranges",
       {F("0000000001", 0, 1000, 255, false), F("0000000002", 500, 1200, 65280, false)},
       {"Sobrepostas: 0000000001 (de 0,00 a 10,00) e 0000000002 (de 5,00 a 12,00), de 5,00 a "
        "10,00."},
       {"Nenhuma faixa se sobrepõe"}},
      {"black and white",
       {F("0000000001", 0, 100, 0, false), F("0000000002", 101, 200, 16777215, false)},
       {"#000000", "#FFFFFF"},
       {"sem cor"}},
      {"a colour that is no colour",
       {F("0000000001", 0, 100, std::nullopt, false)},
       {"sem cor"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = TextOf(c.faixas);
    // The headers are expected in every case, including the empty one.
    for (const char* header :
         {"Faixas de rentabilidade", "PED069", "Emitido em", "Página 1 de 1", "Código",
          "Percentual inicial", "Bloqueia pedido", "Cobertura dos percentuais"}) {
      EXPECT_NE(text.find(header), std::string::npos) << header;
    }
    for (const std::string& said : c.says) {
      EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
    }
    for (const std::string& never : c.never)
      EXPECT_EQ(text.find(never), std::string::npos) << never;
  }
}

TEST_F(RangeReport, ManyRangesRunOverPagesThatCountThemselves) {
  std::vector<Faixa> faixas;
  // The 120 ranges are contiguous and 100 hundredths wide each (i*100 to i*100+99), with keys
  // K1000 to K1119. That is enough rows for three pages.
  for (int i = 0; i < 120; ++i) {
    faixas.push_back(
        F(("K" + std::to_string(1000 + i)).c_str(), i * 100, i * 100 + 99, 255, false));
  }
  // The subtitle passed in must appear in the text as given.
  const std::string text = TextOf(faixas, "Dados de 01/02/2026 10:30 — servidor indisponível");
  EXPECT_NE(text.find("Página 1 de 3"), std::string::npos);
  EXPECT_NE(text.find("Página 3 de 3"), std::string::npos);
  EXPECT_NE(text.find("K1119"), std::string::npos) << "the last row";
  EXPECT_NE(text.find("120 faixas"), std::string::npos);
  EXPECT_NE(text.find("Dados de 01/02/2026 10:30 — servidor indisponível"), std::string::npos);
}

// The picture and the swatches, on the first page as rendered.
TEST_F(RangeReport, TheStripAndTheSwatchesShowTheRangesColours) {
  const ui::TColor green = ui::RGB(0, 200, 0);
  const ui::TColor white = ui::clWhite;
  // The two ranges cover 0..999 and 2000..2999 and leave 1000..1999 uncovered. The strip therefore
  // splits into three equal thirds: green, hatched gap, white. Only the green range blocks orders.
  const auto pages = frm::RenderReportPreview(Cli_ped06901::RangeReport(
      {F("0000000001", 0, 999, green, true), F("0000000002", 2000, 2999, white, false)}, {}));
  ASSERT_EQ(pages.size(), 1u);
  const QImage& page = pages[0].Image();
  // Pixels are matched by exact RGB equality, so any anti-aliased pixels at edges are not counted.
  auto count = [&](QRect area, ui::TColor colour) {
    int found = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = page.pixelColor(x, y);
        found += ui::RGB(c.red(), c.green(), c.blue()) == colour;
      }
    }
    return found;
  };
  // Find the strip: the first row of the page holding a long run of the green range.
  int stripRow = -1;
  // Only the top 400 rows are scanned. The first row with more than 150 green pixels is taken as
  // the strip's top.
  for (int y = 0; y < 400 && stripRow < 0; ++y) {
    if (count(QRect(0, y, page.width(), 1), green) > 150) stripRow = y;
  }
  ASSERT_GE(stripRow, 0) << "the first range spans a third of the strip";
  // The sample row sits five pixels below the strip's top edge, inside the strip.
  const QRect row(0, stripRow + 5, page.width(), 1);
  // This assumes a 48-pixel margin on each side of the page. Every region below is placed in
  // thirds of the width left between those margins.
  const int left = 48, width = page.width() - 96;
  // Over its span (first third) the range's colour; over the gap (second third) the hatching,
  // white and grey; over the last third the white range.
  EXPECT_GT(count(QRect(left + width / 12, row.y(), width / 6, 1), green), width / 6 - 4);
  // This is the middle sixth of the strip, from 5/12 to 7/12, inside the gap. Both the grey and
  // the white of the hatching must be present there.
  const QRect gap(left + width * 5 / 12, row.y(), width / 6, 1);
  EXPECT_GT(count(gap, ui::RGB(150, 150, 150)), 3) << "hatched";
  EXPECT_GT(count(gap, white), 3);
  // The last sample, from 3/4 of the width, lies inside the white range's third.
  EXPECT_GT(count(QRect(left + width * 3 / 4, row.y(), width / 6, 1), white), width / 6 - 4);
  // The range that blocks orders has the red bar under it, the other none.
  const QRect under(left, stripRow + 30, width, 12);
  EXPECT_GT(count(under.intersected(QRect(left, 0, width / 3, page.height())), ui::RGB(160, 0, 0)),
            100);
  EXPECT_EQ(count(under.intersected(QRect(left + width * 2 / 3, 0, width / 3, page.height())),
                  ui::RGB(160, 0, 0)),
            0);
  // Below the picture, in the table: a green swatch, and a white one framed in grey.
  const QRect table(page.width() / 2, stripRow + 80, page.width() / 2 - 48, 120);
  EXPECT_GT(count(table, green), 200);
  EXPECT_GT(count(table, ui::clGray), 40);
}

// Where the data comes from.
class ReportData : public testing::Test {
 protected:
  // Registering in SetUp and unregistering in TearDown keeps the report registry from carrying
  // over between tests.
  void SetUp() override { Cli_ped06901::RegisterWithHost(); }
  void TearDown() override { Cli_ped06901::UnregisterFromHost(); }
  std::unique_ptr<orv::TLocalCache> Cache(const QTemporaryDir& dir) {
    // The cache reads access_ through the lambda at each request, so changing access_ later
    // changes what the next refresh uses.
    return std::make_unique<orv::TLocalCache>(dir.path().toStdString(), [this] { return access_; });
  }
  // The outcome of a background refresh of the range table.
  static orv::LocalCacheEvent Refresh(orv::TLocalCache& cache) {
    std::optional<orv::LocalCacheEvent> outcome;
    // Queued events are skipped. The first Refreshed or Failed event becomes the outcome.
    const int id = cache.AddListener([&](const orv::LocalCacheEvent& event) {
      if (event.kind != orv::LocalCacheEvent::Kind::Queued) outcome = event;
    });
    cache.Request({"RENTABILIDADE"});
    QElapsedTimer timer;
    timer.start();
    // The listener is called through the Qt event loop, so events are pumped for up to 20 seconds
    // while waiting.
    while (!outcome && timer.elapsed() < 20000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    cache.RemoveListener(id);
    if (!outcome) ADD_FAILURE() << "no outcome of the refresh";
    // On timeout a default event is returned. The failure has already been recorded, so assertions
    // on its kind fail as well.
    return outcome.value_or(orv::LocalCacheEvent{});
  }
  // A server that speaks TLS only and keeps the user ana.
  std::unique_ptr<RealServer> SecureServer(const std::vector<Range>& ranges) {
    const test_support::CertificateFiles files = pki_.Issue("servidor", {"IP:127.0.0.1"});
    auto server = std::make_unique<RealServer>(ranges, net::TlsServerConfig{files.cert, files.key});
    server->AddUser("ana", "escrita", "senha-da-ana");
    return server;
  }
  orv::CacheAccess access_;
  test_support::TestPki pki_;
  QTemporaryDir dir_;
};

TEST_F(ReportData, FreshFromTheServerElseFromTheCopyWithItsDateElseAClearFailure) {
  RealServer server({{"0000000001", 0, 10, 255, "S"}, {"0000000002", 12, 20, 65280, "N"}});
  access_.server = {"127.0.0.1", server.Port()};
  auto cache = Cache(dir_);
  // Built while the server is up, the table has both rows and an empty subtitle. Its second row's
  // start column reads "12,00".
  frm::ReportTable fresh = Cli_ped06901::BuildRangeReport(*cache);
  EXPECT_EQ(fresh.rows.size(), 2u);
  EXPECT_EQ(fresh.subtitle, "");
  EXPECT_EQ(fresh.rows[1][1], "12,00");

  // Storing a third range and then stopping the server leaves the new row unseen. The next build
  // must fall back to the two-row copy and say when it was fetched.
  server.Store({{"0000000003", 30, 40, 0, "N"}});
  server.Stop();
  frm::ReportTable stale = Cli_ped06901::BuildRangeReport(*cache);
  EXPECT_EQ(stale.rows.size(), 2u) << "the copy of the last refresh";
  EXPECT_TRUE(QString::fromStdString(stale.subtitle)
                  .contains(QRegularExpression(
                      "^Dados de \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d — servidor indisponível$")))
      << stale.subtitle;

  // An empty cache directory, with the server still down, leaves no source at all. The build then
  // throws instead of producing an empty report.
  QTemporaryDir empty;
  auto none = Cache(empty);
  EXPECT_THROW(Cli_ped06901::BuildRangeReport(*none), rtl::Exception);
}

// Each refresh logs in with the access taken at its request; a refused one names the reason and
// leaves the copy as it was.
TEST_F(ReportData, TheCopyComesOverTlsWithTheUsersLoginAndARefusedLoginKeepsIt) {
  const auto server = SecureServer({{"0000000001", 0, 10, 255, "S"}});
  access_ = {{"127.0.0.1", server->Port()}, {}, {true, pki_.CaFile()}, {{"ana", "senha-da-ana"}}};
  auto cache = Cache(dir_);
  // The first refresh must succeed over TLS with the correct login before the failures below mean
  // anything.
  ASSERT_EQ(Refresh(*cache).kind, orv::LocalCacheEvent::Kind::Refreshed);
  const auto before = cache->Read("RENTABILIDADE");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->rows.rows.size(), 1u);
  // With a second row on the server, any refresh that wrongly succeeded would change the copy's
  // row count.
  server->Store({{"0000000002", 12, 20, 65280, "N"}});

  struct Case {
    const char* name;
    net::Credentials login;
    const char* reason;
  };
  for (const Case& c : {Case{"wrong password", {"ana", "errada"}, "Senha incorreta"},
                        Case{"unknown user", {"zeca", "senha-da-ana"}, "Usuário desconhecido"}}) {
    SCOPED_TRACE(c.name);
    access_.login = c.login;
    const orv::LocalCacheEvent failed = Refresh(*cache);
    EXPECT_EQ(failed.kind, orv::LocalCacheEvent::Kind::Failed);
    EXPECT_NE(failed.detail.find(c.reason), std::string::npos) << failed.detail;
    const auto kept = cache->Read("RENTABILIDADE");
    ASSERT_TRUE(kept);
    // A refused login keeps both the rows and the time they were fetched.
    EXPECT_EQ(kept->rows.rows, before->rows.rows);
    EXPECT_EQ(kept->fetchedAt, before->fetchedAt);
  }
  // RefreshNow returns the failure text, or std::nullopt on success. The login still set here is
  // the unknown user's from the last case.
  const std::optional<std::string> refused = cache->RefreshNow("RENTABILIDADE");
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("Usuário desconhecido"), std::string::npos) << *refused;
  EXPECT_EQ(cache->Read("RENTABILIDADE")->rows.rows.size(), 1u);

  // Putting the correct login back makes the next refresh succeed and pick up the second row
  // stored above.
  access_.login = {{"ana", "senha-da-ana"}};
  EXPECT_EQ(cache->RefreshNow("RENTABILIDADE"), std::nullopt);
  EXPECT_EQ(cache->Read("RENTABILIDADE")->rows.rows.size(), 2u);
  QFile file(QString::fromStdString(cache->FilePath()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The cache file on disk must not contain the password.
  EXPECT_FALSE(file.readAll().contains("senha-da-ana")) << "the file holds rows only";
}

// The host's own cache, behind the range screen's saves and the report, reaches the servers as
// the screens do: with orv's TLS and login.
TEST_F(ReportData, TheHostsCacheUsesTheHostsTlsAndLogin) {
  const auto server = SecureServer({{"0000000001", 0, 10, 255, "S"}});
  struct HostAccess {
    // The constructor sets orv's process-wide TLS and login. The destructor clears them even if an
    // assertion ends the test early, so later tests start without them.
    HostAccess(net::TlsClientConfig tls, net::Credentials login) {
      orv::SetWebTls(std::move(tls));
      orv::SetWebLogin(std::move(login));
    }
    ~HostAccess() {
      orv::SetWebTls({});
      orv::SetWebLogin(std::nullopt);
    }
  } access({true, pki_.CaFile()}, {"ana", "senha-da-ana"});
  const orv::LocalCacheEvent refreshed = Refresh(orv::LocalCache());
  EXPECT_EQ(refreshed.kind, orv::LocalCacheEvent::Kind::Refreshed) << refreshed.detail;
  server->Store({{"0000000002", 12, 20, 65280, "N"}});
  // The report is built after the second row was stored. Two rows and no subtitle show that it was
  // read from the server rather than from the copy refreshed just before.
  const frm::ReportTable report = Cli_ped06901::BuildRangeReport(orv::LocalCache());
  EXPECT_EQ(report.subtitle, "") << "fresh from the server";
  EXPECT_EQ(report.rows.size(), 2u);
}

TEST_F(ReportData, TheModuleOffersTheReportUnderItsCode) {
  const auto reports = frm::ReportsFor("PED069");
  // Exactly two reports, in this order; only the history report takes a period.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].name, "Faixas de rentabilidade");
  EXPECT_FALSE(reports[0].takesPeriod);
  EXPECT_EQ(reports[1].name, "Histórico de alterações");
  EXPECT_TRUE(reports[1].takesPeriod);
  // The range table is cached, and its data comes from the GetRentab method.
  ASSERT_TRUE(orv::CachedTableSourceOf("RENTABILIDADE"));
  EXPECT_EQ(orv::CachedTableSourceOf("RENTABILIDADE")->method, "GetRentab");
}

// The report from the command line, as a scheduled task runs it.
class ReportCommand : public testing::Test {
 protected:
  void SetUp() override {
    QFile list(dir_.filePath("modules.conf"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // Each line of the list holds the code, the title and the module's path, separated by pipes.
    list.write(QByteArray("PED06900|Rentabilidade|") + MODULE_PATH + "\n");
  }
  struct Run {
    int exitCode;
    QString errors;
  };
  // Runs the command against the server at port; more: other arguments, passFile: the
  // RENTAB_PASSFILE given, if any.
  Run Host(uint16_t port, const QString& pdf, const QStringList& more = {},
           const QString& passFile = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing the display variables checks that the command runs without a display.
    environment.remove("QT_QPA_PLATFORM");  // the command chooses offscreen itself
    environment.remove("DISPLAY");
    // Clearing these keeps the environment the tests run in from supplying TLS, a CA, a user or a
    // password file.
    for (const char* name : {"RENTAB_TLS", "RENTAB_CA", "RENTAB_USER", "RENTAB_PASSFILE"})
      environment.remove(name);
    if (!passFile.isEmpty()) environment.insert("RENTAB_PASSFILE", passFile);
    // The cache is kept per fixture, so a copy written by one run in a test is there for the next
    // run, but not for other tests. The fixed time zone makes printed times predictable.
    environment.insert("XDG_CACHE_HOME", cache_.path());
    environment.insert("TZ", "America/Sao_Paulo");
    process.setProcessEnvironment(environment);
    process.start(HOSTCLIENT_PATH, QStringList{"--modules", dir_.filePath("modules.conf"),
                                               "--config", dir_.filePath("host.conf"), "--server",
                                               QString("127.0.0.1:%1").arg(port), "--report",
                                               "PED069", "--pdf", pdf} +
                                       more);
    // If the command has not finished after 60 seconds it is killed and reported as exit -1 with
    // "timeout".
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished();
      return {-1, "timeout"};
    }
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
  }
  QTemporaryDir dir_, cache_;
};

TEST_F(ReportCommand, WritesThePdfWithTheServerUpAndFromTheCopyOrNotAtAllWithItDown) {
  const QString neverRun = dir_.filePath("nunca.pdf");
  // With no server and no copy yet, the command must fail with exit 1 and a single error line, and
  // write no file.
  const Run first = Host(test_support::ClosedPort(), neverRun);
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_EQ(first.errors.count('\n'), 1) << first.errors.toStdString();
  EXPECT_TRUE(first.errors.startsWith("hostclient: ")) << first.errors.toStdString();
  EXPECT_FALSE(QFile::exists(neverRun));

  // The port is kept after the server goes out of scope, so later runs dial the same port, now
  // closed.
  uint16_t port = 0;
  {
    // The ranges end at 4.99 and start at 6, leaving the gap 5,00 to 5,99. The first range blocks
    // orders.
    RealServer server({{"0000000001", 0, 4.99, 255, "S"}, {"0000000002", 6, 10, 65280, "N"}});
    port = server.Port();
    const QString up = dir_.filePath("up.pdf");
    const Run run = Host(port, up);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const std::string text = PdfText(up);
    EXPECT_NE(text.find("0000000001 0,00 4,99 Sim #FF0000"), std::string::npos) << text;
    EXPECT_NE(text.find("Sem faixa: de 5,00 a 5,99"), std::string::npos);
    EXPECT_EQ(text.find("servidor indisponível"), std::string::npos);
  }
  const QString down = dir_.filePath("down.pdf");
  // With the server down, the copy left by the previous run is used. The PDF keeps its two rows
  // and says the server was unavailable.
  const Run run = Host(port, down);
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const std::string text = PdfText(down);
  EXPECT_NE(text.find("servidor indisponível"), std::string::npos);
  EXPECT_NE(text.find("2 faixas"), std::string::npos);

  // A path under directories that do not exist cannot be written. The command exits 1 and the
  // error names the path.
  const Run unwritable = Host(port, dir_.filePath("nao/existe/x.pdf"));
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_TRUE(unwritable.errors.contains("nao/existe/x.pdf")) << unwritable.errors.toStdString();
}

TEST_F(ReportCommand, ChoosesTheReportByNameAndGivesItThePeriod) {
  RealServer server;
  // The two states differ only in the blocking flag, so the history has one insertion and one
  // change.
  const Range before{"0000000001", 0, 10, 255, "N"}, after{"0000000001", 0, 10, 255, "S"};
  server.RecordHistory(
      {{"2026-03-10T12:00:00Z", "ana", "10.0.0.7", "inclusão", std::nullopt, before},
       {"2026-03-20T12:00:00Z", "bia", "10.0.0.8", "alteração", before, after}});
  const QString pdf = dir_.filePath("historico.pdf");
  // The report name is given in lower case and is still chosen. The period covers only the first
  // recorded change.
  const Run run = Host(
      server.Port(), pdf,
      {"--report-name", "histórico de alterações", "--de", "10/03/2026", "--ate", "15/03/2026"});
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const std::string text = PdfText(pdf);
  for (const char* said : {"Histórico de alterações", "Período: de 10/03/2026 a 15/03/2026",
                           "10/03/2026 09:00:00 ana 10.0.0.7 inclusão", "1 alteração no período"}) {
    EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
  }
  EXPECT_EQ(text.find("bia"), std::string::npos) << "after the period";

  struct Refused {
    QStringList options;
    int exitCode;
    const char* says;
  };
  // Exit 1 is used for an unknown report name or a period given to a report without one. Exit 2 is
  // used for an invalid date or a period ending before it starts.
  const std::vector<Refused> refused = {
      {{"--report-name", "Vendas"},
       1,
       "nenhum relatório \"Vendas\" para o código PED069; os relatórios do código são: \"Faixas "
       "de rentabilidade\", \"Histórico de alterações\"."},
      {{"--report-name", "Faixas de rentabilidade", "--ate", "15/03/2026"}, 1, "não usa período"},
      {{"--report-name", "Histórico de alterações", "--de", "31/02/2026"},
       2,
       "Data inválida em --de: \"31/02/2026\" (use dd/mm/aaaa)."},
      {{"--de", "15/03/2026", "--ate", "10/03/2026"}, 2, "não pode ser anterior"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.options.join(' ').toStdString());
    const QString never = dir_.filePath("nunca.pdf");
    const Run failed = Host(server.Port(), never, r.options);
    EXPECT_EQ(failed.exitCode, r.exitCode);
    EXPECT_EQ(failed.errors.count('\n'), 1) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.startsWith("hostclient: ")) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.contains(QString::fromUtf8(r.says))) << failed.errors.toStdString();
    EXPECT_FALSE(QFile::exists(never));
  }
}

// A server that speaks TLS only and keeps users: the command logs in from the password file
// before it reads, and without one, or with a wrong one, stops at once saying why, even when
// an older copy of the ranges is at hand.
TEST_F(ReportCommand, LogsInFromThePasswordFileOrStopsSayingWhy) {
  test_support::TestPki pki;
  const test_support::CertificateFiles files = pki.Issue("servidor", {"IP:127.0.0.1"});
  RealServer server({{"0000000001", 0, 4.99, 255, "S"}},
                    net::TlsServerConfig{files.cert, files.key});
  server.AddUser("ana", "leitura", "senha-da-ana");
  const auto passFile = [&](const char* name, const char* password) {
    // The helper writes the password and a newline to a file readable and writable only by its
    // owner, and returns the file's path.
    QFile file(dir_.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QByteArray(password) + "\n");
    return file.fileName();
  };
  // These options give the CA file and the user. The password comes only from the file named in
  // RENTAB_PASSFILE.
  const QStringList secure = {"--ca", QString::fromStdString(pki.CaFile()), "--user", "ana"};

  const QString pdf = dir_.filePath("seguro.pdf");
  const Run run = Host(server.Port(), pdf, secure, passFile("senha", "senha-da-ana"));
  ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("0000000001 0,00 4,99 Sim #FF0000"), std::string::npos) << text;
  EXPECT_EQ(text.find("servidor indisponível"), std::string::npos);

  struct Case {
    const char* name;
    QString passFile;
    const char* says;
  };
  // The successful run above left a copy, yet both failures must stop the command. A missing file
  // produces an error naming RENTAB_PASSFILE, and a wrong password produces "Senha incorreta".
  for (const Case& c : {Case{"no password file", {}, "RENTAB_PASSFILE"},
                        Case{"wrong password", passFile("errada", "errada"), "Senha incorreta"}}) {
    SCOPED_TRACE(c.name);
    const QString never = dir_.filePath("nunca.pdf");
    const Run failed = Host(server.Port(), never, secure, c.passFile);
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.errors.count('\n'), 1) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.startsWith("hostclient: ")) << failed.errors.toStdString();
    EXPECT_TRUE(failed.errors.contains(c.says)) << failed.errors.toStdString();
    EXPECT_FALSE(QFile::exists(never));
  }
}

}  // namespace
