// The range screen as a user sees it once opened: caption and code, the grid's columns, the
// fields behind them, the message texts, the pictures, the colour dialog and the connection.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QSettings>
#include <QStyle>
#include <QTableView>

#include "Cli_ped06900_pictures.h"
#include "screen_fixture.h"
#include "ui/application.h"
#include "ui/label.h"
#include "ui/panel.h"

namespace {

using test_support::RealServer;

// Each test opens the screen against a fresh RealServer, so every test starts from the server's
// empty range table and has no saved state from an earlier test in the fixture.
class Layout : public test_support::ScreenTest {
 protected:
  // The server is made before Open because RealServer's constructor points the host's server
  // address at its own port; opened first, the screen would connect to whatever address was set
  // before.
  void SetUp() override {
    ScreenTest::SetUp();
    server_ = std::make_unique<RealServer>();
    screen_ = &Open();
  }
  std::unique_ptr<RealServer> server_;
  // Points at the screen Open returned in SetUp; a test that closes and reopens reaches the new
  // screen through Cli_ped06900::frmRentab instead.
  Cli_ped06900::TfrmRentab* screen_ = nullptr;
};

TEST_F(Layout, FormShowsItsCaptionAndScreenCode) {
  EXPECT_EQ(screen_->Caption(), "Rentabilidade");
  EXPECT_EQ(screen_->lblCodTela->Caption(), "PED06900");
}

TEST_F(Layout, GridShowsFourColumnsInOrderAndNeverTheKey) {
  struct Expected {
    const char* field;
    const char* title;
    int width;
    bool readOnly;
    ui::TAlignment alignment;
  };
  const Expected expected[] = {
      {"VRPERCINIRENT", "Porcentagem Inicial", 105, false, ui::TAlignment::taLeftJustify},
      {"VRPERCFIMRENT", "Porcentagem Final", 103, false, ui::TAlignment::taLeftJustify},
      {"IDBLOQUEIAPED", "Bloqueia Pedido", 89, true, ui::TAlignment::taCenter},
      {"VRCORRENT", "Cor", 153, false, ui::TAlignment::taLeftJustify},
  };
  ui::TDBGrid& grid = *screen_->dbgPadrao;
  // The grid's widget may be the QTableView itself or a container holding one, so a child view is
  // searched for when the cast fails.
  auto* view = qobject_cast<QTableView*>(grid.Widget());
  if (!view) view = grid.Widget()->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  QAbstractItemModel& model = *view->model();
  // Both the grid's column list and the Qt model are counted, so an extra column in either one
  // fails the test.
  ASSERT_EQ(grid.Columns().Count(), 4);
  ASSERT_EQ(model.columnCount(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].field);
    ui::TColumn& column = *grid.Columns()[i];
    EXPECT_EQ(column.FieldName(), expected[i].field);
    // The column must be bound to the very field object of cdsRentab, not to a same-named field of
    // another dataset.
    EXPECT_EQ(column.Field(), screen_->cdsRentab->FindField(expected[i].field));
    EXPECT_EQ(column.Title().Caption(), expected[i].title);
    EXPECT_EQ(column.Title().Caption(), column.Field()->DisplayLabel());
    EXPECT_EQ(model.headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              expected[i].title);
    // Widths are design pixels passed through the form's scale; at a scale of one, the first
    // column is 105 pixels.
    EXPECT_EQ(column.Width(), screen_->DesignScale()(expected[i].width));
    // Only the flag column is read-only.
    EXPECT_EQ(column.ReadOnly(), expected[i].readOnly);
    EXPECT_EQ(column.Title().Alignment(), expected[i].alignment);
    EXPECT_TRUE(column.Visible());
  }
}

