/*
 * Lists the reports registered for the code in lblCodRel and lets the user preview, print or
 * export the chosen one as PDF. FormCreate reads that code and copies ReportsFor's result into
 * reports_. It then appends one row per report, in the same order, to an in-memory data set, so
 * the grid's record number minus one indexes reports_. The period row is shown when any listed
 * report takes a period, and enabled only while the chosen one does, following the data source's
 * OnDataChange. Each action goes through Build, which checks the period first, then runs the
 * builder and fills in the code when the table has none.
 */
#include "frm/dadosgerrel.h"

#include <algorithm>

#include "db/dataset.h"
#include "db/datasource.h"
#include "db/field.h"
#include "frm/report_preview.h"
#include "ui/application.h"
#include "ui/date_edit.h"
#include "ui/db_grid.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/printers.h"
#include "ui/screen_cursor.h"
#include "ui/speed_button.h"

namespace frm {
namespace {

// Creates a component owned by `owner`, whose lifetime then follows the owner, and names it; the
// caller still sets its parent and place.
template <class T>
T* Make(ui::TComponent* owner, const char* name) {
  auto* component = new T(owner);
  component->SetName(name);
  return component;
}

// A button of the bottom panel, 5 from its top and 26 high, at the given left and width.
ui::TSpeedButton* Button(ui::TComponent* owner, ui::TWinControl* parent, const char* name,
                         const char* caption, int left, int width) {
  auto* button = Make<ui::TSpeedButton>(owner, name);
  button->SetParent(parent);
  button->SetCaption(caption);
  button->SetBounds(left, 5, width, 26);
  return button;
}

// A control of the period's row: its label's or field's place on the row.
template <class T>
T* OnRow(ui::TComponent* owner, ui::TWinControl* row, const char* name, int left, int width) {
  auto* control = Make<T>(owner, name);
  control->SetParent(row);
  control->SetBounds(left, 5, width, 24);
  return control;
}

// A label of the period's row, showing `caption`.
ui::TLabel* RowLabel(ui::TComponent* owner, ui::TWinControl* row, const char* name,
                     const char* caption, int left, int width) {
  auto* label = OnRow<ui::TLabel>(owner, row, name, left, width);
  label->SetCaption(caption);
  return label;
}

}  // namespace

// The whole layout is built here in code. lblCodRel's caption is not set here, so it must hold the
// report code by the time OnCreate runs, because FormCreate reads it then.
TfrmDadosGerRel::TfrmDadosGerRel(ui::TComponent* owner)
    : ui::TForm(owner),
      cdsRelatorios_(std::make_unique<db::TClientDataSet>()),
      dtsRelatorios_(std::make_unique<db::TDataSource>(cdsRelatorios_.get())) {
  SetName("frmDadosGerRel");
  SetCaption("Relatórios");
  SetBounds(200, 120, 480, 320);

  // The top strip: the report code at the left and the screen's code at the right.
  panMenu = Make<ui::TPanel>(this, "panMenu");
  panMenu->SetParent(this);
  panMenu->SetAlign(ui::TAlign::alTop);
  panMenu->SetHeight(29);
  lblCodRel = Make<ui::TLabel>(this, "lblCodRel");
  lblCodRel->SetParent(panMenu);
  lblCodRel->SetBounds(8, 8, 80, 14);
  lblCodTela = Make<ui::TLabel>(this, "lblCodTela");
  lblCodTela->SetParent(panMenu);
  lblCodTela->SetBounds(396, 8, 76, 14);

  panBotoes = Make<ui::TPanel>(this, "panBotoes");
  panBotoes->SetParent(this);
  panBotoes->SetAlign(ui::TAlign::alBottom);
  panBotoes->SetHeight(36);
  sbtVisualizar = Button(this, panBotoes, "sbtVisualizar", "Visualizar", 8, 90);
  sbtImprimir = Button(this, panBotoes, "sbtImprimir", "Imprimir...", 102, 90);
  sbtExportar = Button(this, panBotoes, "sbtExportar", "Exportar PDF...", 196, 110);
  sbtFechar = Button(this, panBotoes, "sbtFechar", "Fechar", 390, 80);

  lblRelatorios = Make<ui::TLabel>(this, "lblRelatorios");
  lblRelatorios->SetParent(this);
  lblRelatorios->SetAlign(ui::TAlign::alTop);
  lblRelatorios->SetHeight(22);

  // The data set has a single string field of 120 characters, the report's name, which the grid
  // shows as its only column.
  cdsRelatorios_->AddStringField("NOME", 120).SetDisplayLabel("Relatório");
  dbgRelatorios = Make<ui::TDBGrid>(this, "dbgRelatorios");
  dbgRelatorios->SetParent(this);
  dbgRelatorios->SetAlign(ui::TAlign::alClient);
  dbgRelatorios->SetDataSource(dtsRelatorios_.get());
  dbgRelatorios->SetReadOnly(true);
  // The chosen report shows as chosen whether or not the list has the focus.
  ui::TDBGridOptions options = dbgRelatorios->Options();
  options.Include(ui::TDBGridOption::dgRowSelect);
  options.Include(ui::TDBGridOption::dgAlwaysShowSelection);
  options.Exclude(ui::TDBGridOption::dgEditing);
  options.Exclude(ui::TDBGridOption::dgTabs);  // Tab leaves the list, for the period's dates
  dbgRelatorios->SetOptions(options);
  ui::TColumn* column = dbgRelatorios->Columns().Add();
  column->SetFieldName("NOME");
  column->Title().SetCaption("Relatório");
  column->SetWidth(420);

  prdImprimir = Make<ui::TPrintDialog>(this, "prdImprimir");

  // Made after the list, so the keyboard reaches the dates after it; placed above the buttons.
  panPeriodo = Make<ui::TPanel>(this, "panPeriodo");
  panPeriodo->SetParent(this);
  panPeriodo->SetAlign(ui::TAlign::alBottom);
  panPeriodo->SetHeight(34);
  lblPeriodo = RowLabel(this, panPeriodo, "lblPeriodo", "Período:", 8, 56);
  lblDe = RowLabel(this, panPeriodo, "lblDe", "De", 72, 20);
  dteDe = OnRow<ui::TDateEdit>(this, panPeriodo, "dteDe", 96, 116);
  lblAte = RowLabel(this, panPeriodo, "lblAte", "Até", 228, 24);
  dteAte = OnRow<ui::TDateEdit>(this, panPeriodo, "dteAte", 256, 116);
  // The dates start on the default period and are set nowhere else, so what the user types stays
  // while they move between reports.
  SetPeriod(DefaultReportPeriod());

  OnCreate = [this](ui::TComponent* sender) { FormCreate(sender); };
  OnClose = [this](ui::TComponent* sender, ui::TCloseAction& action) { FormClose(sender, action); };
  OnShow = [this](ui::TComponent* sender) { FormShow(sender); };
  sbtVisualizar->OnClick = [this](ui::TComponent*) { Visualizar(); };
  sbtImprimir->OnClick = [this](ui::TComponent*) { Imprimir(); };
  sbtExportar->OnClick = [this](ui::TComponent*) { Exportar(); };
  sbtFechar->OnClick = [this](ui::TComponent*) { Close(); };
  dbgRelatorios->OnDblClick = [this](ui::TComponent*) { Visualizar(); };
  // Enter in the list or in a date previews the chosen report, as a double click does.
  dbgRelatorios->OnKeyDown = [this](ui::TComponent*, uint16_t& key, ui::TShiftState) {
    if (key != ui::VK_RETURN) return;
    // Consuming the key keeps the grid from acting on Enter itself.
    key = 0;
    Visualizar();
  };
  dteDe->OnEnter = [this](ui::TComponent*) { Visualizar(); };
  dteAte->OnEnter = [this](ui::TComponent*) { Visualizar(); };
  // Moving to another row in the list enables or disables the period's row for the newly chosen
  // report.
  dtsRelatorios_->OnDataChange = [this](db::TDataSource&, db::TField*) { UpdatePeriodFields(); };
}

TfrmDadosGerRel::~TfrmDadosGerRel() = default;

// ReportsFor is asked only here, at creation, so reports registered or unregistered later do not
// change this list. The buttons' enabling and the period row's visibility are fixed from here on.
void TfrmDadosGerRel::FormCreate(ui::TComponent*) {
  const std::string& code = lblCodRel->Caption();
  reports_ = ReportsFor(code);
  cdsRelatorios_->CreateDataSet();
  for (const RegisteredReport& report : reports_) {
    cdsRelatorios_->Append();
    cdsRelatorios_->FieldByName("NOME").SetAsString(report.name);
    cdsRelatorios_->Post();
  }
  cdsRelatorios_->MergeChangeLog();
  cdsRelatorios_->First();
  const bool any = !reports_.empty();
  // With no report, the three action buttons stay disabled and the label names the code that found
  // nothing.
  lblRelatorios->SetCaption(any ? "Relatórios disponíveis:"
                                : "Nenhum relatório cadastrado para o código " + code + ".");
  sbtVisualizar->SetEnabled(any);
  sbtImprimir->SetEnabled(any);
  sbtExportar->SetEnabled(any);
  // The row is hidden when no listed report takes a period. Otherwise it stays shown even while a
  // report without one is chosen; UpdatePeriodFields then only disables it.
  panPeriodo->SetVisible(std::any_of(reports_.begin(), reports_.end(),
                                     [](const RegisteredReport& r) { return r.takesPeriod; }));
  UpdatePeriodFields();
}

void TfrmDadosGerRel::FormShow(ui::TComponent*) {
  // Whoever opened the screen may have set the hourglass; an idle screen shows the arrow.
  ui::Screen().SetCursor(ui::crDefault);
  // Starts on the first report with the focus in the list, so Enter previews it at once.
  if (!reports_.empty()) {
    Choose(0);
    dbgRelatorios->SetFocus();
  }
}

void TfrmDadosGerRel::FormClose(ui::TComponent*, ui::TCloseAction& Action) {
  Action = ui::TCloseAction::caFree;
}

// Record numbers start at 1 and the rows follow reports_, so RecNo 3 gives index 2; -1 when the
// list is closed or empty.
int TfrmDadosGerRel::Chosen() const {
  if (!cdsRelatorios_->Active() || cdsRelatorios_->IsEmpty()) return -1;
  return cdsRelatorios_->RecNo() - 1;
}

// The inverse of Chosen: index 0 is record 1.
void TfrmDadosGerRel::Choose(int index) {
  cdsRelatorios_->SetRecNo(index + 1);
}

// Nothing unless both texts are exact dd/mm/aaaa dates. Whether "Até" comes before "De" is not
// checked here; CheckReportPeriod does that.
std::optional<ReportPeriod> TfrmDadosGerRel::Period() const {
  const auto from = ParseReportDate(dteDe->Text()), to = ParseReportDate(dteAte->Text());
  if (!from || !to) return std::nullopt;
  return ReportPeriod{*from, *to};
}

void TfrmDadosGerRel::SetPeriod(const ReportPeriod& period) {
  dteDe->SetText(ReportDateText(period.from));
  dteAte->SetText(ReportDateText(period.to));
}

// Enables the five period controls only for a chosen report that takes a period; with no choice
// (-1), or an index outside reports_, they are disabled.
void TfrmDadosGerRel::UpdatePeriodFields() {
  const int chosen = Chosen();
  const bool takesPeriod = chosen >= 0 && static_cast<size_t>(chosen) < reports_.size() &&
                           reports_[static_cast<size_t>(chosen)].takesPeriod;
  for (ui::TControl* control :
       std::initializer_list<ui::TControl*>{lblPeriodo, lblDe, dteDe, lblAte, dteAte}) {
    control->SetEnabled(takesPeriod);
  }
}

// Returns true at once when nothing is chosen or the chosen report takes no period. Otherwise each
// date must parse, "De" first; the first bad one is reported by name and gets the focus. A refusal
// from CheckReportPeriod, such as "Até" before "De", is then shown, and the focus goes to "Até".
bool TfrmDadosGerRel::PeriodAccepted() {
  const int chosen = Chosen();
  if (chosen < 0 || !reports_[static_cast<size_t>(chosen)].takesPeriod) return true;
  for (const auto& [field, name] :
       {std::pair<ui::TDateEdit*, const char*>{dteDe, "De"}, {dteAte, "Até"}}) {
    if (!ParseReportDate(field->Text())) {
      ui::ShowError(std::string("Data inválida em ") + name + ": \"" + field->Text() +
                    "\" (use dd/mm/aaaa).");
      field->SetFocus();
      return false;
    }
  }
  try {
    // Both dates parsed above, so Period() holds a value here.
    CheckReportPeriod(*Period());
    return true;
  } catch (const rtl::Exception& refused) {
    ui::ShowError(refused.Message());
    dteAte->SetFocus();
    return false;
  }
}

// Returns false without a choice or with a refused period, leaving `table` as it was.
bool TfrmDadosGerRel::Build(ReportTable& table) {
  const int chosen = Chosen();
  if (chosen < 0 || !PeriodAccepted()) return false;
  {
    const ui::TScreenCursor busy(ui::crHourGlass);  // a report may ask the server first
    // A report without a period still receives the fields' period, or a default ReportPeriod when
    // they do not parse, and ignores it. An exception from the builder is not caught here; it
    // leaves through the caller, and the hourglass is restored as the guard goes out of scope.
    table = reports_[static_cast<size_t>(chosen)].build(Period().value_or(ReportPeriod()));
  }
  // The code comes from lblCodRel only when the builder left it empty.
  if (table.code.empty()) table.code = lblCodRel->Caption();
  return true;
}

void TfrmDadosGerRel::Visualizar() {
  ReportTable table;
  if (Build(table)) ShowReportPreview(table);
}

// The printer is asked for before the report is built, so cancelling the dialog costs no build.
// Returns false with no choice, a refused period or a cancelled dialog.
bool TfrmDadosGerRel::Imprimir() {
  ReportTable table;
  if (Chosen() < 0 || !PeriodAccepted() || !prdImprimir->Execute() || !Build(table)) return false;
  PrintReport(table);
  return true;
}

// Returns the PDF's path, or empty when no report was built or the user cancelled the file name.
std::string TfrmDadosGerRel::Exportar() {
  ReportTable table;
  if (!Build(table)) return {};
  return SaveReportPdf(table);
}

}  // namespace frm
