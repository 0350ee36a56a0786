/*
 * Tests for frm::TfrmPadraoGrid through TfrmTeste, a screen derived the way modules derive theirs,
 * with its own client data set, grid columns and delete question. The fixture creates the screen
 * with four loaded rows, brings its commands up to date, and uses ui::ScopedDialogs to script the
 * answers to confirmation, input and yes/no/cancel prompts and to record the prompts shown. The
 * tests check that buttons and menus follow the data set's state, that delete, navigation, search
 * and ordering act on the current record and the selected column, how grid keys map to commands,
 * how a derived screen changes a command, what the listing holds, and what closing does with a
 * pending change.
 */
#include "frm/frmpadrgrid.h"

#include <gtest/gtest.h>

#include <optional>

#include "rtl/exceptions.h"

#include "db/dataset.h"
#include "db/datasource.h"
#include "db/field.h"
#include "db/packet.h"
#include "frm/report_table.h"
#include "ui/application.h"
#include "ui/db_grid.h"
#include "ui/db_navigator.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/scripted_dialogs.h"
#include "ui/speed_button.h"

namespace {

using db::DataSetState;

// A screen derived as the modules derive theirs: its own data set, columns and messages.
class TfrmTeste : public frm::TfrmPadraoGrid {
 public:
  // destroyed, when given, points to a flag the destructor sets, so the close tests can see
  // whether the screen was freed.
  explicit TfrmTeste(ui::TComponent* owner, bool* destroyed = nullptr)
      : frm::TfrmPadraoGrid(owner), destroyed_(destroyed) {
    SetCaption("Teste");
    lblCodTela->SetCaption("TST00100");
    cdsTeste.AddStringField("CODIGO", 10);
    cdsTeste.AddStringField("NOME", 30).SetDisplayLabel("Nome");
    cdsTeste.AddFloatField("VALOR").SetDisplayLabel("Valor");
    dtsPadrao->SetDataSet(&cdsTeste);
    // CODIGO has no grid column, so neither the listing nor the shown names include it.
    for (const char* name : {"NOME", "VALOR"}) {
      ui::TColumn* column = dbgPadrao->Columns().Add();
      column->SetFieldName(name);
      column->Title().SetCaption(cdsTeste.FieldByName(name).DisplayLabel());
    }
    // The delete question comes from this line; clearing the lines brings back the standard
    // question.
    msgPadrao->Lines = {"Excl|Apagar este item?"};
  }
  ~TfrmTeste() override {
    if (destroyed_) *destroyed_ = true;
  }

  // Runs the base handler first, then counts, so a test can see which routes reach the derived
  // handler.
  void sbtVerificarClick(ui::TComponent* Sender) override {
    frm::TfrmPadraoGrid::sbtVerificarClick(Sender);
    ++refreshes;
  }

  // Codes are numbered from 1 as text in load order, so in the fixture Ana gets "1" and Mariana
  // "4"; each row lists CODIGO, NOME, VALOR in field order.
  void Load(const std::vector<std::pair<std::string, double>>& rows) {
    db::DataPacket packet;
    packet.fields = cdsTeste.FieldDefs();
    int code = 1;
    for (const auto& [name, value] : rows) {
      packet.rows.push_back({std::to_string(code++), name, value});
    }
    cdsTeste.LoadPacket(std::move(packet));
  }

  std::string Name() const { return cdsTeste.FieldByName("NOME").AsString(); }
  // Reads NOME while a TRowView for each display row exists, so each read gives that row's name;
  // the result follows the current sort order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int row = 0; row < cdsTeste.DisplayRowCount(); ++row) {
      db::TRowView view(cdsTeste, row);
      names.push_back(cdsTeste.FieldByName("NOME").AsString());
    }
    return names;
  }

  db::TClientDataSet cdsTeste{"cdsTeste"};
  int refreshes = 0;

 private:
  bool* destroyed_;
};

class PadraoGrid : public testing::Test {
 protected:
  // UpdateCommands after loading, so buttons and menus start from the Browse state of a filled
  // data set.
  void SetUp() override {
    form = ui::Application().CreateForm<TfrmTeste>();
    form->Load({{"Ana", 3.5}, {"Bruno", 1.25}, {"Carla", 2.0}, {"Mariana", 10.0}});
    form->UpdateCommands();
  }
  void TearDown() override { ui::Application().Shutdown(); }

