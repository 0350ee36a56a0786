// The range screen at the keyboard alone, with real key presses: the grid has the focus as
// soon as the screen opens or comes back to the front, a post asked for while a cell is still
// being typed in shows one message per error, and a text the field refuses stays in its cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "road_fixture.h"
#include "screen_fixture.h"
#include "ui/application.h"
#include "ui/db_grid.h"
#include "ui/form.h"

namespace {

using test_support::ErrorsShown;
using test_support::RangePacket;
using test_support::ScriptedServer;
using test_support::Success;

class Keyboard : public test_support::ScreenTest {
 protected:
  Cli_ped06900::TfrmRentab& OpenScreen() {
    server_.Script("GetRentab", [](const rtl::VariantArray&) {
      return Success(db::EncodePacketVariant(RangePacket({{"0000000001", 10, 20, 255, "N"}})));
    });
    server_.Script("GetSeq", [](const rtl::VariantArray&) {
      return test_support::SequenceAnswer("0000000001");
    });
    server_.Script("GetIntervalo", intervals_.Answer());
    server_.Script("SetRentab", [](const rtl::VariantArray&) { return Success(rtl::Variant()); });
    Cli_ped06900::TfrmRentab& screen = Open();
    ui::Application().ProcessMessages();
    return screen;
  }

  static QWidget* GridWidget(Cli_ped06900::TfrmRentab& screen) {
    return screen.dbgPadrao->Widget();
  }
  // Whether the keys go to the grid: the grid or its cell editor has the focus.
  static bool GridHasFocus(Cli_ped06900::TfrmRentab& screen) {
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == GridWidget(screen) || GridWidget(screen)->isAncestorOf(focus));
  }
  static QLineEdit* Editor(Cli_ped06900::TfrmRentab& screen) {
    for (QLineEdit* editor : GridWidget(screen)->findChildren<QLineEdit*>()) {
      if (editor->isVisible()) return editor;
    }
    return nullptr;
  }
  // A key as the user presses it, to whatever has the focus.
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QTest::keyClick(target, key, modifiers);
    ui::Application().ProcessMessages();
  }
  static void Type(const QString& text) {
    for (QChar c : text) {
      QWidget* target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr);
      QTest::keyClick(target, c.toLatin1());
    }
    ui::Application().ProcessMessages();
  }

  ScriptedServer server_;
  test_support::IntervalScript intervals_;
};

TEST_F(Keyboard, GridHasTheFocusWhenTheScreenOpensOrComesBack) {
  Cli_ped06900::TfrmRentab& screen = OpenScreen();
  EXPECT_TRUE(GridHasFocus(screen)) << "on opening";

  // Another window in front, then the screen brought back as the Módulos menu does.
  ui::TForm other(nullptr);
  other.SetFormStyle(ui::TFormStyle::fsMDIChild);
  other.Show();
  ui::Application().ProcessMessages();
  ASSERT_FALSE(GridHasFocus(screen));
  Open();
  ui::Application().ProcessMessages();
  EXPECT_TRUE(GridHasFocus(screen)) << "brought back";

  // Insert works without a click: a new range starts.
  Key(Qt::Key_Insert);
  EXPECT_EQ(screen.cdsRentab->State(), db::DataSetState::Insert);
}

// Ctrl+Enter while the initial percentage is still being typed: the typed text goes into the
// range once, and each failed check shows its message once.
TEST_F(Keyboard, PostWithTheEditorOpenShowsEachMessageOnce) {
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"30", "Valor Inicial deve ser menor que o Valor Final."},
      {"15", "Valor já cadastrado em outro intervalo."},
  };
  intervals_.Hold(15, {"0000000001"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Cli_ped06900::TfrmRentab& screen = OpenScreen();
    dialogs_->ClearShown();
    Key(Qt::Key_Insert);
    screen.cdsRentabVRPERCFIMRENT->SetAsFloat(25);
    screen.cdsRentabVRCORRENT->SetAsFloat(255);
    screen.dbgPadrao->SetSelectedIndex(0);
    Type(c.typed);
    ASSERT_NE(Editor(screen), nullptr);
    Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(ErrorsShown(*dialogs_), std::vector<std::string>{c.message});
    EXPECT_EQ(screen.cdsRentab->State(), db::DataSetState::Insert);
    EXPECT_EQ(screen.cdsRentabVRPERCINIRENT->AsString(), c.typed);
    screen.cdsRentab->Cancel();
    Close();
  }
}

// A text the percentage field refuses: one message, the editor stays on the cell with the text
// selected, and nothing typed is lost, however the user tried to leave the cell.
TEST_F(Keyboard, RefusedTextStaysInItsCellSelected) {
  const Qt::Key leaving[] = {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Down};
  for (const QString& typed : {QString("12.5"), QString("abc")}) {
    for (Qt::Key key : leaving) {
      SCOPED_TRACE(typed.toStdString() + " then key " + std::to_string(key));
      Cli_ped06900::TfrmRentab& screen = OpenScreen();
      dialogs_->ClearShown();
      screen.dbgPadrao->SetSelectedIndex(0);
      Type(typed);
      Key(key);
      EXPECT_EQ(ErrorsShown(*dialogs_).size(), 1u);
      QLineEdit* editor = Editor(screen);
      ASSERT_NE(editor, nullptr);
      EXPECT_EQ(editor->text(), typed);
      EXPECT_EQ(editor->selectedText(), typed);
      EXPECT_EQ(screen.dbgPadrao->SelectedIndex(), 0);
      EXPECT_EQ(screen.cdsRentab->RecNo(), 1);
      EXPECT_DOUBLE_EQ(screen.cdsRentabVRPERCINIRENT->AsFloat(), 10);
      screen.cdsRentab->Cancel();
      Close();
    }
  }
}

}  // namespace
