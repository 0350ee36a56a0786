// A module that opens a standard grid screen over a few rows and the standard report screen,
// as a real module does: the host passes the screen code to IniProc. Used to check the host
// end to end and to take pictures of the standard screens.
#include "db/dataset.h"
#include "db/datasource.h"
#include "db/field.h"
#include "db/packet.h"
#include "frm/dadosgerrel.h"
#include "frm/frmpadrgrid.h"
#include "frm/report_registry.h"
#include "rtl/exceptions.h"
#include "rtl/package.h"
#include "ui/application.h"
#include "ui/db_grid.h"
#include "ui/label.h"

namespace {

// Grid screen over an in-memory client data set. The constructor defines the fields, binds the
// inherited data source, adds one grid column per shown field titled with its display label, and
// loads the three rows last.
class TfrmDemo : public frm::TfrmPadraoGrid {
 public:
  explicit TfrmDemo(ui::TComponent* owner) : frm::TfrmPadraoGrid(owner) {
    SetCaption("Demonstração");
    lblCodTela->SetCaption("DEM00100");
    cdsDemo.AddStringField("CODIGO", 10);
    cdsDemo.AddStringField("DESCRICAO", 30).SetDisplayLabel("Descrição");
    cdsDemo.AddFloatField("VALOR").SetDisplayLabel("Valor");
    dtsPadrao->SetDataSet(&cdsDemo);
    // CODIGO gets no column; it stays in the data but not in the grid.
    for (const char* name : {"DESCRICAO", "VALOR"}) {
      ui::TColumn* column = dbgPadrao->Columns().Add();
      column->SetFieldName(name);
      column->Title().SetCaption(cdsDemo.FieldByName(name).DisplayLabel());
      column->SetWidth(150);
    }
    // The text after the bar on the "Excl" line is the question asked before a delete.
    msgPadrao->Lines = {"Excl|Confirma exclusão?"};
    db::DataPacket packet;
    // The packet takes the data set's own field definitions, so each row's values line up as
    // CODIGO, DESCRICAO, VALOR.
    packet.fields = cdsDemo.FieldDefs();
    packet.rows = {{"0000000001", "Margem baixa", 2.5},
                   {"0000000002", "Margem média", 7.75},
                   {"0000000003", "Margem alta", 15.0}};
    cdsDemo.LoadPacket(std::move(packet));
  }
  db::TClientDataSet cdsDemo{"cdsDemo"};
};

// Report screen; lblCodRel names DEM001, the report registered in Initialize.
class TfrmRelDemo : public frm::TfrmDadosGerRel {
 public:
  explicit TfrmRelDemo(ui::TComponent* owner) : frm::TfrmDadosGerRel(owner) {
    SetCaption("Demonstração");
    lblCodTela->SetCaption("DEM00101");
    lblCodRel->SetCaption("DEM001");
  }
};

}  // namespace

// Declares the package to the host's loader with the packages it needs and its units, each list
// ending in nullptr.
RTL_DEFINE_PACKAGE_INFO("PKG_DEMO", "1.00.000", 1, 0, 0, 0, "pt-BR",
                        ({"_orv", "_rtl", "_frm", "_db", "_vcl", nullptr}),
                        ({"Pkg_demo", "Cli_demo", nullptr}))

RTL_PACKAGE_EXPORT void Initialize() {
  // Registers DEM001, the code the host's --report command is given. The builder returns the table
  // with its values already as display text, decimal comma included.
  frm::RegisterReport("DEM001", "Lista de margens", [] {
    frm::ReportTable table;
    table.title = "Demonstração";
    table.code = "DEM001";
    table.columns = {{"Descrição", 200}, {"Valor", 80}};
    table.rows = {{"Margem baixa", "2,5"}, {"Margem alta", "15"}};
    return table;
  });
}

// Removes the registration so the registry keeps no builder from this module after Finalize.
RTL_PACKAGE_EXPORT void Finalize() {
  frm::UnregisterReports("DEM001");
}

// A string code "DEMREL" opens the report screen modally; any other code, a non-string one
// included, opens the grid screen non-modally in the normal window state.
RTL_PACKAGE_EXPORT void IniProc(const rtl::Variant& code) {
  if (code.Type() == rtl::VarType::String && code.StringRef() == "DEMREL") {
    ui::Application().CreateForm<TfrmRelDemo>()->ShowModal();
    return;
  }
  auto* form = ui::Application().CreateForm<TfrmDemo>();
  form->SetWindowState(ui::TWindowState::wsNormal);
  form->Show();
}