  // The grid's selected field is the column that Pesquisar and Ordenar work on.
  void SelectColumn(const char* field) {
    form->dbgPadrao->SetSelectedField(&form->cdsTeste.FieldByName(field));
  }

  TfrmTeste* form = nullptr;
  ui::ScopedDialogs dialogs;
};

// Insert disables Incluir, Excluir and the listing and enables Confirmar and Cancelar. Confirming
// posts the row, 4 + 1 = 5; the new row stays current, so cancelling an edit brings back "Novo"
// and cancelling an insert leaves 5 rows.
TEST_F(PadraoGrid, IncludeConfirmAndCancelDriveTheDataSetAndTheCommands) {
  ASSERT_EQ(form->cdsTeste.State(), DataSetState::Browse);
  EXPECT_TRUE(form->sbtIncluir->Enabled());
  EXPECT_FALSE(form->sbtConfirmar->Enabled());

  form->Incluir();
  EXPECT_EQ(form->cdsTeste.State(), DataSetState::Insert);
  EXPECT_FALSE(form->sbtIncluir->Enabled());
  EXPECT_FALSE(form->sbtExcluir->Enabled());
  EXPECT_TRUE(form->sbtConfirmar->Enabled());
  EXPECT_TRUE(form->sbtCancelar->Enabled());
  EXPECT_FALSE(form->mnuListagem->Enabled());
  form->cdsTeste.FieldByName("CODIGO").SetAsString("9");
  form->cdsTeste.FieldByName("NOME").SetAsString("Novo");
  form->Confirmar();
  EXPECT_EQ(form->cdsTeste.State(), DataSetState::Browse);
  EXPECT_EQ(form->cdsTeste.RecordCount(), 5);
  EXPECT_TRUE(form->mnuListagem->Enabled());

  form->Alterar();
  EXPECT_EQ(form->cdsTeste.State(), DataSetState::Edit);
  form->cdsTeste.FieldByName("NOME").SetAsString("Mudado");
  form->Cancelar();
  EXPECT_EQ(form->cdsTeste.State(), DataSetState::Browse);
  EXPECT_EQ(form->Name(), "Novo");

  form->Incluir();
  form->Cancelar();
  EXPECT_EQ(form->cdsTeste.RecordCount(), 5);
}

TEST_F(PadraoGrid, CommandsFollowTheDataSetState) {
  // An open empty data set allows only Incluir among the record commands; a closed one still
  // allows refresh and listing, and Incluir then throws.
  form->cdsTeste.CreateDataSet();  // open and empty
  EXPECT_TRUE(form->sbtIncluir->Enabled());
  EXPECT_FALSE(form->sbtAlterar->Enabled());
  EXPECT_FALSE(form->sbtExcluir->Enabled());
  EXPECT_FALSE(form->mnuProximo->Enabled());
  EXPECT_FALSE(form->sbtPesquisar->Enabled());

  form->cdsTeste.Close();
  EXPECT_FALSE(form->sbtIncluir->Enabled());
  EXPECT_FALSE(form->sbtConfirmar->Enabled());
  EXPECT_TRUE(form->sbtVerificar->Enabled());
  EXPECT_TRUE(form->mnuListagem->Enabled());
  EXPECT_THROW(form->Incluir(), rtl::Exception) << "a closed data set refuses the insert";
}

TEST_F(PadraoGrid, DeleteAsksTheScreensQuestionAndDeletesOnlyOnYes) {
  // Record number 2 is Bruno, the numbering being 1-based; a No leaves 4 rows and a Yes deletes
  // him.
  form->cdsTeste.SetRecNo(2);
  dialogs->AnswerConfirm(false);
  form->Excluir();
  EXPECT_EQ(form->cdsTeste.RecordCount(), 4);
  dialogs->AnswerConfirm(true);
  form->Excluir();
  EXPECT_EQ(form->Names(), (std::vector<std::string>{"Ana", "Carla", "Mariana"}));
  ASSERT_EQ(dialogs->Shown().size(), 2u);
  EXPECT_EQ(dialogs->Shown()[0].kind, ui::PromptKind::Confirmation);
  EXPECT_EQ(dialogs->Shown()[0].text, "Apagar este item?");

  form->msgPadrao->Lines.clear();  // a screen without its own text gets the standard one
  dialogs->AnswerConfirm(false);
  form->Excluir();
  EXPECT_EQ(dialogs->Shown().back().text, "Confirma exclusão?");
}

