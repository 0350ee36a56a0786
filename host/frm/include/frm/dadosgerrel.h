#pragma once
// Unit Dadosgerrel: TfrmDadosGerRel, the standard report screen, shown modally.
//
// A derived screen sets the captions of lblCodTela (its screen code) and lblCodRel (its report
// code) in its constructor. At creation the screen lists the reports registered for the report
// code (report_registry.h); the user chooses one and previews it, prints it or exports it to PDF
// (report_preview.h), under the hourglass while the report is being built. Enter in the list
// or in a date previews it, as a double click on the list does.
// With none registered it says so and offers only Fechar. A report whose building fails shows
// the failure and leaves the screen open.
// When a report of the code takes a period, the screen shows the period's two dates, "De" and
// "Até" (the last 30 days by default), after the list in the tab order; they can be changed only
// while such a report is chosen, and its building gets them. "Até" before "De" is refused with
// a message (through the dialog seam) and nothing is built.

#include <optional>
#include <string>
#include <vector>

#include "frm/report_registry.h"
#include "ui/form.h"

namespace db {
class TClientDataSet;
class TDataSource;
class TStringField;
}  // namespace db

namespace ui {
class TDateEdit;
class TDBGrid;
class TLabel;
class TPanel;
class TPrintDialog;
class TSpeedButton;
}  // namespace ui

namespace frm {

class TfrmDadosGerRel : public ui::TForm {
 public:
  explicit TfrmDadosGerRel(ui::TComponent* owner);
  ~TfrmDadosGerRel() override;

  ui::TPanel* panMenu;
  ui::TLabel* lblCodTela;
  ui::TLabel* lblCodRel;
  ui::TLabel* lblRelatorios;  // "Relatórios disponíveis:" or that there are none
  ui::TDBGrid* dbgRelatorios;
  ui::TPanel* panBotoes;
  ui::TSpeedButton* sbtVisualizar;
  ui::TSpeedButton* sbtImprimir;
  ui::TSpeedButton* sbtExportar;
  ui::TSpeedButton* sbtFechar;
  ui::TPrintDialog* prdImprimir;
  ui::TPanel* panPeriodo;  // shown when a report of the code takes a period
  ui::TLabel* lblPeriodo;
  ui::TLabel* lblDe;
  ui::TDateEdit* dteDe;
  ui::TLabel* lblAte;
  ui::TDateEdit* dteAte;

  // Lists the reports of lblCodRel's code. Bound to OnCreate.
  virtual void FormCreate(ui::TComponent* Sender);
  // The screen has appeared: the cursor is the default one again and the first report is
  // chosen, in the focused list. Bound to OnShow.
  virtual void FormShow(ui::TComponent* Sender);
  // The screen is freed when closed (Action becomes caFree). Bound to OnClose.
  virtual void FormClose(ui::TComponent* Sender, ui::TCloseAction& Action);

  // The reports offered, in order, and the chosen one (-1 when there is none).
  const std::vector<RegisteredReport>& Reports() const { return reports_; }
  int Chosen() const;
  void Choose(int index);
  // The period the dates show (not checked), nothing while either is not a real day.
  std::optional<ReportPeriod> Period() const;
  void SetPeriod(const ReportPeriod& period);

  // Commands on the chosen report. Visualizar shows the modal preview; Imprimir asks for the
  // printer first; Exportar asks for the file name and returns the path written (empty when
  // cancelled). Without a chosen report they do nothing.
  void Visualizar();
  bool Imprimir();
  std::string Exportar();

 private:
  bool Build(ReportTable& table);
  // False, having told the user why, when the chosen report takes a period the dates refuse.
  bool PeriodAccepted();
  void UpdatePeriodFields();
  std::unique_ptr<db::TClientDataSet> cdsRelatorios_;
  std::unique_ptr<db::TDataSource> dtsRelatorios_;
  std::vector<RegisteredReport> reports_;
};

}  // namespace frm
