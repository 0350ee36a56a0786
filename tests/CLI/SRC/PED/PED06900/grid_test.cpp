// The range grid as the user works it: check boxes and colour patches as painted, the colour
// and flag commands with their keys, where typing is allowed, the search, the hints, the
// listing and print enabling, the repaint on activation, and the print button opening the
// report screen modally.
#include <gtest/gtest.h>

#include <QEvent>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <QGuiApplication>
#include <functional>
#include <utility>

#include "Cli_ped06901.h"
#include "Cli_ped06901_report.h"
#include "frm/report_table.h"
#include "screen_fixture.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/keys.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/speed_button.h"

namespace {

using test_support::Range;
using test_support::ScriptedServer;

// Grid column indexes as the tests select them: start percentage, end percentage, flag, colour.
enum Col { kStart = 0, kEnd = 1, kFlag = 2, kColour = 3 };

// Owns the scripted server and a pointer to the open screen. OpenWith must run before Painted or
// Press, since both dereference screen_.
class Grid : public test_support::ScreenTest {
 protected:
  // Serves `rows` (any flag or colour, as a scripted server may) and opens the screen.
  Cli_ped06900::TfrmRentab& OpenWith(const db::DataPacket& rows) {
    // The packet is encoded once and captured by value, so every GetRentab call returns the same
    // rows.
    server_.Script("GetRentab", [packet = db::EncodePacketVariant(rows)](const rtl::VariantArray&) {
      return test_support::Success(packet);
    });
    screen_ = &Open();
    // Handles pending events, such as those of showing the screen, before the test reads cell
    // rectangles.
    ui::Application().ProcessMessages();
    return *screen_;
  }

  // The grid as painted now, in its own coordinates, and the colour of one pixel of it.
  QImage Painted() {
    // Handles pending repaints before grabbing the image. Otherwise the image could show the grid
    // from before the last selection change.
    ui::Application().ProcessMessages();
    return screen_->dbgPadrao->Widget()->grab().toImage();
  }
  // Converts a Qt pixel to ui::TColor through ui::RGB, so it compares directly with the ui colour
  // constants.
  static ui::TColor PixelAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return ui::RGB(c.red(), c.green(), c.blue());
  }

  // Calls the grid's OnKeyDown handler directly, not through Qt, and returns the key as the
  // handler left it. 0 means the key was consumed (Ctrl+F, Ctrl+R); an unchanged value means it
  // was left alone.
  uint16_t Press(uint16_t key, ui::TShiftState shift = {}) {
    screen_->dbgPadrao->OnKeyDown(screen_->dbgPadrao, key, shift);
    return key;
  }

  ScriptedServer server_;
  Cli_ped06900::TfrmRentab* screen_ = nullptr;
};

// Six ranges covering the flags "S", "N", "", "X" and lower-case "s", the colours 255, 65280,
// 16711680 and 0, a fractional 12.5, and one null colour.
db::DataPacket FlagsAndColours() {
  db::DataPacket packet = test_support::RangePacket({{"0000000001", 0, 1, 255, "S"},
                                                     {"0000000002", 2, 3, 65280, "N"},
                                                     {"0000000003", 4, 5, 16711680, ""},
                                                     {"0000000004", 6, 7, 0, "X"},
                                                     {"0000000005", 8, 9, 12.5, "s"},
                                                     {"0000000006", 10, 11, 0, "N"}});
  // Column 3 holds the colour. The literal list gives every row a number there, so row 5 is set to
  // null after the packet is built.
  packet.rows[5][3] = rtl::Variant::Null();  // a range without a colour
  return packet;
}

