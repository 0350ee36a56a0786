// The grid's editing commands (pick colour, toggle flag), the keys that run them, the in-place
// editing rule, the enabling of listing and print by the editing state, the search in a range
// column, printing and activation.

#include <optional>

#include "Cli_ped06900.h"
#include "Cli_ped06901.h"
#include "db/datasource.h"
#include "rtl/convert.h"
#include "ui/keys.h"
#include "ui/menus.h"
#include "ui/speed_button.h"

namespace Cli_ped06900 {

bool SelectedFieldIs(const ui::TDBGrid& grid, const db::TField* field) {
  return grid.SelectedField() == field;
}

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

// Typing is allowed in the two percentage columns only; the search follows the column too.
void TfrmRentab::dbgPadraoColEnter(ui::TComponent*) {
  ui::TDBGridOptions options = dbgPadrao->Options();
  if (SelectedFieldIs(*dbgPadrao, cdsRentabVRPERCINIRENT) ||
      SelectedFieldIs(*dbgPadrao, cdsRentabVRPERCFIMRENT)) {
    options.Include(ui::TDBGridOption::dgEditing);
  } else {
    options.Exclude(ui::TDBGridOption::dgEditing);
  }
  dbgPadrao->SetOptions(options);
  UpdateCommands();
}

// Besides the text of the cell, a value typed in a percentage column finds the range that holds
// it: 150 finds the range from 100,01 to 200.
bool TfrmRentab::SearchMatches(const db::TField& field, const std::string& typed) {
  if (frm::TfrmPadraoGrid::SearchMatches(field, typed)) return true;
  if (&field != cdsRentabVRPERCINIRENT && &field != cdsRentabVRPERCFIMRENT) return false;
  const std::optional<double> value = rtl::TryStrToFloat(typed);
  return value && !cdsRentabVRPERCINIRENT->IsNull() && !cdsRentabVRPERCFIMRENT->IsNull() &&
         cdsRentabVRPERCINIRENT->AsFloat() <= *value && *value <= cdsRentabVRPERCFIMRENT->AsFloat();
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
  mnuListagem->SetEnabled(!db::IsEditing(dtsPadrao->State()));
  sbtImprimir->SetEnabled(mnuListagem->Enabled());
}

void TfrmRentab::sbtImprimirClick(ui::TComponent*) {
  Cli_ped06901::CriaRelRentab();
}

void TfrmRentab::dbgPadraoCellClick(ui::TColumn*) {
  dbgPadraoColEnter(dbgPadrao);
}

}  // namespace Cli_ped06900