// The layout was designed for text 13 pixels high; in the font the client runs with, every
// title reads in full and the columns keep their designed proportions.
TEST_F(Layout, TitlesReadInFullAndTheDesignedProportionsHold) {
  // Unlike the previous test, this one requires the widget to be the QTableView itself.
  auto* view = qobject_cast<QTableView*>(screen_->dbgPadrao->Widget());
  ASSERT_NE(view, nullptr);
  const QHeaderView& header = *view->horizontalHeader();
  const QFontMetrics metrics(header.font());
  const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  const int designed[] = {105, 103, 89, 153};
  const int firstWidth = header.sectionSize(0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QString title = header.model()->headerData(i, Qt::Horizontal).toString();
    // The title's text width plus the header margin on both sides must fit in the section.
    EXPECT_LE(metrics.horizontalAdvance(title) + 2 * margin, header.sectionSize(i));
    // With a tolerance of 0.02, the flag column's designed ratio of 89/105 ≈ 0.848 lets its width
    // over the first lie between about 0.828 and 0.868.
    EXPECT_NEAR(double(header.sectionSize(i)) / firstWidth, double(designed[i]) / designed[0],
                0.02);
  }
}

// The grid fills its page and grows with the window; the screen code stays at the right.
TEST_F(Layout, GridGrowsWithTheWindowAndTheCodeStaysAtTheRight) {
  // Pending events are processed so the first layout is applied before the size is read.
  ui::Application().ProcessMessages();
  const QWidget* grid = screen_->dbgPadrao->Widget();
  const QSize before = grid->size();
  screen_->SetWindowState(ui::TWindowState::wsMaximized);
  ui::Application().ProcessMessages();
  EXPECT_GT(grid->width(), before.width() + 200);
  EXPECT_GT(grid->height(), before.height() + 200);
  const QWidget* label = screen_->lblCodTela->Widget();
  const QWidget* toolbar = screen_->panMenu->Widget();
  // With a toolbar 800 pixels wide, the label's left edge must lie past 600 and its right edge
  // within 800.
  EXPECT_GT(label->geometry().left(), toolbar->width() * 3 / 4);
  EXPECT_LE(label->geometry().right(), toolbar->width());
}

// A width the user gives a column is there again at the next opening of the screen.
TEST_F(Layout, ColumnWidthsTheUserSetsComeBackAtTheNextOpening) {
  // Removing the saved group makes the first opening use the designed widths.
  QSettings().remove("grades");
  // Re-read at each call because Close and Open replace the screen, and screen_ would still point
  // at the closed one.
  auto header = [] {
    return qobject_cast<QTableView*>(Cli_ped06900::frmRentab->dbgPadrao->Widget())
        ->horizontalHeader();
  };
  // The flag column is left alone, so its width must come back as designed, showing that only the
  // changed columns are restored.
  const int designedFlag = header()->sectionSize(2);
  header()->resizeSection(0, 211);  // as the user's drag does
  header()->resizeSection(3, 57);
  Close();
  Open();
  EXPECT_EQ(header()->sectionSize(0), 211);
  EXPECT_EQ(header()->sectionSize(2), designedFlag);
  EXPECT_EQ(header()->sectionSize(3), 57);

  // A kept width that makes no sense is ignored.
  QSettings().setValue("grades/PED06900/VRPERCFIMRENT", "larga");
  // A stored number far wider than any window is dropped like the text value above, and the
  // designed width is used.
  QSettings().setValue("grades/PED06900/VRCORRENT", 100000);
  // Computed on the still-open screen, before closing.
  const int designedEnd = Cli_ped06900::frmRentab->DesignScale()(103);
  Close();
  Open();
  EXPECT_EQ(header()->sectionSize(1), designedEnd);
  EXPECT_EQ(header()->sectionSize(3), Cli_ped06900::frmRentab->DesignScale()(153));
  // Removed again so the kept widths do not reach later tests.
  QSettings().remove("grades");
}

