/*
 * Opens the profitability report screen modally; an instance is created only while boIdCriado is
 * false, and the close handler clears it so the next call creates a fresh one.
 */
#include "Cli_ped06901.h"

#include "ui/application.h"
#include "ui/label.h"
#include "ui/screen_cursor.h"

namespace Cli_ped06901 {

TfrmRelRentab* frmRelRentab = nullptr;
// Belongs to this namespace, apart from the range screen's flag of the same name.
bool boIdCriado = false;

TfrmRelRentab::TfrmRelRentab(ui::TComponent* owner) : frm::TfrmDadosGerRel(owner) {
  SetCaption("Rentabilidade");
  lblCodTela->SetCaption("PED06901");
  lblCodTela->SetWidth(52);
  lblCodRel->SetCaption("PED069");
  lblCodRel->SetWidth(40);
}

void TfrmRelRentab::FormClose(ui::TComponent* Sender, ui::TCloseAction& Action) {
  frm::TfrmDadosGerRel::FormClose(Sender, Action);
  boIdCriado = false;
}

void CriaRelRentab() {
  const ui::TScreenCursor hourGlass(ui::crHourGlass);
  if (!boIdCriado) {
    frmRelRentab = ui::Application().CreateForm<TfrmRelRentab>(&ui::Application());
    boIdCriado = true;
  }
  // Modal, unlike the range screen's non-modal Show.
  frmRelRentab->ShowModal();
}

}  // namespace Cli_ped06901
