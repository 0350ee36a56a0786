// The PED069 history report: read from a real server, the changes of the period chosen (its
// first and last second, in the local time zone, on either side of UTC), what each change shows,
// an empty period, and a server that cannot or will not answer.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>

#include "Cli_ped06901_history.h"
#include "module_fixture.h"
#include "net/connection.h"
#include "orv/consiste.h"
#include "orv/valmora.h"
#include "ped06900/rentab_contract.h"
#include "rtl/exceptions.h"

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;
using test_support::HistoryEntry;
using test_support::Range;
using test_support::RealServer;

// The range of the history rows the tests write.
const Range kRange{"0000000001", 0, 10, 255, "N"};

// The history row of kRange inserted at when (UTC).
HistoryEntry InsertedAt(const std::string& when) {
  HistoryEntry entry;
  entry.when = when;
  entry.after = kRange;
  return entry;
}

year_month_day Date(int y, unsigned m, unsigned d) {
  return year_month_day(year(y), month(m), day(d));
}

// Runs the test in a time zone of its choosing and puts the process's back afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TimeZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

class HistoryReportTest : public testing::Test {
 protected:
  void TearDown() override { orv::SetWebLogin(std::nullopt); }
};

// The column of the report's table.
enum Column { kWhen, kUser, kOrigin, kKind, kKey, kStart, kEnd, kFlag, kColour };

TEST_F(HistoryReportTest, AChangeIsInThePeriodOfItsLocalTimeToTheSecond) {
  struct Case {
    const char* zone;
    frm::ReportPeriod period;
    const char* when;   // UTC, as the server stores it
    const char* shown;  // its local time in the report, nothing when left out
  };
  const frm::ReportPeriod march{Date(2026, 3, 10), Date(2026, 3, 11)};
  const std::vector<Case> cases = {
      // Three hours behind UTC: the local days end three hours into the next UTC day.
      {"America/Sao_Paulo", march, "2026-03-10T02:59:59Z", nullptr},
      {"America/Sao_Paulo", march, "2026-03-10T03:00:00Z", "10/03/2026 00:00:00"},
      {"America/Sao_Paulo", march, "2026-03-11T01:30:00Z", "10/03/2026 22:30:00"},
      {"America/Sao_Paulo", march, "2026-03-12T02:59:59Z", "11/03/2026 23:59:59"},
      {"America/Sao_Paulo", march, "2026-03-12T03:00:00Z", nullptr},
      // Nine hours ahead: the period starts on the UTC day before its first local day.
      {"Asia/Tokyo", march, "2026-03-09T14:59:59Z", nullptr},
      {"Asia/Tokyo", march, "2026-03-09T15:00:00Z", "10/03/2026 00:00:00"},
      {"Asia/Tokyo", march, "2026-03-11T14:59:59Z", "11/03/2026 23:59:59"},
      {"Asia/Tokyo", march, "2026-03-11T15:00:00Z", nullptr},
      // A day whose midnight the clock skipped (summer time from 00:00): it starts at 01:00.
      {"America/Sao_Paulo",
       {Date(2018, 11, 4), Date(2018, 11, 4)},
       "2018-11-04T02:59:59Z",
       nullptr},
      {"America/Sao_Paulo",
       {Date(2018, 11, 4), Date(2018, 11, 4)},
       "2018-11-04T03:00:00Z",
       "04/11/2018 01:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.when);
    const TimeZone zone(c.zone);
    RealServer server;
    server.RecordHistory({InsertedAt(c.when)});
    const frm::ReportTable table = Cli_ped06901::BuildHistoryReport(c.period);
    if (!c.shown) {
      EXPECT_TRUE(table.rows.empty());
      continue;
    }
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0][kWhen], c.shown);
  }
}

// A change made through the server object, as the screen makes it: insert, change, delete.
class SavedChanges : public HistoryReportTest {
 protected:
  void Save() {
    net::TNetConnection connection;
    connection.SetServerName(ped06900::kServerObjectName);
    orv::PrepareConnection(connection);
    connection.Open();
    orv::CheckResultServ(connection.AppServer().Call(ped06900::kSetRentab, {data_.cds.Delta()}),
                         true, 0);
    data_.cds.MergeChangeLog();
  }
  test_support::RangeDataSet data_;
};

