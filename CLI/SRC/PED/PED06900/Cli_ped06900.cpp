// The module state, the entry IniProc, and the range screen's connection, loading and close.

#include "Cli_ped06900.h"

#include "Cli_ped06900_remote.h"
#include "orv/showavi.h"
#include "orv/valmora.h"
#include "ui/application.h"
#include "ui/screen_cursor.h"

namespace Cli_ped06900 {

TfrmRentab* frmRentab = nullptr;
bool boIdCriado = false;

namespace {

// Opens the screen: creates it while none is open, then brings it back to normal size and
// shows it, not modally, under the hourglass cursor (gone again however the opening ends).
void CriaRentab() {
  const ui::TScreenCursor hourGlass(ui::crHourGlass);
  if (!boIdCriado) {
    frmRentab = ui::Application().CreateForm<TfrmRentab>(&ui::Application());
    boIdCriado = true;
  }
  frmRentab->SetWindowState(ui::TWindowState::wsNormal);
  frmRentab->Show();
}

}  // namespace

void TfrmRentab::netRentabBeforeConnect(net::TNetConnection&) {
  orv::PrepareConnection(*netRentab);
}

void TfrmRentab::netRentabAfterConnect(net::TNetConnection&) {
  orv::SetWebServerInUse({netRentab->Host(), netRentab->Port()});
}

void TfrmRentab::FormCreate(ui::TComponent* Sender) {
  frm::TfrmPadraoGrid::FormCreate(Sender);
  netRentab->SetConnected(true);
  RemoteRead(
      orv::aviLendo, [this] { return CallServer(ped06900::kGetRentab); }, *cdsRentab,
      [this] { cdsRentab->CreateDataSet(); });
}

void TfrmRentab::FormClose(ui::TComponent* Sender, ui::TCloseAction& Action) {
  frm::TfrmPadraoGrid::FormClose(Sender, Action);
  boIdCriado = false;
  netRentab->SetConnected(false);
}

void TfrmRentab::sbtVerificarClick(ui::TComponent*) {
  RemoteRead(
      orv::aviLendo, [this] { return CallServer(ped06900::kGetRentab); }, *cdsRentab);
}

rtl::Variant TfrmRentab::CallServer(const std::string& method, const rtl::VariantArray& args) {
  return netRentab->AppServer().Call(method, args);
}

}  // namespace Cli_ped06900

void IniProc(const rtl::Variant&) {
  Cli_ped06900::CriaRentab();
}
