#include "db_grid_view.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>

#include "db_grid_delegate.h"
#include "db_grid_model.h"
#include "key_map.h"
#include "ui/application.h"
#include "ui/keys.h"

namespace ui {

// ---- IndicatorHeader ----

QSize IndicatorHeader::sectionSizeFromContents(int) const {
  if (markSize_.isValid()) return markSize_;
  ensurePolished();
  QStyleOptionHeader option;
  initStyleOption(&option);
  QFont bold = font();  // sections are measured in bold, as the header measures its texts
  bold.setBold(true);
  option.fontMetrics = QFontMetrics(bold);
  markSize_ = QSize(0, 0);
  for (const QString& mark : {kBrowseMark, kEditMark, kInsertMark}) {
    option.text = mark;
    markSize_ = markSize_.expandedTo(
        style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this));
  }
  return markSize_;
}

bool IndicatorHeader::event(QEvent* event) {
  const bool remeasure =
      event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
  if (remeasure) markSize_ = QSize();
  const bool handled = QHeaderView::event(event);
  if (remeasure && count() > 0) {
    headerDataChanged(Qt::Vertical, 0, 0);  // forgets the header's own measure
    emit geometriesChanged();               // the view lays the column out again
  }
  return handled;
}

// ---- GridView ----

GridView::GridView(GridState& state) : state_(state) {
  setVerticalHeader(new IndicatorHeader(this));
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setWordWrap(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
  verticalHeader()->setMinimumWidth(14);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

bool GridView::ShowsFocus() const {
  const QLineEdit* editor = state_.delegate ? state_.delegate->Editor() : nullptr;
  return hasFocus() || (editor && editor->hasFocus());
}

void GridView::Reshape() {
  GridModel* model = state_.model;
  const int rowsBefore = model->rowCount();
  bool reset = false;
  Quietly([&] { reset = model->Refresh(); });
  if (reset) {
    // A reset view has forgotten its columns' widths and which ones are hidden.
    SizeColumns(state_, [this] {
      for (int i = 0; i < state_.columns.Count(); ++i) {
        const TColumn* c = state_.columns.Items(i);
        horizontalHeader()->resizeSection(i, c->Width());
        setColumnHidden(i, !c->Visible());
      }
    });
  }
  SyncCurrent();
  // A record that came or went shows where the data set now stands, wherever the user had
  // scrolled to.
  if (reset || model->rowCount() != rowsBefore) ShowCurrent();
  viewport()->update();                    // every cell may read differently
  verticalHeader()->viewport()->update();  // the indicator's mark may have moved
  TellAssistiveTools();
}

void GridView::TellAssistiveTools() {
#if QT_CONFIG(accessibility)
  const int rows = state_.model->rowCount();
  const int columns = state_.model->columnCount();
  if (!QAccessible::isActive() || rows == 0 || columns == 0) return;
  QAccessibleTableModelChangeEvent changed(this, QAccessibleTableModelChangeEvent::DataChanged);
  changed.setFirstRow(0);
  changed.setFirstColumn(0);
  changed.setLastRow(rows - 1);
  changed.setLastColumn(columns - 1);
  QAccessible::updateAccessibility(&changed);
#endif
}

void GridView::SyncCurrent() {
  db::TDataSet* ds = state_.OpenDataSet();
  if (!ds || !model() || model()->rowCount() == 0 || state_.selectedIndex < 0) return;
  QModelIndex target = model()->index(std::max(0, ds->DisplayRow()), state_.selectedIndex);
  if (!target.isValid() || currentIndex() == target) return;
  syncing_ = true;
  setCurrentIndex(target);
  syncing_ = false;
  scrollTo(target);
}

void GridView::ShowCurrent() {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  const auto inView = [](const QHeaderView* header, int section, int extent) {
    const int start = header->sectionViewportPosition(section);
    return start >= 0 && start + header->sectionSize(section) <= extent;
  };
  if (inView(verticalHeader(), current.row(), viewport()->height()) &&
      inView(horizontalHeader(), current.column(), viewport()->width())) {
    return;
  }
  scrollTo(current);
}

void GridView::Quietly(const std::function<void()>& change) {
  const bool wasSyncing = syncing_;
  syncing_ = true;
  try {
    change();
  } catch (...) {
    syncing_ = wasSyncing;
    throw;
  }
  syncing_ = wasSyncing;
}

bool GridView::CloseEditor(bool commit) {
  QLineEdit* editor = state_.delegate ? state_.delegate->Editor() : nullptr;
  if (!editor) return true;
  if (commit && !state_.delegate->CommitOrKeep()) return false;
  state_.delegate->TakeRefusal();
  QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
  setFocus(Qt::OtherFocusReason);
  return true;
}

void GridView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Qt closes the editor after its commit whatever came of it; a refused text stays.
  if (editor == state_.delegate->Editor() && state_.delegate->TakeRefusal()) return;
  QTableView::closeEditor(editor, hint);
}

bool GridView::RunKeyDown(const QKeyEvent& event, uint16_t& key) {
  if (key == 0 || !state_.grid.OnKeyDown) return false;
  state_.grid.OnKeyDown(&state_.grid, key, ShiftStateOf(event.modifiers()));
  return key == 0;
}

bool GridView::HandleKey(uint16_t key) {
  db::TDataSet* ds = state_.OpenDataSet();
  switch (key) {
    case VK_ESCAPE:
      CloseEditor(false);
      if (Editing(ds)) ds->Cancel();
      return true;
    case VK_RETURN:
      // Enter ends typing; it never starts it (Ctrl+Enter usually posts the record).
      if (!state_.delegate->EditorOpen()) return false;
      CloseEditor(true);
      return true;
    case VK_F2:
      state_.grid.ShowEditor();
      return true;
    default:
      return false;
  }
}

void GridView::keyPressEvent(QKeyEvent* event) {
  bool consumed = false;
  try {
    uint16_t key = VirtualKeyOf(*event);
    consumed = RunKeyDown(*event, key) || HandleKey(key);
  } catch (...) {
    // The key was acted on and failed: the failure is shown, and the grid does not act on it.
    Application().HandleCurrentException();
    consumed = true;
  }
  if (!consumed) QTableView::keyPressEvent(event);
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  CallSafely([this] {
    if (state_.grid.OnDblClick) state_.grid.OnDblClick(&state_.grid);
  });
}

void GridView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  QModelIndex index = indexAt(event->pos());
  if (!index.isValid() || event->button() != Qt::LeftButton) return;
  CallSafely([&] {
    if (state_.grid.OnCellClick) state_.grid.OnCellClick(state_.Column(index.column()));
  });
}

void GridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  if (syncing_) {
    QTableView::currentChanged(current, previous);
    return;
  }
  // The text being typed goes into the record before the cell changes; a refused text keeps
  // the cell.
  if (!CloseEditor(true)) {
    SyncCurrent();
    return;
  }
  QTableView::currentChanged(current, previous);
  CallSafely([&] {
    if (!current.isValid()) return;
    if (!previous.isValid() || current.row() != previous.row()) MoveToRow(current.row());
    if (current.column() != state_.selectedIndex) ChangeColumn(current.column());
  });
  // Whatever happened (a refused post keeps the edited row), show where the data set is.
  QModelIndex wanted = currentIndex();
  SyncCurrent();
  if (wanted != currentIndex()) viewport()->update();
}

void GridView::MoveToRow(int row) {
  db::TDataSet* ds = state_.OpenDataSet();
  if (!ds || ds->DisplayRowCount() == 0) return;
  const int from = ds->DisplayRow();
  if (row == from) return;
  // Leaving an edited row posts it (or drops an untouched one), as desktop grids do. A new
  // record that is dropped takes its display row with it.
  if (Editing(ds)) {
    const bool inserting = ds->State() == db::DataSetState::Insert;
    const int before = ds->DisplayRowCount();
    ds->CheckBrowseMode();
    if (inserting && ds->DisplayRowCount() < before && row > from) --row;
  }
  row = std::clamp(row, 0, ds->DisplayRowCount() - 1);
  if (row + 1 != ds->RecNo()) ds->SetRecNo(row + 1);
}

void GridView::ChangeColumn(int column) {
  TDBGrid& grid = state_.grid;
  if (grid.OnColExit) grid.OnColExit(&grid);
  state_.selectedIndex = column;
  viewport()->update();
  if (grid.OnColEnter) grid.OnColEnter(&grid);
}

void GridView::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  viewport()->update();
}

void GridView::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();
}

void GridView::ReportDrawFailure(std::exception_ptr failure) {
  // Showing a message inside a paint would paint again and again; report once, afterwards.
  if (drawFailureReported_) return;
  drawFailureReported_ = true;
  QTimer::singleShot(0, this, [failure] {
    try {
      std::rethrow_exception(failure);
    } catch (...) {
      Application().HandleCurrentException();
    }
  });
}

}  // namespace ui