TEST_F(Layout, RangeRecordFieldsCarryTheirTypesLabelsVisibilityAndProviderFlags) {
  struct Expected {
    const char* name;
    db::FieldType type;
    int size;
    const char* label;
    bool visible;
    db::ProviderFlags flags;
  };
  const Expected expected[] = {
      {"NRSEQRENT", db::FieldType::String, 10, "NRSEQRENT", false, {}},
      {"VRPERCINIRENT", db::FieldType::Float, 0, "Porcentagem Inicial", true, {}},
      {"VRPERCFIMRENT", db::FieldType::Float, 0, "Porcentagem Final", true, {}},
      {"VRCORRENT", db::FieldType::Float, 0, "Cor", false, {}},
      {"IDBLOQUEIAPED", db::FieldType::String, 1, "Bloqueia Pedido", false,
       db::ProviderFlags::None()},
  };
  db::TClientDataSet& ranges = *screen_->cdsRentab;
  ASSERT_EQ(ranges.FieldCount(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].name);
    db::TField& field = ranges.Field(i);
    EXPECT_EQ(field.FieldName(), expected[i].name);
    EXPECT_EQ(field.DataType(), expected[i].type);
    EXPECT_EQ(field.Size(), expected[i].size);
    EXPECT_EQ(field.DisplayLabel(), expected[i].label);
    EXPECT_EQ(field.Visible(), expected[i].visible);
    EXPECT_EQ(field.GetProviderFlags(), expected[i].flags);
  }
  // The sequence and auxiliary datasets are checked only for their key sizes, which match the
  // 10-character range key.
  EXPECT_EQ(screen_->cdsSequencia->FieldByName("SEQUENCIAL").Size(), 10);
  EXPECT_EQ(screen_->cdsAuxiliar->FieldByName("NRSEQRENT").Size(), 10);
  EXPECT_FALSE(screen_->cdsSequencia->Active()) << "opened by its first answer only";
  EXPECT_FALSE(screen_->cdsAuxiliar->Active());
}

TEST_F(Layout, EachMessageKeyYieldsItsWholeText) {
  const std::pair<const char*, const char*> messages[] = {
      {"Excl", "Confirma exclusão?"},
      {"Vr_Ini", "Valor Inicial deve ser informado."},
      {"Vr_Fim", "Valor Final deve ser informado."},
      {"Cor", "Cor deve ser definida."},
      {"Inic<Fina", "Valor Inicial deve ser menor que o Valor Final."},
      {"Interv", "Valor já cadastrado em outro intervalo."},
  };
  // Comparing the line count means a message with no entry in this table also fails.
  EXPECT_EQ(screen_->msgPadrao->Lines.size(), std::size(messages));
  for (const auto& [key, text] : messages) {
    EXPECT_EQ(screen_->msgPadrao->Msg(key), text) << key;
  }
  // The delete question is the same text as the "Excl" message.
  EXPECT_EQ(screen_->DeleteQuestion(), "Confirma exclusão?");
}

// The three pictures sit side by side at lefts 391, 407 and 423, each 16 pixels after the one
// before, matching their 16-pixel width.
TEST_F(Layout, HiddenImagesHoldTheThreePictures) {
  const struct {
    ui::TImage* image;
    ui::TBitmap picture;
    int left;
  } images[] = {{screen_->imgCheck, Cli_ped06900::CheckPicture(), 391},
                {screen_->imgUncheck, Cli_ped06900::UncheckPicture(), 407},
                {screen_->imgDescheck, Cli_ped06900::DescheckPicture(), 423}};
  for (const auto& c : images) {
    SCOPED_TRACE(c.image->Name());
    EXPECT_FALSE(c.image->Visible());
    EXPECT_EQ(c.image->Parent(), static_cast<ui::TWinControl*>(screen_->panNavigator));
    EXPECT_EQ(c.image->BoundsRect(), ui::Bounds(c.left, 2, 16, 16));
    // The size is asserted before the pixel loop so that no pixel outside the picture is read.
    ASSERT_EQ(c.image->Picture().Width(), 16);
    ASSERT_EQ(c.image->Picture().Height(), 16);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        // ASSERT stops at the first differing pixel and reports its position, rather than
        // reporting up to 256 failures.
        ASSERT_EQ(c.image->Picture().Pixel(x, y), c.picture.Pixel(x, y)) << x << "," << y;
      }
    }
  }
}

TEST_F(Layout, ColourDialogAndConnectionSettings) {
  EXPECT_EQ(screen_->cldCor->Color(), ui::clInfoBk);
  EXPECT_TRUE(screen_->cldCor->Ctl3D());
  EXPECT_EQ(screen_->netRentab->ServerName(), "ped06900.rdmRentab");
  // The connection is set to report failures without raising them.
  EXPECT_FALSE(screen_->netRentab->ThrowException());
}

}  // namespace
