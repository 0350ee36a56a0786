/*
 * Builds the standard grid screen: the constructor creates its menus, tool buttons, navigator and
 * grid, and turns each row of the command table into a menu item, a tool button and, for
 * navigation, a context-menu entry. Every such control runs its row's command by index.
 * UpdateCommands sets each control's enabling from its row's condition on the data set's state,
 * and runs on creation, on activation and on every state or data change of dtsPadrao. Keys pressed
 * in the grid are matched against the same rows. The commands act on whatever client data set
 * dtsPadrao points at, and the record commands do nothing while there is none.
 */
#include "frm/frmpadrgrid.h"

#include <QString>
#include <algorithm>

#include "db/dataset.h"
#include "db/datasource.h"
#include "db/field.h"
#include "db/sort.h"
#include "frm/report_preview.h"
#include "frm/report_table.h"
#include "rtl/exceptions.h"
#include "ui/db_grid.h"
#include "ui/db_navigator.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/printers.h"
#include "ui/scroll_box.h"
#include "ui/speed_button.h"

namespace frm {
namespace {

using db::DataSetState;

// Creates a component owned by `owner`, so the owner frees it, and names it.
template <class T>
T* Make(ui::TComponent* owner, const char* name) {
  auto* component = new T(owner);
  component->SetName(name);
  return component;
}

// Creates a named menu item with its text and adds it to `parent` when one is given; with a null
// parent the caller places it.
ui::TMenuItem* MenuItem(ui::TComponent* owner, ui::TMenuItem* parent, const char* name,
                        const char* caption) {
  auto* item = Make<ui::TMenuItem>(owner, name);
  item->SetCaption(caption);
  if (parent) parent->Add(item);
  return item;
}

// The three state tests behind the commands' enabling. Each is false for a null data set, and
// HasRecord also needs at least one row.
bool Browsing(db::TClientDataSet* ds) {
  return ds && ds->State() == DataSetState::Browse;
}

bool HasRecord(db::TClientDataSet* ds) {
  return Browsing(ds) && !ds->IsEmpty();
}

bool Editing(db::TClientDataSet* ds) {
  return ds && db::IsEditing(ds->State());
}

}  // namespace

// Builds the text from Ctrl and the key code: Insert, Delete, Enter and Esc by name, F1 to F12 by
// number, and any other code as its character. For example, VK_F5 gives "F" followed by VK_F5 -
// VK_F1 + 1 = 5, that is "F5"; {'F', true} gives "Ctrl+F"; and code 0 gives "" even with Ctrl set.
std::string KeyText(const TGridCommand::Key& key) {
  if (key.code == 0) return "";
  std::string text = key.ctrl ? "Ctrl+" : "";
  switch (key.code) {
    case ui::VK_INSERT:
      text += "Insert";
      break;
    case ui::VK_DELETE:
      text += "Delete";
      break;
    case ui::VK_RETURN:
      text += "Enter";
      break;
    case ui::VK_ESCAPE:
      text += "Esc";
      break;
    default:
      if (key.code >= ui::VK_F1 && key.code <= ui::VK_F12) {
        text += 'F';
        text += std::to_string(key.code - ui::VK_F1 + 1);
      } else {
        text += static_cast<char>(key.code);
      }
  }
  return text;
}

// The order matters. The three menu groups and panMenu must exist before CreateCommands, which
// puts items in the groups and buttons on the panel, and commands_ is filled just before it, since
// it reads the rows. UpdateCommands is not called here because it also sets dbnPadrao, which is
// made later; FormCreate calls it.
TfrmPadraoGrid::TfrmPadraoGrid(ui::TComponent* owner)
    : ui::TForm(owner),
      dataSource_(std::make_unique<db::TDataSource>()),
      messages_(std::make_unique<orv::TMessages>("msgPadrao")),
      standardMessages_(std::make_unique<orv::TMessages>("msgMensagensPadroes")) {
  SetName("frmPadraoGrid");
  SetBounds(0, 0, 513, 267);  // before the style: an MDI frame takes the window's size
  SetFormStyle(ui::TFormStyle::fsMDIChild);
  dtsPadrao = dataSource_.get();
  msgPadrao = messages_.get();
  msgMensagensPadroes = standardMessages_.get();
  // The standard texts, each after its key and a bar. The "%s" in Pesq and NaoAchou is replaced
  // with the column's title or the text sought.
  msgMensagensPadroes->Lines = {
      "Excl|Confirma exclusão?",
      "Pesq|Procurar na coluna \"%s\":",
      "NaoAchou|\"%s\" não encontrado.",
      "SemColuna|Selecione uma coluna da grade.",
      "Pendente|Confirme ou cancele as alterações antes de ordenar.",
      "Gravar|Deseja gravar as alterações?",
  };

  mnuMenu = Make<ui::TMainMenu>(this, "mnuMenu");
  mnuRegistro = MenuItem(this, nullptr, "mnuRegistro", "&Registro");
  mnuNavegar = MenuItem(this, nullptr, "mnuNavegar", "&Navegar");
  mnuArquivo = MenuItem(this, nullptr, "mnuArquivo", "&Arquivo");
  panMenu = Make<ui::TPanel>(this, "panMenu");
  panMenu->SetParent(this);
  panMenu->SetAlign(ui::TAlign::alTop);
  panMenu->SetHeight(29);
  pmnNavegar = Make<ui::TPopupMenu>(this, "pmnNavegar");
  commands_ = CommandTable();
  CreateCommands();
  // The menu bar shows Arquivo, Registro, Navegar in this order, whatever order the groups were
  // created in.
  mnuMenu->Add(mnuArquivo);
  mnuMenu->Add(mnuRegistro);
  mnuMenu->Add(mnuNavegar);
  SetMenu(mnuMenu);
  lblCodTela = Make<ui::TLabel>(this, "lblCodTela");
  lblCodTela->SetParent(panMenu);
  lblCodTela->SetBounds(436, 8, 60, 14);

  panNavigator = Make<ui::TPanel>(this, "panNavigator");
  panNavigator->SetParent(this);
  panNavigator->SetAlign(ui::TAlign::alBottom);
  panNavigator->SetHeight(31);
  dbnPadrao = Make<ui::TDBNavigator>(this, "dbnPadrao");
  dbnPadrao->SetParent(panNavigator);
  dbnPadrao->SetBounds(4, 3, 240, 25);
  dbnPadrao->SetDataSource(dtsPadrao);
  dbnPadrao->SetHints({"Primeiro", "Anterior", "Próximo", "Último", "Incluir", "Excluir", "Alterar",
                       "Confirmar", "Cancelar", "Verificar"});

  pgcPadrao = Make<ui::TPageControl>(this, "pgcPadrao");
  pgcPadrao->SetParent(this);
  pgcPadrao->SetAlign(ui::TAlign::alClient);
  tshPadrao = Make<ui::TTabSheet>(this, "tshPadrao");
  tshPadrao->SetCaption("Dados");
  tshPadrao->SetPageControl(pgcPadrao);
  panDbgPadrao = Make<ui::TPanel>(this, "panDbgPadrao");
  panDbgPadrao->SetParent(tshPadrao);
  panDbgPadrao->SetAlign(ui::TAlign::alClient);
  scbFolhaDados = Make<ui::TScrollBox>(this, "scbFolhaDados");
  scbFolhaDados->SetParent(panDbgPadrao);
  scbFolhaDados->SetAlign(ui::TAlign::alClient);
  dbgPadrao = Make<ui::TDBGrid>(this, "dbgPadrao");
  dbgPadrao->SetParent(scbFolhaDados);
  dbgPadrao->SetAlign(ui::TAlign::alClient);
  dbgPadrao->SetDataSource(dtsPadrao);

  // Right-clicking the grid offers the navigation entries that CreateCommands added to this menu.
  dbgPadrao->SetPopupMenu(pmnNavegar);

  psdConfigurar = Make<ui::TPrinterSetupDialog>(this, "psdConfigurar");
  prdImprimir = Make<ui::TPrintDialog>(this, "prdImprimir");

  BindEvents();
}

TfrmPadraoGrid::~TfrmPadraoGrid() {
  // The data source goes first: its handlers call into this form.
  dataSource_->OnStateChange = nullptr;
  dataSource_->OnDataChange = nullptr;
}

void TfrmPadraoGrid::BindEvents() {
  OnCreate = [this](ui::TComponent* sender) { FormCreate(sender); };
  OnCloseQuery = [this](ui::TComponent* sender, bool& canClose) {
    FormCloseQuery(sender, canClose);
  };
  OnClose = [this](ui::TComponent* sender, ui::TCloseAction& action) { FormClose(sender, action); };
  OnActivate = [this](ui::TComponent* sender) { Anterior1Click(sender); };
  // Showing an MDI frame lets it shrink to its minimum size; a normal screen comes back at the
  // size its layout gave it.
  OnShow = [this](ui::TComponent*) {
    // designedBounds_ is kept by DoCreate, and a width of 0 means none was kept; a maximized or
    // minimized screen keeps its size.
    if (WindowState() == ui::TWindowState::wsNormal && designedBounds_.Width() > 0) {
      SetBounds(designedBounds_.Left, designedBounds_.Top, designedBounds_.Width(),
                designedBounds_.Height());
    }
  };
  dbgPadrao->OnKeyDown = [this](ui::TComponent* sender, uint16_t& key, ui::TShiftState shift) {
    dbgPadraoKeyDown(sender, key, shift);
  };
  dtsPadrao->OnStateChange = [this](db::TDataSource& source) { dtsPadraoStateChange(&source); };
  dtsPadrao->OnDataChange = [this](db::TDataSource&, db::TField*) { UpdateCommands(); };

  // Only the navigator's refresh button is routed here, to the same virtual verify handler that
  // sbtVerificar runs.
  dbnPadrao->OnClick = [this](ui::TComponent* sender, ui::TNavigateBtn button) {
    if (button == ui::TNavigateBtn::nbRefresh) sbtVerificarClick(sender);
  };
}

// Null while dtsPadrao has no data set; every command and enabling test checks for that.
db::TClientDataSet* TfrmPadraoGrid::DataSet() const {
  return dtsPadrao->DataSet();
}

// `does` wraps a member command as a Run, and the enabling lambdas call DataSet() each time, so
// they follow a data set set after creation. An empty std::function means the control is never
// disabled here. Ctrl+P belongs to both Listagem and Imprimir; the key search takes the first
// enabled row, Listagem's menu item, and both run the same listing. Verificar's row calls the
// virtual handler, so a screen's override serves it.
std::vector<TGridCommand> TfrmPadraoGrid::CommandTable() {
  using M = TGridCommand::Menu;
  using G = TfrmPadraoGrid;
  const auto does = [this](void (G::*command)()) {
    return [this, command](ui::TComponent*) { (this->*command)(); };
  };
  const auto browsing = [this] { return Browsing(DataSet()); };
  const auto hasRecord = [this] { return HasRecord(DataSet()); };
  const auto editing = [this] { return Editing(DataSet()); };
  const auto notEditing = [this] { return !Editing(DataSet()); };
  const std::function<bool()> always;
  const TGridCommand::Key none;
  const TGridCommand::Key ctrlP{'P', true};
  // clang-format off
  return {
      {"Incluir", M::Registro, &G::mnuIncluir, "&Incluir", &G::sbtIncluir, "+", 4, "Incluir",
       {ui::VK_INSERT}, browsing, does(&G::Incluir)},
      {"Alterar", M::Registro, &G::mnuAlterar, "&Alterar", &G::sbtAlterar, "✎", 26, "Alterar",
       {ui::VK_F2}, hasRecord, does(&G::Alterar)},
      {"Excluir", M::Registro, &G::mnuExcluir, "&Excluir", &G::sbtExcluir, "−", 48, "Excluir",
       {ui::VK_DELETE, true}, hasRecord, does(&G::Excluir)},
      {"Confirmar", M::Registro, &G::mnuConfirmar, "C&onfirmar", &G::sbtConfirmar, "✔", 74,
       "Confirmar", {ui::VK_RETURN, true}, editing, does(&G::Confirmar)},
      {"Cancelar", M::Registro, &G::mnuCancelar, "&Cancelar", &G::sbtCancelar, "✖", 96,
       "Cancelar", {ui::VK_ESCAPE, false, true}, editing, does(&G::Cancelar)},
      {"Pesquisar", M::Registro, &G::mnuPesquisar, "&Pesquisar...", &G::sbtPesquisar, "⚲", 118,
       "Pesquisar", {'F', true}, hasRecord, does(&G::Pesquisar)},
      {"Ordenar", M::Registro, &G::mnuOrdenar, "O&rdenar pela coluna", &G::sbtOrdenar, "⇅", 140,
       "Ordenar pela coluna", {'O', true}, hasRecord, does(&G::Ordenar)},
      {"Verificar", M::Registro, &G::mnuVerificar, "&Verificar", &G::sbtVerificar, "⟳", 162,
       "Verificar", {ui::VK_F5}, always,
       [this](ui::TComponent* sender) { sbtVerificarClick(sender); }},
      {"Primeiro", M::Navegar, &G::mnuPrimeiro, "&Primeiro", nullptr, "", 0, "", none,
       hasRecord, does(&G::Primeiro)},
      {"Anterior", M::Navegar, &G::mnuAnterior, "&Anterior", nullptr, "", 0, "", none,
       hasRecord, does(&G::Anterior)},
      {"Proximo", M::Navegar, &G::mnuProximo, "Pró&ximo", nullptr, "", 0, "", none,
       hasRecord, does(&G::Proximo)},
      {"Ultimo", M::Navegar, &G::mnuUltimo, "Ú&ltimo", nullptr, "", 0, "", none, hasRecord,
       does(&G::Ultimo)},
      {"Configurar", M::Arquivo, &G::mnuConfigurar, "&Configurar impressora...", nullptr, "", 0,
       "", none, always, does(&G::ConfigurarImpressora)},
      {"Listagem", M::Arquivo, &G::mnuListagem, "&Listagem...", nullptr, "", 0, "", ctrlP,
       notEditing, does(&G::Listagem)},
      {"Sair", M::Arquivo, &G::mnuSair, "&Sair", &G::sbtSair, "⇦", 210, "Sair", {ui::VK_F4, true},
       always,
       does(&G::Sair)},
      {"Imprimir", M::None, nullptr, "", &G::sbtImprimir, "▤", 184, "Imprimir", ctrlP,
       notEditing, does(&G::Listagem)},
  };
  // clang-format on
}

// For each row, creates its menu item in its group and its tool button on panMenu, stores each in
// the member the row names, and adds navigation rows to the grid's popup. Every handler captures
// the row's index, so commands_ must keep its order and size after this.
void TfrmPadraoGrid::CreateCommands() {
  for (size_t index = 0; index < commands_.size(); ++index) {
    const TGridCommand& command = commands_[index];
    // The row is read at each click: a derived screen may have changed what it runs.
    const auto run = [this, index](ui::TComponent* sender) { commands_[index].run(sender); };
    if (command.menuItem) {
      // A row of Menu::None gets no group, so an item it names would sit in no menu.
      ui::TMenuItem* group = command.menu == TGridCommand::Menu::Arquivo    ? mnuArquivo
                             : command.menu == TGridCommand::Menu::Registro ? mnuRegistro
                             : command.menu == TGridCommand::Menu::Navegar  ? mnuNavegar
                                                                            : nullptr;
      ui::TMenuItem* item = MenuItem(this, group, ("mnu" + command.name).c_str(), "");
      item->OnClick = run;
      // Writes through the row's member pointer, for example &G::mnuIncluir, so that public member
      // holds the new item.
      this->*command.menuItem = item;
    }
    if (command.button) {
      auto* button = Make<ui::TSpeedButton>(this, ("sbt" + command.name).c_str());
      button->SetParent(panMenu);
      button->SetCaption(command.glyph);
      button->SetBounds(command.left, 3, 22, 22);
      button->OnClick = run;
      this->*command.button = button;
    }
    if (command.menu == TGridCommand::Menu::Navegar) {
      // The grid's context menu offers the navigation too, without the menu's & letters.
      QString caption = QString::fromStdString(command.caption);
      // Popup items are nameless and kept in no member, so ShowCommand and UpdateCommands never
      // touch them. They keep the caption without the key and stay enabled; the commands
      // themselves check for a record.
      auto* item = MenuItem(this, nullptr, "", caption.remove('&').toStdString().c_str());
      item->OnClick = run;
      pmnNavegar->Add(item);
    }
    ShowCommand(command);
  }
}

// The key follows a tab in the item's text and stands in brackets in the hint, as in "Excluir
// (Ctrl+Delete)". A row without a key shows its caption or hint alone.
void TfrmPadraoGrid::ShowCommand(const TGridCommand& command) {
  const std::string key = KeyText(command.key);
  if (command.menuItem) {
    (this->*command.menuItem)
        ->SetCaption(key.empty() ? command.caption : command.caption + "\t" + key);
  }
  if (command.button) {
    (this->*command.button)->SetHint(key.empty() ? command.hint : command.hint + " (" + key + ")");
  }
}

// The row is copied first so that its menu and button members can be put back whatever `change`
// does. The new text shows at once, and the enabling is recomputed with the row's new condition.
void TfrmPadraoGrid::ChangeCommand(const std::string& name,
                                   const std::function<void(TGridCommand&)>& change) {
  const auto found = std::find_if(commands_.begin(), commands_.end(),
                                  [&](const TGridCommand& c) { return c.name == name; });
  if (found == commands_.end()) throw rtl::Exception("Comando desconhecido: " + name + ".");
  const TGridCommand before = *found;
  change(*found);
  found->menuItem = before.menuItem;
  found->button = before.button;
  ShowCommand(*found);
  UpdateCommands();
}

// The screen's own "Excl" text when msgPadrao has one, else the standard "Confirma exclusão?".
std::string TfrmPadraoGrid::DeleteQuestion() const {
  return msgPadrao->Contains("Excl") ? msgPadrao->Msg("Excl") : msgMensagensPadroes->Msg("Excl");
}

// A row with no condition is skipped, so its controls keep whatever enabling they had. The
// navigator's delete button is given the same question as Excluir, so both ask alike.
void TfrmPadraoGrid::UpdateCommands() {
  for (const TGridCommand& command : commands_) {
    if (!command.enabled) continue;  // always enabled
    const bool enabled = command.enabled();
    if (command.menuItem) (this->*command.menuItem)->SetEnabled(enabled);
    if (command.button) (this->*command.button)->SetEnabled(enabled);
  }
  dbnPadrao->SetDeleteQuestion(DeleteQuestion());
}

// The bounds are kept before the base's DoCreate runs, for the OnShow handler to restore.
void TfrmPadraoGrid::DoCreate() {
  designedBounds_ = BoundsRect();
  ui::TForm::DoCreate();
}

void TfrmPadraoGrid::FormCreate(ui::TComponent*) {
  UpdateCommands();
}

// Nothing is asked in browse or without a data set; the close then goes on.
void TfrmPadraoGrid::FormCloseQuery(ui::TComponent*, bool& CanClose) {
  db::TClientDataSet* ds = DataSet();
  if (!Editing(ds)) return;
  switch (ui::AskYesNoCancel(msgMensagensPadroes->Msg("Gravar"))) {
    case ui::TAnswer::Yes:
      ds->Post();
      break;
    case ui::TAnswer::No:
      ds->Cancel();
      break;
    case ui::TAnswer::Cancel:
      CanClose = false;
      break;
  }
}

void TfrmPadraoGrid::FormClose(ui::TComponent*, ui::TCloseAction& Action) {
  Action = ui::TCloseAction::caFree;
}

// Rows are tried in table order. A byGrid row such as Cancelar's Esc is skipped, which leaves that
// key to the grid. Enabling is read from the row's menu item, or from its button when it has no
// item; a row with neither never runs. For example, while editing, both Listagem's item and
// sbtImprimir are disabled, so Ctrl+P falls through untouched.
void TfrmPadraoGrid::dbgPadraoKeyDown(ui::TComponent*, uint16_t& Key, ui::TShiftState Shift) {
  const bool ctrl = Shift.Contains(ui::TShiftFlag::ssCtrl);
  for (const TGridCommand& command : commands_) {
    if (command.key.code != Key || command.key.ctrl != ctrl || command.key.byGrid) continue;
    ui::TMenuItem* item = command.menuItem ? this->*command.menuItem : nullptr;
    ui::TSpeedButton* button = command.button ? this->*command.button : nullptr;
    if (item ? !item->Enabled() : !(button && button->Enabled())) continue;
    Key = 0;  // the grid must not act on the key as well
    if (item) {
      // Clicking the control runs the row's current `run` through the handler bound in
      // CreateCommands.
      item->Click();
    } else {
      button->Click();
    }
    return;
  }
}

// Bound to OnActivate, so the enabling catches up with the data set whenever the screen becomes
// active.
void TfrmPadraoGrid::Anterior1Click(ui::TComponent*) {
  UpdateCommands();
}

void TfrmPadraoGrid::dtsPadraoStateChange(db::TDataSource*) {
  UpdateCommands();
}

void TfrmPadraoGrid::sbtVerificarClick(ui::TComponent*) {}

// Needs only a data set, whatever its state; the enabling limits the controls to browse. The focus
// goes to the grid for typing.
void TfrmPadraoGrid::Incluir() {
  if (db::TClientDataSet* ds = DataSet()) {
    ds->Insert();
    dbgPadrao->SetFocus();
  }
}

void TfrmPadraoGrid::Alterar() {
  if (db::TClientDataSet* ds = DataSet(); HasRecord(ds)) {
    ds->Edit();
    dbgPadrao->SetFocus();
  }
}

// The record is deleted only after the user confirms DeleteQuestion's text.
void TfrmPadraoGrid::Excluir() {
  db::TClientDataSet* ds = DataSet();
  if (!HasRecord(ds)) return;
  if (ui::Confirm(DeleteQuestion())) ds->Delete();
}

void TfrmPadraoGrid::Confirmar() {
  if (db::TClientDataSet* ds = DataSet(); Editing(ds)) ds->Post();
}

void TfrmPadraoGrid::Cancelar() {
  if (db::TClientDataSet* ds = DataSet(); Editing(ds)) ds->Cancel();
}

// Searches forward from the row after the current one, wrapping round, so the current row is tried
// last. For example, with 5 rows and current row 3, it tries rows 4, 0, 1, 2, then 3. The typed
// text becomes the next prompt's default; an empty or cancelled answer stops without searching.
void TfrmPadraoGrid::Pesquisar() {
  db::TClientDataSet* ds = DataSet();
  if (!HasRecord(ds)) return;
  db::TField* field = dbgPadrao->SelectedField();
  const int column = dbgPadrao->SelectedIndex();
  // Both a selected field and a column index are needed: the field is what gets tested, and the
  // column gives the title shown in the prompt.
  if (!field || column < 0) {
    ui::ShowInformation(msgMensagensPadroes->Msg("SemColuna"));
    return;
  }
  const QString title = QString::fromStdString(dbgPadrao->Columns()[column]->Title().Caption());
  const QString prompt =
      QString::fromStdString(msgMensagensPadroes->Msg("Pesq")).replace("%s", title);
  const std::optional<std::string> typed =
      ui::InputQuery("Pesquisar", prompt.toStdString(), lastSearch_);
  if (!typed || typed->empty()) return;
  lastSearch_ = *typed;
  const QString wanted = QString::fromStdString(*typed);

  const int rows = ds->DisplayRowCount();
  const int current = ds->DisplayRow();
  for (int step = 1; step <= rows; ++step) {
    const int row = (current + step) % rows;
    bool matches = false;
    {
      // While the view lives, the fields read row `row`, so SearchMatches tests that row; the view
      // ends before SetRecNo moves to a match.
      db::TRowView view(*ds, row);
      matches = SearchMatches(*field, *typed);
    }
    if (matches) {
      // Display rows count from 0 and record numbers from 1.
      ds->SetRecNo(row + 1);
      dbgPadrao->SetFocus();
      return;
    }
  }
  ui::ShowInformation(QString::fromStdString(msgMensagensPadroes->Msg("NaoAchou"))
                          .replace("%s", wanted)
                          .toStdString());
}

// A case-insensitive substring test on the field's displayed text, so "sil" matches "Brasil".
// Overriding it changes how every search compares.
bool TfrmPadraoGrid::SearchMatches(const db::TField& field, const std::string& typed) {
  return QString::fromStdString(field.DisplayText())
      .contains(QString::fromStdString(typed), Qt::CaseInsensitive);
}

// Each press on the same column flips the direction, and another column starts ascending. For
// example, pressing it on NOME three times gives ascending, descending, ascending; then CODIGO
// gives ascending.
void TfrmPadraoGrid::Ordenar() {
  db::TClientDataSet* ds = DataSet();
  if (!HasRecord(ds)) return;
  db::TField* field = dbgPadrao->SelectedField();
  if (!field) {
    ui::ShowInformation(msgMensagensPadroes->Msg("SemColuna"));
    return;
  }
  if (ds->ChangeCount() > 0) {
    // Reloading the sorted rows empties the change log: unsent changes would be lost.
    ui::ShowInformation(msgMensagensPadroes->Msg("Pendente"));
    return;
  }
  orderDescending_ = field->FieldName() == orderField_ && !orderDescending_;
  orderField_ = field->FieldName();
  db::SortByField(*ds, orderField_, orderDescending_);
}

// Goes through the virtual handler, so a screen's override is what runs, with sbtVerificar as the
// sender.
void TfrmPadraoGrid::Verificar() {
  sbtVerificarClick(sbtVerificar);
}

void TfrmPadraoGrid::Primeiro() {
  if (db::TClientDataSet* ds = DataSet(); HasRecord(ds)) ds->First();
}

void TfrmPadraoGrid::Anterior() {
  if (db::TClientDataSet* ds = DataSet(); HasRecord(ds)) ds->Prior();
}

void TfrmPadraoGrid::Proximo() {
  if (db::TClientDataSet* ds = DataSet(); HasRecord(ds)) ds->Next();
}

void TfrmPadraoGrid::Ultimo() {
  if (db::TClientDataSet* ds = DataSet(); HasRecord(ds)) ds->Last();
}

void TfrmPadraoGrid::ConfigurarImpressora() {
  psdConfigurar->Execute();
}

// Makes one report column per visible grid column, in grid order, titled by the column's title or
// else its field name, with the grid width as its relative width. A column whose field is not a
// string is right-aligned; the others take their title's alignment. With no data set, or a closed
// one, only the columns come back, and the listing shows its empty text.
ReportTable TfrmPadraoGrid::ListingTable() {
  ReportTable table;
  table.title = Caption();
  table.code = lblCodTela->Caption();
  std::vector<db::TField*> fields;
  for (int c = 0; c < dbgPadrao->Columns().Count(); ++c) {
    ui::TColumn* column = dbgPadrao->Columns()[c];
    if (!column->Visible()) continue;
    db::TField* field = column->Field();
    const bool numeric = field && (field->DataType() != db::FieldType::String);
    table.columns.push_back(
        {column->Title().Caption().empty() ? column->FieldName() : column->Title().Caption(),
         column->Width(), numeric ? ui::TAlignment::taRightJustify : column->Title().Alignment()});
    fields.push_back(field);
  }
  db::TClientDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return table;
  for (int row = 0; row < ds->DisplayRowCount(); ++row) {
    db::TRowView view(*ds, row);
    std::vector<std::string> texts;
    // A column without a field gives an empty text in each row, so every row still has one text
    // per column.
    for (db::TField* field : fields) texts.push_back(field ? field->DisplayText() : std::string());
    table.rows.push_back(std::move(texts));
  }
  return table;
}

void TfrmPadraoGrid::Listagem() {
  ShowReportPreview(ListingTable());
}

void TfrmPadraoGrid::Sair() {
  Close();
}

}  // namespace frm
