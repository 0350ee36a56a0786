/*
 * A row of ten tool buttons that move through and edit the data set behind a linked data source. A
 * private data link hears the source's data events and re-reads every button's enabled state; a
 * click runs through BtnClick, which checks that state again before calling the data set and then
 * OnClick. The layout's item i, both tables below and the TNavigateBtn value i all name the same
 * button, so SetHints and UpdateButtons find each button by its layout position.
 */
#include "ui/db_navigator.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QWidget>

#include "db/dataset.h"
#include "db/datasource.h"
#include "qt_convert.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace ui {
namespace {

// Sizes the glyph and hint tables and bounds every loop over the layout's items, which are read
// back by position 0 to 9.
constexpr int kButtonCount = 10;

// Captions that read well without icons.
const char* const kGlyphs[kButtonCount] = {"|◀", "◀", "▶", "▶|", "+", "−", "✎", "✔", "✖", "↻"};

// The hint of a button that its list of hints leaves out.
const char* const kDefaultHints[kButtonCount] = {
    "Primeiro registro",   "Registro anterior", "Próximo registro", "Último registro",
    "Incluir registro",    "Excluir registro",  "Alterar registro", "Confirmar alterações",
    "Cancelar alterações", "Atualizar os dados"};

}  // namespace

// Every data event but UpdateRecord re-reads the buttons' enabled states; an UpdateRecord leaves
// them as they are.
class TDBNavigator::Link : public db::TDataLink {
 public:
  explicit Link(TDBNavigator* navigator) : navigator_(navigator) {}
  void OnDataEvent(const db::DataEvent& event) override {
    if (event.kind != db::DataEventKind::UpdateRecord) navigator_->UpdateButtons();
  }

 private:
  TDBNavigator* navigator_;
};

TDBNavigator::TDBNavigator(TComponent* owner)
    : TWinControl(owner, new QWidget()), link_(new Link(this)) {
  auto* layout = new QHBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Each button takes no focus, so a click leaves the keyboard focus where it was; the lambda
  // keeps its own TNavigateBtn and runs BtnClick through CallSafely.
  for (int i = 0; i < kButtonCount; ++i) {
    auto* button = new QToolButton(Widget());
    button->setText(QString::fromUtf8(kGlyphs[i]));
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(false);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const auto which = static_cast<TNavigateBtn>(i);
    QObject::connect(button, &QToolButton::clicked, button,
                     [this, which] { CallSafely([this, which] { BtnClick(which); }); });
    layout->addWidget(button);
  }
  // An empty list gives every button its default hint, and with no data source yet every button
  // starts disabled.
  SetHints({});
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
  // The link leaves its data source before the navigator goes, so the source holds no link to a
  // navigator being destroyed.
  link_->SetDataSource(nullptr);
}

db::TDataSource* TDBNavigator::DataSource() const {
  return link_->DataSource();
}

void TDBNavigator::SetDataSource(db::TDataSource* source) {
  link_->SetDataSource(source);
  UpdateButtons();
}

// Hints are taken by position, and a shorter list falls back per button: with two hints, buttons 0
// and 1 show them and buttons 2 to 9 show the defaults. Entries past the tenth are kept in hints_
// but shown by no button.
void TDBNavigator::SetHints(std::vector<std::string> hints) {
  hints_ = std::move(hints);
  QLayout* layout = Widget()->layout();
  for (int i = 0; i < kButtonCount; ++i) {
    layout->itemAt(i)->widget()->setToolTip(
        ToQString(i < static_cast<int>(hints_.size()) ? hints_[i] : kDefaultHints[i]));
  }
}

// No data set, or an inactive one, disables every button. Record numbers count from 1: with 5 rows
// and RecNo 5, First and Prior are enabled (5 > 1) while Next and Last are not (5 < 5 fails); a
// RecNo of 0 disables all four. Any state other than Browse counts as editing.
bool TDBNavigator::ButtonEnabled(TNavigateBtn button) const {
  db::TDataSet* ds = link_->DataSet();
  if (!ds || !ds->Active()) return false;
  const bool browsing = ds->State() == db::DataSetState::Browse;
  const bool editing = !browsing;
  const int recNo = ds->RecNo();
  switch (button) {
    case TNavigateBtn::nbFirst:
    case TNavigateBtn::nbPrior:
      return recNo > 1;
    case TNavigateBtn::nbNext:
    case TNavigateBtn::nbLast:
      return recNo > 0 && recNo < ds->DisplayRowCount();
    case TNavigateBtn::nbInsert:
    case TNavigateBtn::nbRefresh:
      return browsing;
    case TNavigateBtn::nbEdit:
      return browsing;
    case TNavigateBtn::nbDelete:
      return browsing && !ds->IsEmpty();
    case TNavigateBtn::nbPost:
    case TNavigateBtn::nbCancel:
      return editing;
  }
  return false;
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  // The check is repeated here, so a button whose enabled state is stale does nothing.
  if (!ButtonEnabled(button)) return;
  db::TDataSet& ds = *link_->DataSet();
  switch (button) {
    case TNavigateBtn::nbFirst:
      ds.First();
      break;
    case TNavigateBtn::nbPrior:
      ds.Prior();
      break;
    case TNavigateBtn::nbNext:
      ds.Next();
      break;
    case TNavigateBtn::nbLast:
      ds.Last();
      break;
    case TNavigateBtn::nbInsert:
      ds.Insert();
      break;
    case TNavigateBtn::nbDelete:
      // A delete the user declines returns before OnClick, so OnClick hears only of buttons that
      // acted.
      if (confirmDelete_ && !Confirm(deleteQuestion_)) return;
      ds.Delete();
      break;
    case TNavigateBtn::nbEdit:
      ds.Edit();
      break;
    case TNavigateBtn::nbPost:
      ds.Post();
      break;
    case TNavigateBtn::nbCancel:
      ds.Cancel();
      break;
    case TNavigateBtn::nbRefresh:
      break;  // rows in memory: the screen reloads in OnClick
  }
  if (OnClick) OnClick(this, button);
}

void TDBNavigator::UpdateButtons() {
  QLayout* layout = Widget()->layout();
  for (int i = 0; i < kButtonCount; ++i) {
    QWidget* button = layout->itemAt(i)->widget();
    button->setEnabled(ButtonEnabled(static_cast<TNavigateBtn>(i)));
  }
}

}  // namespace ui