TEST_F(SavedChanges, EachChangeShowsWhoFromWhereAndItsValuesAChangedValueBeforeAndAfter) {
  RealServer server;
  server.AddUser("ana", "escrita", "senha-da-ana");
  orv::SetWebLogin(net::Credentials{"ana", "senha-da-ana"});
  data_.Load({});
  data_.cds.Append();
  data_.key.SetAsString("0000000001");
  data_.start.SetAsFloat(0);
  data_.end.SetAsFloat(10);
  data_.color.SetAsFloat(255);  // red
  data_.blocks.SetAsString("N");
  data_.cds.Post();
  Save();
  data_.cds.Edit();
  data_.end.SetAsFloat(12.5);
  data_.blocks.SetAsString("S");
  data_.cds.Post();
  Save();
  data_.cds.Delete();
  Save();

  const frm::ReportTable table = Cli_ped06901::BuildHistoryReport(frm::DefaultReportPeriod());
  ASSERT_EQ(table.rows.size(), 3u);
  const std::vector<std::vector<std::string>> expected = {
      {"ana", "127.0.0.1", "inclusão", "0000000001", "0,00", "10,00", "Não", "#FF0000"},
      {"ana", "127.0.0.1", "alteração", "0000000001", "0,00", "10,00 → 12,50", "Não → Sim",
       "#FF0000"},
      {"ana", "127.0.0.1", "exclusão", "0000000001", "0,00", "12,50", "Sim", "#FF0000"},
  };
  for (size_t row = 0; row < expected.size(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(std::vector<std::string>(table.rows[row].begin() + 1, table.rows[row].end()),
              expected[row]);
  }
  EXPECT_LE(table.rows[0][kWhen], table.rows[2][kWhen]);

  // On paper: the header of every report, the period, the rows and their count.
  QTemporaryDir dir;
  const std::string pdf = dir.filePath("historico.pdf").toStdString();
  frm::ExportReportPdf(table, pdf);
  const std::string text = test_support::PdfText(pdf);
  const frm::ReportPeriod period = frm::DefaultReportPeriod();
  for (const std::string& said :
       {std::string("Histórico de alterações"), std::string("PED069"), std::string("Emitido em"),
        std::string("Página 1 de 1"),
        "Período: de " + frm::ReportDateText(period.from) + " a " + frm::ReportDateText(period.to) +
            " (hora local)",
        std::string("Data/hora Usuário Origem Operação Código"),
        std::string("alteração 0000000001 0,00 10,00 → 12,50 Não → Sim #FF0000"),
        std::string("3 alterações no período")}) {
    EXPECT_NE(text.find(said), std::string::npos) << said << "\n" << text;
  }
}

TEST_F(HistoryReportTest, AnEmptyPeriodSaysSo) {
  RealServer server;
  server.RecordHistory({InsertedAt("2026-03-10T12:00:00Z")});
  const frm::ReportTable table =
      Cli_ped06901::BuildHistoryReport({Date(2026, 3, 11), Date(2026, 3, 20)});
  EXPECT_TRUE(table.rows.empty());
  QTemporaryDir dir;
  const std::string pdf = dir.filePath("vazio.pdf").toStdString();
  frm::ExportReportPdf(table, pdf);
  const std::string text = test_support::PdfText(pdf);
  EXPECT_NE(text.find("Nenhuma alteração no período."), std::string::npos) << text;
  EXPECT_NE(text.find("0 alterações no período"), std::string::npos) << text;
  EXPECT_EQ(text.find("Nenhum registro."), std::string::npos);
}

TEST_F(HistoryReportTest, AServerThatCannotOrWillNotAnswerGivesAClearError) {
  auto failure = [](const frm::ReportPeriod& period) {
    try {
      Cli_ped06901::BuildHistoryReport(period);
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return std::string("nenhuma falha");
  };
  const frm::ReportPeriod period = frm::DefaultReportPeriod();
  {
    RealServer server;
    server.AddUser("ana", "escrita", "senha-da-ana");  // and the client has no login
    const std::string refused = failure(period);
    EXPECT_EQ(refused.rfind("Não foi possível ler o histórico de alterações no servidor de "
                            "aplicação: ",
                            0),
              0u)
        << refused;
  }
  {
    // A time that is not one (a damaged database) is refused, not shown as some other time.
    RealServer server;
    server.RecordHistory({InsertedAt("2999-12-31T24:00:00Z")});
    EXPECT_NE(failure(period).find("data inválida: \"2999-12-31T24:00:00Z\""), std::string::npos)
        << failure(period);
  }
  orv::SetWebServer("127.0.0.1", test_support::ClosedPort());
  const std::string down = failure(period);
  EXPECT_EQ(down.rfind("Não foi possível ler o histórico de alterações", 0), 0u) << down;
  EXPECT_NE(down.find("conexão recusada"), std::string::npos) << down;
  // A period ending before it starts is refused before any server is asked.
  EXPECT_NE(failure({Date(2026, 3, 11), Date(2026, 3, 10)}).find("não pode ser anterior"),
            std::string::npos);
}

}  // namespace
