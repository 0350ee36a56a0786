// The grid's editing commands (pick colour, toggle flag), the keys that run them, the in-place
// editing rule, the enabling of listing and print by the editing state, printing and activation.

#include "Cli_ped06900.h"
#include "Cli_ped06901.h"
#include "db/datasource.h"
#include "ui/keys.h"
#include "ui/menus.h"
#include "ui/speed_button.h"

namespace Cli_ped06900 {
namespace {

// Whether the grid's selected column shows exactly that field.
bool SelectedFieldIs(const ui::TDBGrid& grid, const db::TField* field) {
  return grid.SelectedField() == field;
}

bool Editing(db::DataSetState state) {
  return state == db::DataSetState::Edit || state == db::DataSetState::Insert;
}

}  // namespace

void TfrmRentab::Anterior1Click(ui::TComponent* Sender) {
  frm::TfrmPadraoGrid::Anterior1Click(Sender);
  Invalidate();
  Repaint();
}

// Pick colour on the colour column, toggle flag on the flag column; neither posts.
void TfrmRentab::dbgPadraoDblClick(ui::TComponent*) {
  if (SelectedFieldIs(*dbgPadrao, cdsRentabVRCORRENT) && cldCor->Execute()) {
    if (dtsPadrao->State() == db::DataSetState::Browse) cdsRentab->Edit();
    cdsRentabVRCORRENT->SetAsFloat(cldCor->Color());
  }
  if (SelectedFieldIs(*dbgPadrao, cdsRentabIDBLOQUEIAPED) && cdsRentab->Active() &&
      cdsRentab->RecordCount() > 0 && dtsPadrao->State() != db::DataSetState::Insert) {
    cdsRentab->Edit();
    cdsRentabIDBLOQUEIAPED->SetAsString(cdsRentabIDBLOQUEIAPED->AsString() == "S" ? "N" : "S");
  }
}

// Typing is allowed in the two percentage columns only.
void TfrmRentab::dbgPadraoColEnter(ui::TComponent*) {
  ui::TDBGridOptions options = dbgPadrao->Options();
  if (SelectedFieldIs(*dbgPadrao, cdsRentabVRPERCINIRENT) ||
      SelectedFieldIs(*dbgPadrao, cdsRentabVRPERCFIMRENT)) {
    options.Include(ui::TDBGridOption::dgEditing);
  } else {
    options.Exclude(ui::TDBGridOption::dgEditing);
  }
  dbgPadrao->SetOptions(options);
}

void TfrmRentab::cdsRentabAfterCancel(db::TDataSet&) {
  dtsPadraoStateChange(dtsPadrao);
}

void TfrmRentab::dbgPadraoKeyDown(ui::TComponent* Sender, uint16_t& Key, ui::TShiftState Shift) {
  frm::TfrmPadraoGrid::dbgPadraoKeyDown(Sender, Key, Shift);
  if (SelectedFieldIs(*dbgPadrao, cdsRentabVRCORRENT) && Key == ui::VK_F9)
    dbgPadraoDblClick(dbgPadrao);
  if (SelectedFieldIs(*dbgPadrao, cdsRentabIDBLOQUEIAPED) && Key == ui::VK_SPACE) {
    dbgPadraoDblClick(dbgPadrao);
  }
}

// Listing and print are offered only while no range is being edited or inserted.
void TfrmRentab::dtsPadraoStateChange(db::TDataSource* Sender) {
  frm::TfrmPadraoGrid::dtsPadraoStateChange(Sender);
  mnuListagem->SetEnabled(!Editing(dtsPadrao->State()));
  sbtImprimir->SetEnabled(mnuListagem->Enabled());
}

void TfrmRentab::sbtImprimirClick(ui::TComponent*) {
  Cli_ped06901::CriaRelRentab();
}

void TfrmRentab::dbgPadraoCellClick(ui::TColumn*) {
  dbgPadraoColEnter(dbgPadrao);
}

}  // namespace Cli_ped06900