TEST_F(PadraoGrid, NavigationMovesTheCurrentRecord) {
  form->Ultimo();
  EXPECT_EQ(form->Name(), "Mariana");
  form->Anterior();
  EXPECT_EQ(form->Name(), "Carla");
  form->Primeiro();
  EXPECT_EQ(form->Name(), "Ana");
  form->Proximo();
  EXPECT_EQ(form->Name(), "Bruno");
}

TEST_F(PadraoGrid, SearchFindsTheNextMatchInTheSelectedColumnAndWrapsAround) {
  SelectColumn("NOME");
  // The search starts after the current record and matches any part of the text ignoring case:
  // from Ana, "ANA" first finds Mariana, and from Mariana "ana" wraps round to Ana.
  form->cdsTeste.SetRecNo(1);  // on Ana: the search starts after her
  dialogs->AnswerInput("ANA");
  form->Pesquisar();
  EXPECT_EQ(form->Name(), "Mariana");
  dialogs->AnswerInput("ana");
  form->Pesquisar();
  EXPECT_EQ(form->Name(), "Ana") << "wraps to the start";

  // No match keeps the current record and shows an information message naming the text; a
  // cancelled input changes nothing.
  dialogs->AnswerInput("Zeca");
  form->Pesquisar();
  EXPECT_EQ(form->Name(), "Ana");
  EXPECT_EQ(dialogs->Shown().back().kind, ui::PromptKind::Information);
  EXPECT_NE(dialogs->Shown().back().text.find("Zeca"), std::string::npos);

  dialogs->AnswerInput(std::nullopt);  // cancelled
  form->Pesquisar();
  EXPECT_EQ(form->Name(), "Ana");

  SelectColumn("VALOR");  // numbers are searched as displayed, with the decimal comma
  dialogs->AnswerInput("1,25");
  form->Pesquisar();
  EXPECT_EQ(form->Name(), "Bruno");
}

TEST_F(PadraoGrid, OrderSortsByTheSelectedColumnKeepingTheCurrentRecord) {
  // Sorting by VALOR gives 1.25, 2.0, 3.5, 10 ascending, keeping Carla current; a second sort on
  // the same column reverses it; a new column starts ascending again. Sorting logs no change.
  form->cdsTeste.SetRecNo(3);  // Carla
  SelectColumn("VALOR");
  form->Ordenar();
  EXPECT_EQ(form->Names(), (std::vector<std::string>{"Bruno", "Carla", "Ana", "Mariana"}));
  EXPECT_EQ(form->Name(), "Carla");
  form->Ordenar();
  EXPECT_EQ(form->Names(), (std::vector<std::string>{"Mariana", "Ana", "Carla", "Bruno"}));
  SelectColumn("NOME");
  form->Ordenar();
  EXPECT_EQ(form->Names(), (std::vector<std::string>{"Ana", "Bruno", "Carla", "Mariana"}));
  EXPECT_EQ(form->cdsTeste.ChangeCount(), 0);
}

TEST_F(PadraoGrid, OrderRefusesWhileChangesArePendingSoNoneIsLost) {
  // Post without merging leaves one logged change; Ordenar then refuses with an information
  // message and the order stays as loaded.
  form->cdsTeste.Edit();
  form->cdsTeste.FieldByName("NOME").SetAsString("Zélia");
  form->cdsTeste.Post();  // logged, not merged
  SelectColumn("NOME");
  form->Ordenar();
  EXPECT_EQ(form->cdsTeste.ChangeCount(), 1);
  EXPECT_EQ(form->Names(), (std::vector<std::string>{"Zélia", "Bruno", "Carla", "Mariana"}));
  EXPECT_EQ(dialogs->Shown().back().kind, ui::PromptKind::Information);
}