TEST_F(Grid, FlagCellsShowTheBoxAndColourCellsTheRangesColourHighlightedOrNot) {
  OpenWith(FlagsAndColours());
  const ui::TColor infoBk = ui::ColorToRGB(ui::clInfoBk);
  struct Row {
    int row;
    bool box;
    bool ticked;
    ui::TColor fill;  // of the colour cell
  };
  // Expected drawing: only "S" ticks the box, and "N" and "" draw an empty box. "X" and "s" draw
  // no box. 255, 65280, 16711680 and 0 paint red, lime, blue and black, while 12.5 and null paint
  // the empty clInfoBk.
  const Row rows[] = {{0, true, true, ui::clRed},   {1, true, false, ui::clLime},
                      {2, true, false, ui::clBlue}, {3, false, false, ui::clBlack},
                      {4, false, false, infoBk},    {5, true, false, infoBk}};
  // The current row is drawn highlighted: its cells must show the same box and colour.
  for (int current : {5, 0, 1}) {
    // RecNo is 1-based, so grid row `current` is record current + 1.
    screen_->cdsRentab->SetRecNo(current + 1);
    // Row 1 is made current on the colour column and the other rows on the flag column, so both
    // kinds of highlighted cell are checked.
    screen_->dbgPadrao->SetSelectedIndex(current == 1 ? kColour : kFlag);
    const QImage image = Painted();
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "row " << r.row << ", current " << current);
      const ui::TRect flag = screen_->dbgPadrao->CellRect(kFlag, r.row);
      // The probes reach 5 pixels down and 13 pixels across from the box's left edge. A shorter
      // cell would place them outside the box.
      ASSERT_GE(flag.Height(), 14);
      const int x = flag.Left + screen_->DesignScale()(36);  // 36 designed pixels in
      // Sampled at the cell's top-left corner, left of the box, so it follows whether the row is
      // drawn plain or highlighted.
      const ui::TColor background = PixelAt(image, flag.Left + 2, flag.Top + 2);
      // Probes relative to the box edge x: x+2 is the black frame and x+13 is silver. x itself and
      // x+12 show the cell beneath. x+10, four pixels down, is black when ticked and white when
      // not. With no box, every probe equals the background.
      EXPECT_EQ(PixelAt(image, x + 2, flag.Top + 2), r.box ? ui::clBlack : background) << "frame";
      EXPECT_EQ(PixelAt(image, x + 13, flag.Top + 5), r.box ? ui::clSilver : background);
      EXPECT_EQ(PixelAt(image, x, flag.Top), background) << "olive shows the cell beneath";
      EXPECT_EQ(PixelAt(image, x + 12, flag.Top + 5), background) << "so does the gap";
      EXPECT_EQ(PixelAt(image, x + 10, flag.Top + 4),
                r.ticked ? ui::clBlack : (r.box ? ui::clWhite : background));
      const ui::TRect colour = screen_->dbgPadrao->CellRect(kColour, r.row);
      EXPECT_EQ(PixelAt(image, (colour.Left + colour.Right) / 2, (colour.Top + colour.Bottom) / 2),
                r.fill);
    }
  }
}

// A new range in an empty list: no check box yet (no range is stored), and the colour cell
// shows the empty colour until one is picked.
TEST_F(Grid, TheNewRowOfAnEmptyListIsDrawnWithoutABox) {
  OpenWith(test_support::RangePacket({}));
  screen_->cdsRentab->Insert();
  const QImage image = Painted();
  const ui::TRect flag = screen_->dbgPadrao->CellRect(kFlag, 0);
  ASSERT_GE(flag.Height(), 14);
  const ui::TColor background = PixelAt(image, flag.Left + 2, flag.Top + 2);
  for (int x = flag.Left + screen_->DesignScale()(36);
       x < flag.Left + screen_->DesignScale()(36) + 13; ++x) {
    EXPECT_EQ(PixelAt(image, x, flag.Top + 2), background) << x;
  }
  const ui::TRect colour = screen_->dbgPadrao->CellRect(kColour, 0);
  EXPECT_EQ(PixelAt(image, (colour.Left + colour.Right) / 2, (colour.Top + colour.Bottom) / 2),
            ui::ColorToRGB(ui::clInfoBk));
}

