/*
 * Exercises UI controls on real Qt widgets: label auto-size, panel alignment in a form, clicks on
 * disabled commands, menu shortcuts reaching items through the active form, and a menu outliving
 * its form. It also covers tab sheets joining a page control, and a TDBNavigator wired to a
 * TClientDataSet through a TDataSource. Controls are created with the form or menu as their first
 * argument and are never deleted by the tests, except the tab sheet deleted on purpose. Prompts
 * from the navigator go through ScopedDialogs, so no real dialog opens.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <functional>

#include "db/dataset.h"
#include "db/datasource.h"
#include "ui/application.h"
#include "ui/db_navigator.h"
#include "ui/form.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/scripted_dialogs.h"
#include "ui/speed_button.h"

namespace ui {
namespace {

// With the default AutoSize, a width of 10 is overridden and the label stays wide enough for its
// caption.
TEST(LabelTest, AutoSizeNeverCutsTheCaption) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetCaption("PED06900 Rentabilidade");
  label->SetWidth(10);
  const int needed = label->Width();
  EXPECT_GT(needed, 10);

  // Only once AutoSize is off does the width follow SetWidth, even if the caption is cut.
  label->SetAutoSize(false);
  label->SetWidth(10);
  EXPECT_EQ(label->Width(), 10);
}

// The client size is read after Show instead of taken from SetBounds, since the form's client area
// is smaller than its bounds.
TEST(AlignTest, TopBottomAndClientShareTheParent) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 400, 300);
  auto* top = new TPanel(&form);
  top->SetHeight(40);
  top->SetAlign(TAlign::alTop);
  top->SetParent(&form);
  auto* bottom = new TPanel(&form);
  bottom->SetHeight(30);
  bottom->SetAlign(TAlign::alBottom);
  bottom->SetParent(&form);
  auto* client = new TPanel(&form);
  client->SetAlign(TAlign::alClient);
  client->SetParent(&form);
  form.Show();

  const int w = form.ClientRect().Width();
  const int h = form.ClientRect().Height();
  // Bounds is left, top, width, height. Top takes rows 0–39, bottom takes the last 30 rows, and
  // the client fills the remaining h - 70 rows from y 40.
  EXPECT_EQ(top->BoundsRect(), Bounds(0, 0, w, 40));
  EXPECT_EQ(bottom->BoundsRect(), Bounds(0, h - 30, w, 30));
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 40, w, h - 70));

  top->SetVisible(false);  // a hidden control gives its room away
  // With the top panel hidden, the client moves up to y 0 and grows by its 40 rows, to h - 30.
  EXPECT_EQ(client->BoundsRect(), Bounds(0, 0, w, h - 30));
}

// Click() is called directly, so the enabled check must be inside Click itself, not in the Qt
// widget.
TEST(CommandTest, DisabledButtonsAndMenuItemsIgnoreClicks) {
  TForm form(nullptr);
  int clicks = 0;
  auto* button = new TSpeedButton(&form);
  button->OnClick = [&](TComponent*) { ++clicks; };
  auto* item = new TMenuItem(&form);
  // The item belongs to no menu; a shortcut alone does not stop Click from working.
  item->SetShortCut("Ctrl+P");
  item->OnClick = [&](TComponent*) { ++clicks; };

  button->Click();
  item->Click();
  EXPECT_EQ(clicks, 2);
  button->SetEnabled(false);
  item->SetEnabled(false);
  button->Click();
  item->Click();
  EXPECT_EQ(clicks, 2);
}

// The key press goes to the form widget, so the test waits for the window to be active before
// sending it; without that the shortcut could fire nowhere.
TEST(CommandTest, MenuShortcutRunsTheItemWhileItsFormHasTheFocus) {
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  file->SetCaption("&Arquivo");
  auto* listing = new TMenuItem(&form);
  listing->SetCaption("&Listagem...");
  listing->SetShortCut("Ctrl+P");
  int clicks = 0;
  listing->OnClick = [&](TComponent* sender) {
    EXPECT_EQ(sender, listing);
    ++clicks;
  };
  file->Add(listing);
  menu->Add(file);
  form.SetMenu(menu);
  form.Show();
  form.Widget()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.Widget()));
  form.Widget()->setFocusPolicy(Qt::StrongFocus);  // a form with no control to focus
  form.Widget()->setFocus();

  // Ctrl+P on the form must reach the nested item once, with that item as the sender.
  QTest::keyClick(form.Widget(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(clicks, 1);
  // Once disabled, the shortcut no longer reaches OnClick.
  listing->SetEnabled(false);
  QTest::keyClick(form.Widget(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(clicks, 1);
}

TEST(CommandTest, MenuMayOutliveTheFormThatShowsIt) {
  // The menu is declared before the form, so the form is destroyed first and the menu must survive
  // it.
  TMainMenu menu(nullptr);
  auto* item = new TMenuItem(&menu);
  menu.Add(item);
  {
    TForm form(nullptr);
    form.SetMenu(&menu);
    form.Show();
  }
  EXPECT_EQ(menu.MenuBar(), nullptr);  // went with the form; nothing is freed twice
}

// Sheets join in the order of SetPageControl, and the first to join becomes active.
TEST(PageControlTest, SheetsJoinInOrderAndOneIsActive) {
  TForm form(nullptr);
  auto* pages = new TPageControl(&form);
  pages->SetParent(&form);
  auto* first = new TTabSheet(&form);
  first->SetCaption("Dados");
  first->SetPageControl(pages);
  auto* second = new TTabSheet(&form);
  second->SetPageControl(pages);
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), first);
  pages->SetActivePage(second);
  EXPECT_EQ(pages->ActivePage(), second);
  // Deleting a sheet must take it out of the page control's count.
  delete second;
  EXPECT_EQ(pages->PageCount(), 1);
}

// The data set gets one string field of size 10 but is not opened, so each test starts in the
// closed state. data_ is declared first, so it is destroyed after the source and navigator that
// point at it.
class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_.AddStringField("NOME", 10);
    source_.SetDataSet(&data_);
    navigator_.SetDataSource(&source_);
  }
  bool Enabled(TNavigateBtn b) const { return navigator_.ButtonEnabled(b); }

  db::TClientDataSet data_;
  db::TDataSource source_;
  TDBNavigator navigator_{nullptr};
};

// The checks follow the state: closed, then open but empty, then Insert via the Insert button,
// then two posted records. Posting leaves the cursor on the last record, so Next is disabled;
// after First, Prior is disabled.
TEST_F(NavigatorTest, ButtonsFollowStateAndPosition) {
  EXPECT_FALSE(Enabled(TNavigateBtn::nbInsert));  // closed
  data_.CreateDataSet();
  EXPECT_TRUE(Enabled(TNavigateBtn::nbInsert));
  EXPECT_FALSE(Enabled(TNavigateBtn::nbDelete));  // empty
  EXPECT_FALSE(Enabled(TNavigateBtn::nbPost));

  navigator_.BtnClick(TNavigateBtn::nbInsert);
  EXPECT_EQ(data_.State(), db::DataSetState::Insert);
  EXPECT_TRUE(Enabled(TNavigateBtn::nbPost));
  EXPECT_TRUE(Enabled(TNavigateBtn::nbCancel));
  EXPECT_FALSE(Enabled(TNavigateBtn::nbInsert));
  data_.FieldByName("NOME").SetAsString("a");
  navigator_.BtnClick(TNavigateBtn::nbPost);
  data_.Append();
  data_.FieldByName("NOME").SetAsString("b");
  data_.Post();

  EXPECT_TRUE(Enabled(TNavigateBtn::nbFirst));
  EXPECT_FALSE(Enabled(TNavigateBtn::nbNext));
  navigator_.BtnClick(TNavigateBtn::nbFirst);
  EXPECT_EQ(data_.RecNo(), 1);
  EXPECT_FALSE(Enabled(TNavigateBtn::nbPrior));
  EXPECT_TRUE(Enabled(TNavigateBtn::nbLast));
}

// The buttons as the user sees them: enabled as ButtonEnabled says after each change of the data
// set, each with its hint.
TEST_F(NavigatorTest, ButtonWidgetsFollowTheDataSetAndKeepTheirHints) {
  // Ten hints, one per button in TNavigateBtn order.
  const std::vector<std::string> hints = {"Primeiro", "Anterior", "Próximo", "Último",
                                          "Incluir",  "Excluir",  "Alterar", "Confirmar",
                                          "Cancelar", "Verificar"};
  navigator_.SetHints(hints);
  // The loop below pairs buttons[i] with TNavigateBtn value i, so it relies on findChildren
  // returning the buttons in that order.
  const QList<QToolButton*> buttons = navigator_.Widget()->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 10);
  // The steps pass through open, Insert, Browse, an append that is cancelled, a move to the first
  // record, and closing. After every step the widgets must match ButtonEnabled and keep their
  // hints.
  const std::function<void()> changes[] = {
      [&] { data_.CreateDataSet(); },
      [&] { data_.Append(); },
      [&] { data_.FieldByName("NOME").SetAsString("a"); },
      [&] { data_.Post(); },
      [&] { data_.Append(); },
      [&] { data_.Cancel(); },
      [&] { data_.First(); },
      [&] { data_.Close(); },
  };
  for (size_t step = 0; step < std::size(changes); ++step) {
    changes[step]();
    for (int i = 0; i < buttons.size(); ++i) {
      EXPECT_EQ(buttons[i]->isEnabled(), Enabled(static_cast<TNavigateBtn>(i)))
          << "step " << step << ", button " << i;
      EXPECT_EQ(buttons[i]->toolTip().toStdString(), hints[i]) << "step " << step;
    }
  }
}

// Buttons that the list of hints leaves out show their own Portuguese hint.
TEST_F(NavigatorTest, ButtonsLeftOutOfTheHintsShowTheirOwn) {
  // An empty list keeps every default hint; a one-element list replaces only the first button's
  // hint.
  const QList<QToolButton*> buttons = navigator_.Widget()->findChildren<QToolButton*>();
  ASSERT_EQ(buttons.size(), 10);
  const struct {
    std::vector<std::string> hints;
    const char* first;
    const char* last;
  } cases[] = {
      {{}, "Primeiro registro", "Atualizar os dados"},
      {{"Início"}, "Início", "Atualizar os dados"},
  };
  for (const auto& c : cases) {
    navigator_.SetHints(c.hints);
    EXPECT_EQ(buttons.front()->toolTip().toStdString(), c.first);
    EXPECT_EQ(buttons.back()->toolTip().toStdString(), c.last);
    // No tooltip may end up empty, whatever the list holds.
    for (QToolButton* button : buttons) EXPECT_FALSE(button->toolTip().isEmpty());
  }
}

// Answering no to the scripted question keeps the record; answering yes deletes it. Both questions
// are recorded with the text set through SetDeleteQuestion.
TEST_F(NavigatorTest, DeleteAsksThroughTheSeamAndHintsMayBeEmpty) {
  ScopedDialogs script;
  navigator_.SetHints({});
  data_.CreateDataSet();
  data_.Append();
  data_.FieldByName("NOME").SetAsString("a");
  data_.Post();
  navigator_.SetDeleteQuestion("Confirma exclusão?");

  script->AnswerConfirm(false);
  navigator_.BtnClick(TNavigateBtn::nbDelete);
  EXPECT_EQ(data_.RecordCount(), 1);
  script->AnswerConfirm(true);
  navigator_.BtnClick(TNavigateBtn::nbDelete);
  EXPECT_EQ(data_.RecordCount(), 0);
  ASSERT_EQ(script->Shown().size(), 2u);
  EXPECT_EQ(script->Shown()[0].text, "Confirma exclusão?");
}

}  // namespace
}  // namespace ui