TEST_F(PadraoGrid, GridKeysRunTheCommandsAndAreConsumed) {
  struct Case {
    uint16_t key;
    ui::TShiftState shift;
    DataSetState state;
    uint16_t keyAfter;
  };
  // Insert and F2 start an insert or an edit and are consumed (key set to 0); F9 and a plain
  // Delete change nothing and are passed on unchanged. Each case cancels first so it starts in
  // Browse.
  const Case cases[] = {
      {ui::VK_INSERT, {}, DataSetState::Insert, 0},
      {ui::VK_F2, {}, DataSetState::Edit, 0},
      {ui::VK_F9, {}, DataSetState::Browse, ui::VK_F9},
      {ui::VK_DELETE, {}, DataSetState::Browse, ui::VK_DELETE},  // plain Delete deletes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    form->cdsTeste.Cancel();
    uint16_t key = c.key;
    form->dbgPadrao->OnKeyDown(form->dbgPadrao, key, c.shift);
    EXPECT_EQ(form->cdsTeste.State(), c.state);
    EXPECT_EQ(key, c.keyAfter);
  }
  form->cdsTeste.Cancel();

  // F5 runs the derived verify handler.
  uint16_t key = ui::VK_F5;
  form->dbgPadrao->OnKeyDown(form->dbgPadrao, key, {});
  EXPECT_EQ(form->refreshes, 1);

  dialogs->AnswerConfirm(true);
  key = ui::VK_DELETE;
  form->dbgPadrao->OnKeyDown(form->dbgPadrao, key, ui::TShiftFlag::ssCtrl);
  // Ctrl+Delete deletes after a Yes: 4 - 1 = 3; then Ctrl+Enter confirms an insert, back to 4.
  EXPECT_EQ(form->cdsTeste.RecordCount(), 3);

  form->Incluir();
  form->cdsTeste.FieldByName("NOME").SetAsString("Teclado");
  key = ui::VK_RETURN;
  form->dbgPadrao->OnKeyDown(form->dbgPadrao, key, ui::TShiftFlag::ssCtrl);
  EXPECT_EQ(form->cdsTeste.State(), DataSetState::Browse);
  EXPECT_EQ(form->cdsTeste.RecordCount(), 4);
}

TEST_F(PadraoGrid, TheDerivedVerifyHandlerServesButtonMenuAndNavigator) {
  // Button, menu, navigator refresh and the direct call each reach the derived handler once,
  // giving 4.
  form->sbtVerificar->Click();
  form->mnuVerificar->Click();
  form->dbnPadrao->BtnClick(ui::TNavigateBtn::nbRefresh);
  form->Verificar();
  EXPECT_EQ(form->refreshes, 4);
}

// Each hint is the command's name followed by its key in parentheses.
TEST_F(PadraoGrid, ButtonHintsShowTheirKeys) {
  EXPECT_EQ(form->sbtIncluir->Hint(), "Incluir (Insert)");
  EXPECT_EQ(form->sbtExcluir->Hint(), "Excluir (Ctrl+Delete)");
  EXPECT_EQ(form->sbtConfirmar->Hint(), "Confirmar (Ctrl+Enter)");
}