// The two commands while a range is being inserted, and with no range at all.
TEST_F(Grid, ColourAndFlagCommandsWhileInsertingAndWithNoRange) {
  // Each case sets whether the list starts empty, whether an insert starts first, which column is
  // double-clicked, and the data set state expected afterwards.
  struct Case {
    const char* what;
    bool emptyList;
    bool insertFirst;
    int column;
    db::DataSetState after;
  };
  const Case cases[] = {
      {"colour while inserting", false, true, kColour, db::DataSetState::Insert},
      {"colour with no range: the data set starts an insert", true, false, kColour,
       db::DataSetState::Insert},
      {"flag while inserting: nothing", false, true, kFlag, db::DataSetState::Insert},
      {"flag with no range: nothing", true, false, kFlag, db::DataSetState::Browse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens a fresh screen and closes it at the end, so no case inherits another's data
    // set state.
    OpenWith(c.emptyList ? test_support::RangePacket({}) : FlagsAndColours());
    if (c.insertFirst) screen_->cdsRentab->Insert();
    // Remembered so the flag cases can check that the double-click left the flag alone.
    const std::string flagBefore = screen_->cdsRentabIDBLOQUEIAPED->AsString();
    screen_->dbgPadrao->SetSelectedIndex(c.column);
    // The dialog's answer must be scripted before the double-click opens the colour dialog.
    if (c.column == kColour) dialogs_->AnswerColor(ui::clRed);
    screen_->dbgPadraoDblClick(screen_->dbgPadrao);
    EXPECT_EQ(screen_->cdsRentab->State(), c.after);
    if (c.column == kColour) {
      // The chosen clRed is read back as 255. Whether the insert was started by hand or by the
      // data set, the flag holds "N".
      EXPECT_EQ(screen_->cdsRentabVRCORRENT->AsFloat(), 255);
      EXPECT_EQ(screen_->cdsRentabIDBLOQUEIAPED->AsString(), "N") << "a new range's default";
    } else {
      EXPECT_EQ(screen_->cdsRentabIDBLOQUEIAPED->AsString(), flagBefore);
    }
    Close();
  }
}

TEST_F(Grid, ColourCommandStoresTheChosenColourAndFollowsTheDialogsLastChoice) {
  OpenWith(FlagsAndColours());
  screen_->dbgPadrao->SetSelectedIndex(kColour);
  dialogs_->AnswerColor(std::nullopt);  // cancelled: nothing changes
  screen_->dbgPadraoDblClick(screen_->dbgPadrao);
  EXPECT_EQ(screen_->cdsRentab->State(), db::DataSetState::Browse);

  dialogs_->AnswerColor(ui::clRed);
  // Shift+F9 on the colour column opens the dialog just as the double-click does. The row goes
  // into Edit with 255 stored.
  EXPECT_EQ(Press(ui::VK_F9, ui::TShiftFlag::ssShift), ui::VK_F9) << "the key is left as it was";
  EXPECT_EQ(screen_->cdsRentab->State(), db::DataSetState::Edit);
  EXPECT_EQ(screen_->cdsRentabVRCORRENT->AsFloat(), 255);
  // Listing and print stay disabled while a change is pending, and come back once it is cancelled.
  EXPECT_FALSE(screen_->mnuListagem->Enabled());
  EXPECT_FALSE(screen_->sbtImprimir->Enabled());

  screen_->cdsRentab->Cancel();
  EXPECT_TRUE(screen_->mnuListagem->Enabled());
  EXPECT_TRUE(screen_->sbtImprimir->Enabled());

  screen_->cdsRentab->Next();
  dialogs_->AnswerColor(ui::clBlue);
  screen_->dbgPadraoDblClick(screen_->dbgPadrao);
  // Initial colour of each dialog opening: clInfoBk twice (the first choice was cancelled), then
  // clRed, the last one chosen. Row 1's own colour, 65280, is never used.
  const std::vector<ui::TColor> initials = {ui::ColorToRGB(ui::clInfoBk),
                                            ui::ColorToRGB(ui::clInfoBk), ui::clRed};
  EXPECT_EQ(dialogs_->ColorDialogInitials(), initials) << "not preset from the range";
  screen_->cdsRentab->Cancel();
}

TEST_F(Grid, FlagCommandSwitchesTheFlagAndBackWithSpaceOnly) {
  OpenWith(FlagsAndColours());
  screen_->dbgPadrao->SetSelectedIndex(kFlag);
  // Row 0 holds "S". Ctrl+Space switches it to "N" and starts an edit, and plain Space switches it
  // back.
  Press(ui::VK_SPACE, ui::TShiftFlag::ssCtrl);
  EXPECT_EQ(screen_->cdsRentabIDBLOQUEIAPED->AsString(), "N");
  EXPECT_EQ(screen_->cdsRentab->State(), db::DataSetState::Edit);
  Press(ui::VK_SPACE);
  EXPECT_EQ(screen_->cdsRentabIDBLOQUEIAPED->AsString(), "S");
  Press(ui::VK_F9);  // F9 belongs to the colour column
  EXPECT_EQ(screen_->cdsRentabIDBLOQUEIAPED->AsString(), "S");
  EXPECT_EQ(screen_->cdsRentab->State(), db::DataSetState::Edit);
  screen_->cdsRentab->Cancel();

  // Space in any other column starts no edit.
  for (int column : {kStart, kEnd, kColour}) {
    screen_->dbgPadrao->SetSelectedIndex(column);
    Press(ui::VK_SPACE);
    EXPECT_EQ(screen_->cdsRentab->State(), db::DataSetState::Browse) << column;
  }
  EXPECT_TRUE(dialogs_->Shown().empty()) << "no dialog opened by space or F9 elsewhere";
}

TEST_F(Grid, ListingAndPrintComeBackAfterAPostACancelAndAClose) {
  // GetIntervalo answers a packet holding only a ten-character NRSEQRENT field and no rows, and
  // SetRentab succeeds, so the Post ending can complete.
  server_.Script("GetIntervalo", [](const rtl::VariantArray&) {
    db::DataPacket none;
    db::FieldDef key;
    key.name = "NRSEQRENT";
    key.type = db::FieldType::String;
    key.size = 10;
    none.fields = {key};
    return test_support::Success(db::EncodePacketVariant(none));
  });
  server_.Script("SetRentab",
                 [](const rtl::VariantArray&) { return test_support::Success(rtl::Variant()); });
  // Three ways to end the edit. Each is applied to a freshly opened screen after Space has put the
  // row into Edit.
  const std::pair<const char*, std::function<void(db::TClientDataSet&)>> ends[] = {
      {"post", [](db::TClientDataSet& ranges) { ranges.Post(); }},
      {"cancel", [](db::TClientDataSet& ranges) { ranges.Cancel(); }},
      {"close", [](db::TClientDataSet& ranges) { ranges.Close(); }},
  };
  for (const auto& [what, end] : ends) {
    SCOPED_TRACE(what);
    OpenWith(FlagsAndColours());
    screen_->dbgPadrao->SetSelectedIndex(kFlag);
    Press(ui::VK_SPACE);
    // ASSERT, because the checks after end() mean something only if the edit first disabled both
    // commands.
    ASSERT_FALSE(screen_->mnuListagem->Enabled());
    ASSERT_FALSE(screen_->sbtImprimir->Enabled());
    end(*screen_->cdsRentab);
    EXPECT_TRUE(screen_->mnuListagem->Enabled());
    EXPECT_TRUE(screen_->sbtImprimir->Enabled());
    Close();
  }
}

TEST_F(Grid, ActivationRepaintsTheScreenAtOnce) {
  OpenWith(FlagsAndColours());
  // Counts paint events on each widget it is installed on. It returns false, so every event still
  // reaches its widget.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  Painted();  // shown and painted once: what follows is a repaint
  QWidget* form = screen_->Widget();
  // The form is appended to its own children list, so its paints are counted too.
  const QList<QWidget*> painted = form->findChildren<QWidget*>() << form;
  for (QWidget* widget : painted) widget->installEventFilter(&counter);
  // The activation handler is called directly and the paints are counted before any event
  // processing, so only a synchronous repaint can pass.
  screen_->Anterior1Click(screen_);
  EXPECT_GT(counter.paints, 0) << "painted before the event loop turns";
  for (QWidget* widget : painted) widget->removeEventFilter(&counter);
}

TEST_F(Grid, SearchInAPercentageColumnFindsTheRangeHoldingAValue) {
  // Three ranges, 0–100, 100.01–200 and 300–400, with a gap between 200 and 300.
  OpenWith(test_support::RangePacket({{"0000000001", 0, 100, 255, "N"},
                                      {"0000000002", 100.01, 200, 255, "N"},
                                      {"0000000003", 300, 400, 255, "N"}}));
  struct Case {
    int column;
    const char* typed;
    const char* found;  // the key of the range made current; null: not found
  };
  // "150" lies in the second range for either column. "100,01" uses a comma decimal and matches
  // the second range's start. "250" falls in the gap, so an information prompt is expected
  // instead.
  const Case cases[] = {
      {kStart, "150", "0000000002"},    {kEnd, "150", "0000000002"},
      {kStart, "100,01", "0000000002"}, {kStart, "350", "0000000003"},
      {kStart, "250", nullptr},         {kEnd, "40", "0000000003"},  // the text of "400"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " in column " << c.column);
    // Each search starts from the first record, so a range found by the previous case cannot pass
    // for this one.
    screen_->cdsRentab->First();
    screen_->dbgPadrao->SetSelectedIndex(c.column);
    dialogs_->ClearShown();
    dialogs_->AnswerInput(std::string(c.typed));
    // Ctrl+F is consumed (returned as 0) whether or not a range is found.
    EXPECT_EQ(Press('F', ui::TShiftFlag::ssCtrl), 0);
    if (c.found) {
      EXPECT_EQ(screen_->cdsRentabNRSEQRENT->AsString(), c.found);
    } else {
      EXPECT_EQ(dialogs_->Shown().back().kind, ui::PromptKind::Information);
    }
  }
}

TEST_F(Grid, SearchIsNotOfferedOnTheColourAndFlagColumns) {
  OpenWith(FlagsAndColours());
  for (int column : {kStart, kEnd, kFlag, kColour}) {
    screen_->dbgPadrao->SetSelectedIndex(column);
    // Called as when the column is entered; it sets the search button and menu for the selected
    // column.
    screen_->dbgPadraoColEnter(screen_->dbgPadrao);
    const bool offered = column == kStart || column == kEnd;
    EXPECT_EQ(screen_->sbtPesquisar->Enabled(), offered) << column;
    EXPECT_EQ(screen_->mnuPesquisar->Enabled(), offered) << column;
    dialogs_->ClearShown();
    if (offered) dialogs_->AnswerInput(std::nullopt);  // the prompt opens; cancelled
    // On the flag and colour columns, Ctrl+F comes back unchanged and no prompt opens.
    EXPECT_EQ(Press('F', ui::TShiftFlag::ssCtrl), offered ? 0 : 'F') << column;
    EXPECT_EQ(dialogs_->Shown().size(), offered ? 1u : 0u) << column;
  }
}

// Each hint names the key that does what its button does, and the key does it.
TEST_F(Grid, EveryHintNamesTheKeyOfItsButtonsCommand) {
  OpenWith(FlagsAndColours());
  EXPECT_EQ(screen_->sbtImprimir->Hint(), "Relatório de rentabilidade (Ctrl+R)");
  // Commands without a button are skipped. Every other command needs a non-zero key whose text
  // appears in parentheses in its button's hint.
  for (const frm::TGridCommand& command : screen_->Commands()) {
    if (!command.button) continue;
    EXPECT_NE(command.key.code, 0) << command.name << " has no key";
    EXPECT_NE((screen_->*command.button)->Hint().find("(" + frm::KeyText(command.key) + ")"),
              std::string::npos)
        << command.name;
  }
  Cli_ped06901::TfrmRelRentab* shown = nullptr;
  // The report opens modally, so Press would not return until it closes. The zero-delay timer runs
  // inside that modal loop, takes the form and closes it.
  QTimer::singleShot(0, [&] {
    shown = Cli_ped06901::frmRelRentab;
    shown->Close();
  });
  EXPECT_EQ(Press('R', ui::TShiftFlag::ssCtrl), 0);
  EXPECT_NE(shown, nullptr) << "Ctrl+R opens the report screen";
}

TEST_F(Grid, TypingIsAllowedInThePercentageColumnsOnly) {
  OpenWith(FlagsAndColours());
  for (int column : {kFlag, kStart, kColour, kEnd}) {
    screen_->dbgPadrao->SetSelectedIndex(column);
    // Simulates clicking the cell. Afterwards the editing option is set only for the two
    // percentage columns.
    screen_->dbgPadraoCellClick(screen_->dbgPadrao->Columns()[column]);
    EXPECT_EQ(screen_->dbgPadrao->Options().Contains(ui::TDBGridOption::dgEditing),
              column == kStart || column == kEnd)
        << column;
  }
}

TEST_F(Grid, PrintOpensTheReportScreenModallyAFreshOneEachTime) {
  OpenWith(FlagsAndColours());
  // Paired with UnregisterFromHost at the end of the test.
  Cli_ped06901::RegisterWithHost();  // as loading the module does
  // Two prints check that each one creates, shows and releases its own report form.
  for (int print = 0; print < 2; ++print) {
    Cli_ped06901::TfrmRelRentab* shown = nullptr;
    // Runs inside the modal loop, so these checks see the form while it is showing.
    QTimer::singleShot(0, [&] {
      shown = Cli_ped06901::frmRelRentab;
      EXPECT_TRUE(Cli_ped06901::boIdCriado);
      EXPECT_TRUE(shown->Modal());
      EXPECT_EQ(shown->Caption(), "Rentabilidade");
      EXPECT_EQ(shown->lblCodTela->Caption(), "PED06901");
      EXPECT_EQ(shown->lblCodRel->Caption(), "PED069");
      // Once it has appeared the screen is idle: no hourglass, the range report chosen.
      EXPECT_EQ(ui::Screen().Cursor(), ui::crDefault);
      EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
      EXPECT_EQ(shown->Reports().size(), 2u);
      EXPECT_EQ(shown->Reports().front().name, "Faixas de rentabilidade");
      EXPECT_EQ(shown->Chosen(), 0);
      shown->Close();
    });
    screen_->sbtImprimir->Click();
    EXPECT_NE(shown, nullptr);
    // Once Click returns, the form has been closed, boIdCriado is false and the cursor is back to
    // default.
    EXPECT_FALSE(Cli_ped06901::boIdCriado);
    EXPECT_EQ(ui::Screen().Cursor(), ui::crDefault);
    ui::Application().ProcessMessages();
  }
  EXPECT_EQ(screen_->cdsRentab->RecordCount(), 6) << "the list is untouched";
  Cli_ped06901::UnregisterFromHost();
}

// The listing draws the flag and colour cells with the grid's own drawing, on the page's
// canvas: a check box and a colour patch, not "S" and 255.
TEST_F(Grid, ListingCellsAreDrawnAsTheGridDrawsThem) {
  OpenWith(FlagsAndColours());
  const frm::ReportTable listing = screen_->ListingTable();
  ASSERT_EQ(listing.columns.size(), 4u);
  // painter takes a canvas, a cell rectangle, a row and a column, and draws that cell of the
  // listing.
  ASSERT_TRUE(listing.painter);
  struct Cell {
    size_t row;
    bool ticked;
    ui::TColor fill;
  };
  for (const Cell& c : {Cell{0, true, ui::clRed}, Cell{1, false, ui::clLime}}) {
    SCOPED_TRACE(c.row);
    ui::TBitmap flag(160, 20);
    listing.painter(flag.Canvas(), ui::Bounds(0, 0, 160, 20), c.row, kFlag);
    // The same scaled 36-pixel offset as in the grid, measured from the bitmap's left edge.
    const int x = screen_->DesignScale()(36);  // where the grid puts the box
    EXPECT_EQ(flag.Pixel(x + 2, 2), ui::clBlack) << "the box's frame";
    EXPECT_EQ(flag.Pixel(x + 10, 4), c.ticked ? ui::clBlack : ui::clWhite) << "the tick";
    ui::TBitmap colour(120, 20);
    listing.painter(colour.Canvas(), ui::Bounds(0, 0, 120, 20), c.row, kColour);
    EXPECT_EQ(colour.Pixel(60, 10), c.fill);
    // A pixel near the corner must also carry the fill, so the patch covers the whole cell.
    EXPECT_EQ(colour.Pixel(4, 3), c.fill) << "the whole cell, no number over it";
  }
}

}  // namespace
