/*
 * Exercises the report layer through its public functions and the generic report screen: how a
 * ReportTable is split into pages, PDF export, the per-code registry of report builders, the date
 * period some reports take, and the preview form. Every Reports test starts and ends with nothing
 * registered for TST001 and shuts the application down afterwards, so no form or registration
 * outlives its test. Save dialogs are answered ahead of time through the scripted dialogs, which
 * also record every prompt shown. Tests can therefore check both the file written and what the
 * user was told, with all files kept in a temporary directory.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "frm/dadosgerrel.h"
#include "frm/report_preview.h"
#include "frm/report_registry.h"
#include "frm/report_table.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/date_edit.h"
#include "ui/db_grid.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/scripted_dialogs.h"
#include "ui/speed_button.h"

namespace {

// Builds a two-column table of `rows` rows, row i holding "i" and "i+1": Faixas(2) gives {"0","1"}
// and {"1","2"}. Tests size it against ReportRowsPerPage so page counts don't depend on layout
// constants.
frm::ReportTable Faixas(int rows) {
  frm::ReportTable table;
  table.title = "Rentabilidade";
  table.columns = {{"Inicial", 100}, {"Final", 100}};
  for (int i = 0; i < rows; ++i) table.rows.push_back({std::to_string(i), std::to_string(i + 1)});
  return table;
}

// The report screen as a module derives it: its two codes set in the constructor.
class TfrmRelTeste : public frm::TfrmDadosGerRel {
 public:
  // The screen looks up its reports by the lblCodRel caption, as the message in the empty-screen
  // test shows. The fixture registers and clears reports under that same code.
  explicit TfrmRelTeste(ui::TComponent* owner) : frm::TfrmDadosGerRel(owner) {
    lblCodTela->SetCaption("TST00101");
    lblCodRel->SetCaption("TST001");
  }
};

class Reports : public testing::Test {
 protected:
  // The registry is global, so clearing in SetUp as well keeps entries left by an earlier failure
  // from leaking into this test.
  void SetUp() override { frm::UnregisterReports("TST001"); }
  void TearDown() override {
    frm::UnregisterReports("TST001");
    // Shut down only after unregistering, so forms made with CreateForm in the test are torn down
    // too.
    ui::Application().Shutdown();
  }
  std::string TempPath(const char* name) { return dir.filePath(name).toStdString(); }

  QTemporaryDir dir;
  // Holds the answers queued with AnswerSaveFile and the record of prompts read through Shown().
  ui::ScopedDialogs dialogs;
};

// Checks both the PDF header and a size above 500 bytes, so a file that was created but left empty
// or cut short does not pass.
bool IsPdf(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-" && file.size() > 500;
}

TEST_F(Reports, PagesSplitTheRowsAndAnEmptyTableStillHasAPage) {
  const int perPage = frm::ReportRowsPerPage();
  // An empty table still gives one page, exactly perPage rows fill one page, and one more row
  // spills onto a second.
  EXPECT_EQ(frm::ReportPageCount(Faixas(0)), 1);
  EXPECT_EQ(frm::ReportPageCount(Faixas(perPage)), 1);
  EXPECT_EQ(frm::ReportPageCount(Faixas(perPage + 1)), 2);
  // One bitmap per page, so its count matches ReportPageCount.
  const auto pages = frm::RenderReportPreview(Faixas(perPage + 1));
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_GT(pages[0].Width(), 0);
}

TEST_F(Reports, PdfIsWrittenAndAnUnwritablePathRaises) {
  const std::string path = TempPath("faixas.pdf");
  frm::ExportReportPdf(Faixas(80), path);
  EXPECT_TRUE(IsPdf(path));
  // The folders of this path don't exist, and the failure must come back as an rtl::Exception.
  EXPECT_THROW(frm::ExportReportPdf(Faixas(1), TempPath("nao/existe/x.pdf")), rtl::Exception);
}

TEST_F(Reports, RegistryKeepsOrderReplacesByNameAndRefusesIncompleteEntries) {
  frm::RegisterReport("TST001", "Geral", [] { return Faixas(1); });
  frm::RegisterReport("TST001", "Resumo", [] { return Faixas(2); });
  // Registering "Geral" again replaces its builder in place: the list stays Geral, Resumo, and
  // Geral now builds 3 rows.
  frm::RegisterReport("TST001", "Geral", [] { return Faixas(3); });
  const auto reports = frm::ReportsFor("TST001");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].name, "Geral");
  // Builders are called with an argument; a plain builder gets a default-constructed one here.
  EXPECT_EQ(reports[0].build({}).rows.size(), 3u);
  // An empty code and a null builder are both refused at registration.
  EXPECT_THROW(frm::RegisterReport("", "x", [] { return Faixas(0); }), rtl::Exception);
  EXPECT_THROW(frm::RegisterReport("TST001", "x", nullptr), rtl::Exception);
  // An unknown code gives an empty list, not an error.
  EXPECT_TRUE(frm::ReportsFor("OUTRO").empty());
}

TEST_F(Reports, ReportScreenWithoutReportsSaysSoAndOffersNothing) {
  auto* screen = ui::Application().CreateForm<TfrmRelTeste>();
  EXPECT_TRUE(screen->Reports().empty());
  EXPECT_EQ(screen->lblRelatorios->Caption(), "Nenhum relatório cadastrado para o código TST001.");
  EXPECT_FALSE(screen->sbtVisualizar->Enabled());
  EXPECT_FALSE(screen->sbtExportar->Enabled());
  // Exportar returns the path written, or an empty string when nothing was written; with no
  // reports nothing is even asked.
  EXPECT_EQ(screen->Exportar(), "");
  EXPECT_TRUE(dialogs->Shown().empty());
}

TEST_F(Reports, ReportScreenExportsTheChosenReport) {
  frm::RegisterReport("TST001", "Geral", [] { return Faixas(3); });
  frm::RegisterReport("TST001", "Falha",
                      []() -> frm::ReportTable { throw rtl::Exception("Servidor indisponível."); });
  auto* screen = ui::Application().CreateForm<TfrmRelTeste>();
  ASSERT_EQ(screen->Reports().size(), 2u);
  EXPECT_TRUE(screen->sbtExportar->Enabled());
  // The first report is chosen by default.
  EXPECT_EQ(screen->Chosen(), 0);

  // A name typed without the extension gets ".pdf"; the next save offers the same folder.
  dialogs->AnswerSaveFile(TempPath("geral"));
  // Traced: the answer "<dir>/geral" becomes "<dir>/geral.pdf", and that path is returned and
  // written.
  EXPECT_EQ(screen->Exportar(), TempPath("geral.pdf"));
  EXPECT_TRUE(IsPdf(TempPath("geral.pdf")));
  ASSERT_EQ(dialogs->Shown().front().kind, ui::PromptKind::SaveFile);
  frm::ReportTable geral;
  geral.code = "TST001";
  // With no title the suggested name is just the code: "<dir>/TST001.pdf".
  EXPECT_EQ(frm::SuggestedPdfPath(geral), TempPath("TST001.pdf"));
  geral.title = "Histórico de alterações";  // two reports of one code get two names
  EXPECT_EQ(frm::SuggestedPdfPath(geral), TempPath("TST001 Histórico de alterações.pdf"));

  dialogs->AnswerSaveFile(std::nullopt);
  // A nullopt answer is a cancelled dialog: nothing is written and the result is empty.
  EXPECT_EQ(screen->Exportar(), "") << "cancelled";

  screen->Choose(1);
  // The builder's exception comes out of Exportar to the caller.
  EXPECT_THROW(screen->Exportar(), rtl::Exception);
  EXPECT_FALSE(screen->panPeriodo->Visible()) << "no report of the code takes a period";
}

std::chrono::year_month_day Date(int y, unsigned m, unsigned d) {
  return std::chrono::year_month_day(std::chrono::year(y), std::chrono::month(m),
                                     std::chrono::day(d));
}

TEST_F(Reports, TheDatesOfThePeriodAreForTheReportThatTakesOneAndRefuseAnEndBeforeTheStart) {
  std::vector<frm::ReportPeriod> built;
  frm::RegisterReport("TST001", "Geral", [] { return Faixas(1); });
  // Records each period the builder receives, so later checks can count builds and compare exact
  // dates.
  frm::RegisterPeriodReport("TST001", "Histórico", [&](const frm::ReportPeriod& period) {
    built.push_back(period);
    return Faixas(1);
  });
  auto* screen = ui::Application().CreateForm<TfrmRelTeste>();
  // The screen must be shown and events processed before visibility and focus checks mean
  // anything.
  screen->Show();
  ui::Application().ProcessMessages();
  EXPECT_TRUE(screen->panPeriodo->Visible());
  EXPECT_EQ(screen->Period(), frm::DefaultReportPeriod());
  EXPECT_FALSE(screen->dteDe->Enabled()) << "the first report takes no period";
  EXPECT_FALSE(screen->dteAte->Enabled());

  // From the list, the keyboard goes to "De" and "Até"; a date is typed as dd/mm/aaaa.
  QTest::keyClick(screen->dbgRelatorios->Widget(), Qt::Key_Down);
  // Down in the list moves the choice to the period report, which enables the date fields.
  EXPECT_EQ(screen->Chosen(), 1);
  EXPECT_TRUE(screen->dteDe->Enabled());
  QTest::keyClick(screen->dbgRelatorios->Widget(), Qt::Key_Tab);
  EXPECT_TRUE(screen->dteDe->Focused());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(screen->dteAte->Focused()) << "one Tab a field, whatever part of it is chosen";
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  EXPECT_TRUE(screen->dteDe->Focused());
  // Backtab from "De" returns to the list, so the next Tab enters "De" afresh.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // into "De", at its day
  QTest::keyClicks(QApplication::focusWidget(), "01/03/2026");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_TRUE(screen->dteAte->Focused());
  screen->dteAte->SetText(
      frm::ReportDateText(Date(2026, 11, 14)));  // a month of 30 days does not hold back a 31
  // Ctrl+A selects the whole field so the typed date replaces it.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), "31/03/2026");
  dialogs->AnswerSaveFile(TempPath("historico"));
  EXPECT_EQ(screen->Exportar(), TempPath("historico.pdf"));
  ASSERT_EQ(built.size(), 1u);
  // The builder receives exactly the dates typed.
  EXPECT_EQ(built[0], (frm::ReportPeriod{Date(2026, 3, 1), Date(2026, 3, 31)}));

  // A date that is no day, then "Até" before "De": said, and nothing built or asked.
  dialogs->ClearShown();
  screen->dteDe->SetFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  // Typed without slashes; the message below shows the field inserting them, and February has no
  // 31st, so the date is refused.
  QTest::keyClicks(QApplication::focusWidget(), "31022026");
  EXPECT_EQ(screen->Exportar(), "");
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_EQ(dialogs->Shown()[0].text, "Data inválida em De: \"31/02/2026\" (use dd/mm/aaaa).");
  // Focus goes back to the field that was refused.
  EXPECT_TRUE(screen->dteDe->Focused());

  dialogs->ClearShown();
  // Sets an end before the start; Exportar refuses before building or asking for a file, so the
  // build count stays 1 and only the error prompt is shown.
  screen->SetPeriod({Date(2026, 3, 31), Date(2026, 3, 30)});
  EXPECT_EQ(screen->Exportar(), "");
  EXPECT_EQ(built.size(), 1u);
  ASSERT_EQ(dialogs->Shown().size(), 1u);
  EXPECT_EQ(dialogs->Shown()[0].kind, ui::PromptKind::Error);
  EXPECT_EQ(dialogs->Shown()[0].text,
            "A data final (Até, 30/03/2026) não pode ser anterior à data inicial (De, "
            "31/03/2026).");

  // The report without a period is built whatever the dates say.
  screen->Choose(0);
  EXPECT_FALSE(screen->dteAte->Enabled());
  dialogs->AnswerSaveFile(TempPath("geral"));
  // The dates still hold Até before De, yet the report without a period is exported.
  EXPECT_EQ(screen->Exportar(), TempPath("geral.pdf"));

  // Enter in a date, or in the list, previews the chosen report.
  screen->Choose(1);
  screen->SetPeriod({Date(2026, 3, 1), Date(2026, 3, 31)});
  for (QWidget* target : {screen->dteAte->Widget(), screen->dbgRelatorios->Widget()}) {
    bool previewed = false;
    // Return opens the preview modally; this zero-delay timer runs inside that modal loop, notes
    // the preview and closes it so keyClick can return.
    QTimer::singleShot(0, [&] {
      QWidget* preview = QApplication::activeModalWidget();
      previewed = preview != nullptr;
      if (preview) preview->close();
    });
    QTest::keyClick(target, Qt::Key_Return);
    EXPECT_TRUE(previewed) << target->metaObject()->className();
  }
  // One export plus two previews make 3 builds; the refused attempts built nothing.
  EXPECT_EQ(built.size(), 3u);
}

TEST(ReportPeriod, DatesAreReadOnlyAsRealDaysWrittenDdMmAaaa) {
  // 2028 is a leap year, so 29/02 is a real day there but refused for 2026 below.
  EXPECT_EQ(frm::ParseReportDate("29/02/2028"), Date(2028, 2, 29));
  EXPECT_EQ(frm::ReportDateText(Date(2026, 3, 1)), "01/03/2026");
  // Refused: impossible days, one-digit parts, other separators or order, a two-digit year, empty
  // text and a trailing space.
  for (const char* refused : {"29/02/2026", "31/04/2026", "1/3/2026", "01-03-2026", "2026-03-01",
                              "01/13/2026", "00/01/2026", "01/03/26", "", "01/03/2026 "}) {
    EXPECT_FALSE(frm::ParseReportDate(refused)) << refused;
  }
  const frm::ReportPeriod period = frm::DefaultReportPeriod();
  EXPECT_EQ(period.to, frm::LocalToday());
  // From is today minus 29 days, so the period spans 30 days counting both ends.
  EXPECT_EQ(std::chrono::sys_days(period.to) - std::chrono::sys_days(period.from),
            std::chrono::days(29))
      << "30 days, today included";
}

TEST_F(Reports, PreviewPagesThroughZoomsSavesAndClosesWithEscape) {
  auto* preview = ui::Application().CreateForm<frm::TfrmVisualizar>(
      nullptr, Faixas(frm::ReportRowsPerPage() * 2 + 1));
  preview->Show();
  ui::Application().ProcessMessages();
  EXPECT_EQ(preview->PageCount(), 3);
  // On the first page Anterior is off; after two Próxima clicks the last page turns Próxima off.
  EXPECT_FALSE(preview->sbtAnterior->Enabled());
  preview->sbtProxima->Click();
  preview->sbtProxima->Click();
  EXPECT_EQ(preview->PageIndex(), 2);
  EXPECT_FALSE(preview->sbtProxima->Enabled());
  // The caption counts pages from 1 while PageIndex counts from 0.
  EXPECT_EQ(preview->lblPagina->Caption(), "Página 3 de 3");

  // Fitting the page shows all of it, so it is smaller than fitting its width; the zoom
  // buttons step from there.
  preview->sbtAjustarLargura->Click();
  const double width = preview->Zoom();
  preview->sbtAjustarPagina->Click();
  const double page = preview->Zoom();
  EXPECT_LT(page, width);
  preview->sbtAmpliar->Click();
  EXPECT_GT(preview->Zoom(), page);
  preview->sbtReduzir->Click();
  preview->sbtReduzir->Click();
  // One Ampliar then two Reduzir ends below the fit-page zoom, so each button steps from the
  // current zoom rather than from a fixed level.
  EXPECT_LT(preview->Zoom(), page);
  // The caption is the zoom as a rounded percentage, e.g. 0.754 shows "75%".
  EXPECT_EQ(preview->lblZoom->Caption(), std::to_string(qRound(preview->Zoom() * 100)) + "%");

  const std::string path = TempPath("previa.pdf");
  dialogs->AnswerSaveFile(path);
  EXPECT_EQ(preview->SalvarPdf(), path);
  EXPECT_TRUE(IsPdf(path));

  bool closed = false;
  preview->OnClose = [&](ui::TComponent*, ui::TCloseAction&) { closed = true; };
  // Escape on the window closes the form, which fires OnClose.
  QTest::keyClick(preview->Widget()->window(), Qt::Key_Escape);
  EXPECT_TRUE(closed);
}

// The optional parts: a picture on top of the first page, cells a painter draws, sections
// after the rows that go on to a new page, the subtitle and the footer on every page.
TEST_F(Reports, PictureCellsAndSectionsTakeTheirPlaceOnThePages) {
  // Five rows short of a page would fit on one page alone, so a second page can only come from the
  // picture and the section pushing content over.
  frm::ReportTable table = Faixas(frm::ReportRowsPerPage() - 5);
  table.subtitle = "Dados de ontem";
  table.footer = "40 faixas";
  table.picture = {200, [](ui::TCanvas& canvas, const ui::TRect& rect) {
                     canvas.Brush().SetColor(ui::clBlue);
                     canvas.FillRect(rect);
                   }};
  // Only the second column is drawn by the painter; it also gets the row and column indexes,
  // unused here.
  table.paintedColumns = {false, true};
  table.painter = [](ui::TCanvas& canvas, const ui::TRect& rect, size_t, size_t) {
    canvas.Brush().SetColor(ui::clLime);
    canvas.FillRect(rect);
  };
  table.sections = {{"Resumo", std::vector<std::string>(30, "uma linha")}};
  const auto pages = frm::RenderReportPreview(table);
  ASSERT_EQ(pages.size(), 2u) << "the picture pushes the last rows and the section over";
  // Samples every second pixel each way; the filled areas are large enough that the stride still
  // hits them.
  auto has = [](const ui::TBitmap& page, ui::TColor colour) {
    for (int y = 0; y < page.Height(); y += 2) {
      for (int x = 0; x < page.Width(); x += 2) {
        if (page.Pixel(x, y) == colour) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has(pages[0], ui::clBlue));
  EXPECT_FALSE(has(pages[1], ui::clBlue)) << "the picture is on the first page only";
  EXPECT_TRUE(has(pages[0], ui::clLime));
  // Lime on page two shows that rows, not just the section, moved there.
  EXPECT_TRUE(has(pages[1], ui::clLime)) << "the last rows";

  const std::string path = TempPath("partes.pdf");
  frm::ExportReportPdf(table, path);
  EXPECT_TRUE(IsPdf(path));
}

}  // namespace
