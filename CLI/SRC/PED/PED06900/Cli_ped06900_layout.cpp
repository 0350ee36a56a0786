// The layout of the range screen: its components, fields, grid columns, messages, pictures,
// dialog, connection, the form's settings and the binding of every event to its handler.

#include "Cli_ped06900.h"
#include "Cli_ped06900_pictures.h"
#include "db/datasource.h"
#include "ped06900/range_dataset.h"
#include "ui/db_navigator.h"
#include "ui/label.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/scroll_box.h"
#include "ui/speed_button.h"

namespace Cli_ped06900 {
namespace {

db::TStringField& StringField(db::TClientDataSet& dataSet, ped06900::RangeField field) {
  return dynamic_cast<db::TStringField&>(dataSet.Field(field));
}

db::TFloatField& FloatField(db::TClientDataSet& dataSet, ped06900::RangeField field) {
  return dynamic_cast<db::TFloatField&>(dataSet.Field(field));
}

ui::TImage* HiddenPicture(ui::TComponent* owner, ui::TWinControl* parent, const char* name,
                          const ui::TBitmap& picture, int left) {
  auto* image = new ui::TImage(owner);
  image->SetName(name);
  image->SetParent(parent);
  image->SetVisible(false);
  image->SetAutoSize(true);
  image->SetPicture(picture);
  image->SetLeft(left);
  image->SetTop(2);
  return image;
}

struct ColumnLayout {
  ped06900::RangeField field;
  const char* title;
  int width;
  bool readOnly;
  ui::TAlignment titleAlignment;
};

constexpr ColumnLayout kColumns[] = {
    {ped06900::kStart, "Porcentagem Inicial", 105, false, ui::TAlignment::taLeftJustify},
    {ped06900::kEnd, "Porcentagem Final", 103, false, ui::TAlignment::taLeftJustify},
    {ped06900::kFlag, "Bloqueia Pedido", 89, true, ui::TAlignment::taCenter},
    {ped06900::kColour, "Cor", 153, false, ui::TAlignment::taLeftJustify},
};

}  // namespace

TfrmRentab::TfrmRentab(ui::TComponent* owner)
    : frm::TfrmPadraoGrid(owner),
      connection_(std::make_unique<orv::TNetConnection>()),
      ranges_(std::make_unique<db::TClientDataSet>("cdsRentab")),
      sequence_(std::make_unique<db::TClientDataSet>("cdsSequencia")),
      auxiliary_(std::make_unique<db::TClientDataSet>("cdsAuxiliar")) {
  BuildLayout();
  BindEvents();
}

TfrmRentab::~TfrmRentab() {
  // The data set goes before the base's data source and grid: detach them while this screen's
  // handlers can still run.
  dtsPadrao->SetDataSet(nullptr);
}

void TfrmRentab::BuildLayout() {
  netRentab = connection_.get();
  netRentab->SetServerName(ped06900::kServerObjectName);
  netRentab->SetThrowException(false);

  // The range record, in field order.
  cdsRentab = ranges_.get();
  ped06900::DeclareRangeFields(*cdsRentab);
  cdsRentabNRSEQRENT = &StringField(*cdsRentab, ped06900::kKey);
  cdsRentabNRSEQRENT->SetVisible(false);
  cdsRentabVRPERCINIRENT = &FloatField(*cdsRentab, ped06900::kStart);
  cdsRentabVRPERCINIRENT->SetDisplayLabel("Porcentagem Inicial");
  cdsRentabVRPERCFIMRENT = &FloatField(*cdsRentab, ped06900::kEnd);
  cdsRentabVRPERCFIMRENT->SetDisplayLabel("Porcentagem Final");
  cdsRentabVRCORRENT = &FloatField(*cdsRentab, ped06900::kColour);
  cdsRentabVRCORRENT->SetDisplayLabel("Cor");
  cdsRentabVRCORRENT->SetVisible(false);
  cdsRentabIDBLOQUEIAPED = &StringField(*cdsRentab, ped06900::kFlag);
  cdsRentabIDBLOQUEIAPED->SetDisplayLabel("Bloqueia Pedido");
  cdsRentabIDBLOQUEIAPED->SetVisible(false);

  // The answers of GetSeq and GetIntervalo.
  cdsSequencia = sequence_.get();
  const ped06900::FieldSpec& sequence = ped06900::kSequenceField;
  cdsSequenciaSEQUENCIAL = &cdsSequencia->AddStringField(sequence.name, sequence.size);
  cdsAuxiliar = auxiliary_.get();
  const ped06900::FieldSpec& key = ped06900::kRangeFields[ped06900::kKey];
  cdsAuxiliarNRSEQRENT = &cdsAuxiliar->AddStringField(key.name, key.size);

  cldCor = new ui::TColorDialog(this);
  cldCor->SetName("cldCor");
  cldCor->SetCtl3D(true);
  cldCor->SetColor(ui::clInfoBk);

  dtsPadrao->SetDataSet(cdsRentab);
  dbgPadrao->Columns().Clear();
  for (const ColumnLayout& layout : kColumns) {
    ui::TColumn* column = dbgPadrao->Columns().Add();
    column->SetFieldName(ped06900::RangeFieldName(layout.field));
    column->Title().SetCaption(layout.title);
    column->SetReadOnly(layout.readOnly);
    column->Title().SetAlignment(layout.titleAlignment);
    // A font wider for its height than the designed one needs more room for the titles.
    scaled_.Cover(layout.width, dbgPadrao->TitleExtent(column->Index()));
  }

  // The form and the inherited controls. The designed sizes grow with the font the client
  // shows text in (and the titles), so that the titles read in full and the proportions hold.
  SetCaption("Rentabilidade");
  SetFormStyle(ui::TFormStyle::fsMDIChild);
  SetBounds(320, 187, scaled_(513), scaled_(267));
  lblCodTela->SetCaption("PED06900");
  lblCodTela->SetWidth(scaled_(52));
  lblCodTela->SetAlign(ui::TAlign::alRight);  // stays at the right as the window grows
  panMenu->SetWidth(scaled_(497));
  sbtImprimir->SetLeft(184);
  sbtImprimir->SetWidth(22);
  pgcPadrao->SetWidth(scaled_(497));
  pgcPadrao->SetHeight(scaled_(162));
  panDbgPadrao->SetWidth(scaled_(489));
  panDbgPadrao->SetHeight(scaled_(152));
  scbFolhaDados->SetWidth(scaled_(483));
  scbFolhaDados->SetHeight(scaled_(146));
  dbgPadrao->SetWidth(scaled_(483));
  dbgPadrao->SetHeight(scaled_(146));
  panNavigator->SetTop(scaled_(190));
  panNavigator->SetWidth(scaled_(497));
  dbnPadrao->SetHints({});
  SetActiveControl(dbgPadrao);  // the keys work as soon as the screen opens
  for (int i = 0; i < dbgPadrao->Columns().Count(); ++i) {
    dbgPadrao->Columns()[i]->SetWidth(scaled_(kColumns[i].width));
  }
  dbgPadrao->KeepColumnWidths(lblCodTela->Caption());  // the widths this user gave them

  imgDescheck = HiddenPicture(this, panNavigator, "imgDescheck", DescheckPicture(), 423);
  imgUncheck = HiddenPicture(this, panNavigator, "imgUncheck", UncheckPicture(), 407);
  imgCheck = HiddenPicture(this, panNavigator, "imgCheck", CheckPicture(), 391);

  msgPadrao->Lines = {
      "Excl|Confirma exclusão?",
      "Vr_Ini|Valor Inicial deve ser informado.",
      "Vr_Fim|Valor Final deve ser informado.",
      "Cor|Cor deve ser definida.",
      "Inic<Fina|Valor Inicial deve ser menor que o Valor Final.",
      "Interv|Valor já cadastrado em outro intervalo.",
  };
}

// The base binds FormCreate, FormClose, Anterior1Click (also the form's OnActivate),
// sbtVerificarClick, dbgPadraoKeyDown and dtsPadraoStateChange to its virtual handlers, which
// this screen overrides; the rest are bound here.
void TfrmRentab::BindEvents() {
  netRentab->SetBeforeConnect(
      [this](net::TNetConnection& sender) { netRentabBeforeConnect(sender); });
  netRentab->SetAfterConnect(
      [this](net::TNetConnection& sender) { netRentabAfterConnect(sender); });
  cdsRentab->AfterInsert = [this](db::TDataSet& dataSet) { cdsRentabAfterInsert(dataSet); };
  cdsRentab->BeforePost = [this](db::TDataSet& dataSet) { cdsRentabBeforePost(dataSet); };
  cdsRentab->AfterPost = [this](db::TDataSet& dataSet) { cdsRentabAfterPost(dataSet); };
  cdsRentab->AfterCancel = [this](db::TDataSet& dataSet) { cdsRentabAfterCancel(dataSet); };
  cdsRentab->AfterDelete = [this](db::TDataSet& dataSet) { cdsRentabAfterDelete(dataSet); };
  dbgPadrao->OnCellClick = [this](ui::TColumn* column) { dbgPadraoCellClick(column); };
  dbgPadrao->OnColEnter = [this](ui::TComponent* sender) { dbgPadraoColEnter(sender); };
  dbgPadrao->OnDrawColumnCell = [this](ui::TComponent* sender, const ui::TRect& rect, int dataCol,
                                       ui::TColumn* column, ui::TGridDrawState state) {
    dbgPadraoDrawColumnCell(sender, rect, dataCol, column, state);
  };
  dbgPadrao->OnDblClick = [this](ui::TComponent* sender) { dbgPadraoDblClick(sender); };
  // The print button opens the report screen, not the listing that Ctrl+P runs: it has a key
  // of its own for its hint to name.
  ChangeCommand("Imprimir", [this](frm::TGridCommand& print) {
    print.hint = "Relatório de rentabilidade";
    print.key = {'R', true};
    print.run = [this](ui::TComponent* sender) { sbtImprimirClick(sender); };
  });
  // Colours and flags are not searched as text: there is no text to type for them.
  ChangeCommand("Pesquisar", [this](frm::TGridCommand& search) {
    search.enabled = [this, base = search.enabled] {
      return base() && !SelectedFieldIs(*dbgPadrao, cdsRentabVRCORRENT) &&
             !SelectedFieldIs(*dbgPadrao, cdsRentabIDBLOQUEIAPED);
    };
  });
}

}  // namespace Cli_ped06900