TEST_F(PadraoGrid, ADerivedScreenChangesACommandByChangingItsRow) {
  int runs = 0;
  // ChangeCommand edits the command's row by name, and the button hint, the menu caption's key
  // text after the tab and the grid key all follow it. All three routes run the new action and F6
  // is consumed; an unknown name throws.
  form->ChangeCommand("Ordenar", [&](frm::TGridCommand& order) {
    order.hint = "Classificar";
    order.key = {ui::VK_F6};
    order.run = [&](ui::TComponent*) { ++runs; };
  });
  EXPECT_EQ(form->sbtOrdenar->Hint(), "Classificar (F6)");
  EXPECT_EQ(form->mnuOrdenar->Caption(), "O&rdenar pela coluna\tF6");
  form->sbtOrdenar->Click();
  form->mnuOrdenar->Click();
  uint16_t key = ui::VK_F6;
  form->dbgPadrao->OnKeyDown(form->dbgPadrao, key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(runs, 3);
  EXPECT_THROW(form->ChangeCommand("Nada", [](frm::TGridCommand&) {}), rtl::Exception);
}

TEST_F(PadraoGrid, ListingHoldsTheGridsColumnsAndEveryRowAsDisplayed) {
  // Title and code come from the caption and the screen code label, columns from the grid (2,
  // without CODIGO), the numeric column is right-aligned, and values are text as displayed, 1.25
  // as "1,25".
  const frm::ReportTable table = form->ListingTable();
  EXPECT_EQ(table.title, "Teste");
  EXPECT_EQ(table.code, "TST00100");
  ASSERT_EQ(table.columns.size(), 2u);
  EXPECT_EQ(table.columns[0].title, "Nome");
  EXPECT_EQ(table.columns[1].alignment, ui::TAlignment::taRightJustify);
  ASSERT_EQ(table.rows.size(), 4u);
  EXPECT_EQ(table.rows[1], (std::vector<std::string>{"Bruno", "1,25"}));
}

TEST(PadraoGridClose, ClosingFreesTheScreen) {
  bool destroyed = false;
  // Created with no owner and the destroyed flag; the freeing may wait for queued messages, so the
  // loop processes up to ten rounds before checking.
  auto* form = ui::Application().CreateForm<TfrmTeste>(nullptr, &destroyed);
  form->Show();
  form->Close();
  for (int i = 0; i < 10 && !destroyed; ++i) ui::Application().ProcessMessages();
  EXPECT_TRUE(destroyed);
  ui::Application().Shutdown();
}

// Closing with a record in edit or insert asks whether to save it; the answer decides.
TEST(PadraoGridClose, APendingChangeIsSavedDroppedOrKeptAsTheUserAnswers) {
  // Scripted dialogs for this test alone, since it has no fixture.
  ui::ScopedDialogs dialogs;
  struct Case {
    const char* what;
    DataSetState pending;
    std::optional<ui::TAnswer> answer;  // none: no question expected
    bool refusePost;
    bool closed;
    std::vector<std::string> posted;
  };
  // Browse closes without asking; Yes posts and closes; No drops the change and closes; Cancel
  // keeps the screen open as it was; a Yes whose post is refused throws out of Close and keeps the
  // screen open with its pending record.
  const Case cases[] = {
      {"nothing pending: closes without asking",
       DataSetState::Browse,
       std::nullopt,
       false,
       true,
       {}},
      {"insert, Sim: posted, closed",
       DataSetState::Insert,
       ui::TAnswer::Yes,
       false,
       true,
       {"Novo"}},
      {"edit, Sim: posted, closed", DataSetState::Edit, ui::TAnswer::Yes, false, true, {"Novo"}},
      {"edit, Não: dropped, closed", DataSetState::Edit, ui::TAnswer::No, false, true, {}},
      {"insert, Cancelar: kept open as it was",
       DataSetState::Insert,
       ui::TAnswer::Cancel,
       false,
       false,
       {}},
      {"insert, Sim refused: kept open", DataSetState::Insert, ui::TAnswer::Yes, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs->ClearShown();
    bool destroyed = false;
    auto* f = ui::Application().CreateForm<TfrmTeste>(nullptr, &destroyed);
    f->Load({{"Ana", 3.5}});
    f->Show();
    std::vector<std::string> posted;
    // BeforePost throws to refuse the save; AfterPost records each posted name.
    f->cdsTeste.BeforePost = [&](db::TDataSet&) {
      if (c.refusePost) throw rtl::Exception("Valor já cadastrado em outro intervalo.");
    };
    f->cdsTeste.AfterPost = [&](db::TDataSet& ds) {
      posted.push_back(ds.FieldByName("NOME").AsString());
    };
    if (c.pending == DataSetState::Insert) f->Incluir();
    if (c.pending == DataSetState::Edit) f->Alterar();
    if (c.pending != DataSetState::Browse) f->cdsTeste.FieldByName("NOME").SetAsString("Novo");
    if (c.answer) dialogs->AnswerYesNoCancel(*c.answer);

    if (c.refusePost) {
      EXPECT_THROW(f->Close(), rtl::Exception);
    } else {
      f->Close();
    }
    for (int i = 0; i < 10 && !destroyed; ++i) ui::Application().ProcessMessages();
    EXPECT_EQ(destroyed, c.closed);
    EXPECT_EQ(posted, c.posted);
    if (c.answer) {
      ASSERT_EQ(dialogs->Shown().size(), 1u);
      EXPECT_EQ(dialogs->Shown()[0].text, "Deseja gravar as alterações?");
    } else {
      EXPECT_TRUE(dialogs->Shown().empty());
    }
    // A screen left open must still hold its pending record; it is then cancelled and closed so
    // each case ends with its screen freed.
    if (!destroyed) {
      EXPECT_EQ(f->cdsTeste.State(), c.pending);
      EXPECT_EQ(f->cdsTeste.FieldByName("NOME").AsString(), "Novo");
      f->cdsTeste.Cancel();
      f->Close();
      for (int i = 0; i < 10 && !destroyed; ++i) ui::Application().ProcessMessages();
    }
  }
  // Shuts the application down once after every case has run.
  ui::Application().Shutdown();
}

}  // namespace
