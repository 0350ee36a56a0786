/*
 * Implements the grid's nested parts: Link hears the data set, Model reads cells on demand,
 * Delegate paints through the grid's DrawCell and edits in a QLineEdit, IndicatorHeader sizes the
 * record marks, and View joins them. Data flows both ways through the current cell: View turns a
 * change of current cell into a move of the data set (MoveToRow) or a column change, and Link
 * turns a move of the data set back into the current cell (SyncCurrent). The syncing_ flag keeps
 * those two from feeding each other. Typed text is written into the field before the editor
 * closes, before the row changes and before a post runs.
 */
#include "db_grid_parts.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTimer>

#include "key_map.h"
#include "qt_convert.h"
#include "ui/application.h"
#include "ui/keys.h"

namespace ui {
namespace {

// True only for an open pending record; a null data set counts as not editing.
bool Editing(const db::TDataSet* ds) {
  return ds && (ds->State() == db::DataSetState::Edit || ds->State() == db::DataSetState::Insert);
}

// The record indicator's marks: the current record, one being edited, a new one being inserted.
const QString kBrowseMark = QStringLiteral("▶");
const QString kEditMark = QStringLiteral("I");
const QString kInsertMark = QStringLiteral("*");

}  // namespace

// ---- Link ----

db::TDataSet* TDBGrid::Link::OpenDataSet() const {
  // A data set that exists but is not active counts as none, so every part treats it like a grid
  // without data.
  db::TDataSet* ds = DataSet();
  return ds && ds->Active() ? ds : nullptr;
}

void TDBGrid::Link::OnDataEvent(const db::DataEvent& event) {
  View* view = grid_->view_;
  // Every event first tells the view that the data changed, whatever its kind.
  view->DataChanged();
  switch (event.kind) {
    case db::DataEventKind::UpdateRecord:
      // A post is about to run: the text being typed belongs to the record.
      grid_->delegate_->Commit();
      return;
    case db::DataEventKind::StateChanged:
      // Once the record is no longer pending (posted or cancelled), the editor's text has no
      // record to go to, so it is dropped unwritten.
      if (!Editing(OpenDataSet())) view->CloseEditor(false);
      grid_->ColumnsChanged();
      return;
    case db::DataEventKind::ActiveChanged:
    case db::DataEventKind::DataSetChanged:
      // A reopened or reloaded data set invalidates the cell the editor sat on, so it closes
      // unwritten in every case.
      view->CloseEditor(false);
      grid_->ColumnsChanged();
      return;
    case db::DataEventKind::RecordMoved:
      // The current cell follows the data set's row; the vertical header repaints because its mark
      // moves with the current record.
      view->SyncCurrent();
      view->viewport()->update();
      view->verticalHeader()->viewport()->update();
      return;
    case db::DataEventKind::FieldChanged:
      view->viewport()->update();
      return;
    case db::DataEventKind::FocusControl:
      // The column is selected before focus moves, so the grid gains focus already on the wanted
      // field.
      grid_->SetSelectedField(event.field);
      view->setFocus(Qt::OtherFocusReason);
      return;
  }
}

// ---- Model ----

int TDBGrid::Model::LiveRowCount() const {
  db::TDataSet* ds = grid_->link_->OpenDataSet();
  return ds ? std::max(1, ds->DisplayRowCount()) : 0;
}

int TDBGrid::Model::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int TDBGrid::Model::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

bool TDBGrid::Model::Refresh() {
  // Same rule as GridModel::Refresh: a column change resets and returns true; rows come and go at
  // the end.
  const int rows = LiveRowCount();
  const int columns = grid_->columns_.Count();
  if (columns != columns_) {
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    endResetModel();
    return true;
  }
  if (rows > rows_) {
    beginInsertRows({}, rows_, rows - 1);
    rows_ = rows;
    endInsertRows();
  } else if (rows < rows_) {
    beginRemoveRows({}, rows, rows_ - 1);
    rows_ = rows;
    endRemoveRows();
  }
  return false;
}

QVariant TDBGrid::Model::data(const QModelIndex& index, int role) const {
  // Only the text roles are served here; every other role, alignment and colour included, is left
  // empty.
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  db::TDataSet* ds = grid_->link_->OpenDataSet();
  if (!ds || index.column() >= grid_->columns_.Count()) return {};
  db::TField* field = grid_->columns_.Items(index.column())->Field();
  if (!field || index.row() >= ds->DisplayRowCount()) return {};
  try {
    db::TRowView view(*ds, index.row());
    return ToQString(field->DisplayText());
  } catch (const std::exception&) {
    return {};
  }
}

QVariant TDBGrid::Model::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    if (section < 0 || section >= grid_->columns_.Count()) return {};
    const TColumn* column = grid_->columns_.Items(section);
    if (role == Qt::DisplayRole) {
      std::string caption = column->Title().Caption();
      if (caption.empty()) {
        const db::TField* field = column->Field();
        caption = field ? field->DisplayLabel() : column->FieldName();
      }
      return ToQString(caption);
    }
    if (role == Qt::TextAlignmentRole) {
      switch (column->Title().Alignment()) {
        case TAlignment::taCenter:
          return int(Qt::AlignCenter);
        case TAlignment::taRightJustify:
          return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
          return int(Qt::AlignLeft | Qt::AlignVCenter);
      }
    }
    return {};
  }
  // The record indicator: a mark on the current record telling its state.
  if (role != Qt::DisplayRole) return {};
  db::TDataSet* ds = grid_->link_->OpenDataSet();
  if (!ds || section != std::max(0, ds->DisplayRow())) return QString();
  switch (ds->State()) {
    case db::DataSetState::Insert:
      return kInsertMark;
    case db::DataSetState::Edit:
      return kEditMark;
    default:
      return kBrowseMark;
  }
}

Qt::ItemFlags TDBGrid::Model::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (grid_->CanEditColumn(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

// ---- Delegate ----

void TDBGrid::Delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  try {
    PaintCell(painter, option, index);
  } catch (...) {
    grid_->paintCanvas_ = nullptr;
    grid_->view_->ReportDrawFailure(std::current_exception());
  }
}

void TDBGrid::Delegate::PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  db::TDataSet* ds = grid_->link_->OpenDataSet();
  const int col = index.column();
  if (!ds || col >= grid_->columns_.Count()) return;
  const int row = index.row();
  const View* view = grid_->view_;

  const bool rowSelect = grid_->options_.Contains(TDBGridOption::dgRowSelect);
  // A negative DisplayRow maps to row 0, so the blank row of an empty data set counts as current.
  const bool current = row == std::max(0, ds->DisplayRow());
  const bool shows =
      view->ShowsFocus() || grid_->options_.Contains(TDBGridOption::dgAlwaysShowSelection);
  // Example: with dgRowSelect, each cell of the current row is selected; without it, only the one
  // in column selectedIndex_. Either way it is highlighted only while the grid or its editor has
  // focus, or with dgAlwaysShowSelection.
  const bool selectedCell = current && (rowSelect || col == grid_->selectedIndex_);
  const bool highlighted = selectedCell && shows;
  TGridDrawState state;
  if (highlighted) state.Include(TGridDrawFlag::gdSelected);
  // The focused state needs real focus; dgAlwaysShowSelection does not give it.
  if (current && col == grid_->selectedIndex_ && view->ShowsFocus()) {
    state.Include(TGridDrawFlag::gdFocused);
  }

  // Restores the painter also when the drawing handler raises.
  struct SavedPainter {
    QPainter* painter;
    // The destructor restores the painter even when DrawCell raises, so the painter's state never
    // leaks into the next cell.
    explicit SavedPainter(QPainter* p) : painter(p) { painter->save(); }
    ~SavedPainter() { painter->restore(); }
  } saved(painter);
  TCanvas canvas(painter);
  grid_->DrawCell(canvas, FromQRect(option.rect), col, row, state, highlighted);
  // The dotted rectangle is shrunk by one pixel so the 1-pixel pen stays inside the cell; row
  // select draws no focus rectangle.
  if (state.Contains(TGridDrawFlag::gdFocused) && !rowSelect) {
    painter->setPen(QPen(ToQColor(clWindowText), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
}

QWidget* TDBGrid::Delegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
  QWidget* created = nullptr;
  // A failure inside leaves created null, so the view gets no editor.
  CallSafely([&] {
    db::TDataSet* ds = grid_->link_->OpenDataSet();
    if (!ds || !grid_->CanEditColumn(index.column())) return;
    // Only the data set's current row can be typed into.
    if (index.row() != std::max(0, ds->DisplayRow())) return;
    // Typing into a row that is not being changed starts its edit (an empty data set starts
    // an insert instead).
    if (!Editing(ds)) ds->Edit();
    // Checked again after Edit, since the data set may still not be pending and the column's
    // permission may have changed.
    if (!Editing(ds) || !grid_->CanEditColumn(index.column())) return;
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The delegate filters the editor's keys; see eventFilter.
    editor->installEventFilter(const_cast<Delegate*>(this));
    // The editor and its cell are remembered so Commit can later write to the right field without
    // the view's help.
    editor_ = editor;
    editorIndex_ = index;
    created = editor;
  });
  return created;
}

void TDBGrid::Delegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  CallSafely([&] {
    db::TField* field = grid_->columns_.Items(index.column())->Field();
    // The editor arrives here only as the QLineEdit made by createEditor.
    static_cast<QLineEdit*>(editor)->setText(field ? ToQString(field->DisplayText()) : QString());
  });
}

void TDBGrid::Delegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                     const QModelIndex&) const {
  // An editor that is no longer the open one is not written.
  if (editor != Editor()) return;
  CallSafely([this] { Commit(); });
}

void TDBGrid::Delegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  // The view deletes the editor later; from now on it is no longer open.
  if (editor == editor_) editor_.clear();
  QStyledItemDelegate::destroyEditor(editor, index);
}

void TDBGrid::Delegate::Commit() const {
  QLineEdit* editor = Editor();
  // Nothing to write when no editor is open or its cell has left the model.
  if (!editor || !editorIndex_.isValid()) return;
  db::TDataSet* ds = grid_->link_->OpenDataSet();
  if (!Editing(ds) || editorIndex_.column() >= grid_->columns_.Count()) return;
  db::TField* field = grid_->columns_.Items(editorIndex_.column())->Field();
  if (!field) return;
  std::string text = FromQString(editor->text());
  // SetText runs only when the text differs from what the field shows, so committing an untouched
  // editor writes nothing; an exception from SetText reaches the caller.
  if (text != field->DisplayText()) field->SetText(text);
}

bool TDBGrid::Delegate::eventFilter(QObject* object, QEvent* event) {
  // Only key presses in the open editor are handled here; the rest go to the base filter.
  if (object != Editor() || event->type() != QEvent::KeyPress) {
    return QStyledItemDelegate::eventFilter(object, event);
  }
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  View* view = grid_->view_;
  bool consumed = false;
  CallSafely([&] {
    uint16_t key = VirtualKeyOf(*keyEvent);
    // The grid's OnKeyDown handler sees the key first and may swallow it by setting it to 0.
    if (view->RunKeyDown(*keyEvent, key)) {
      consumed = true;
      return;
    }
    switch (key) {
      case VK_ESCAPE:
      case VK_RETURN:
        // Escape and Enter take the same path as in the grid itself.
        consumed = view->HandleKey(key);
        return;
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT:
        // The text goes into the record first; a refused text keeps the editor and the cell.
        consumed = true;
        // The text is written inside CloseEditor before the editor closes; if the write raises,
        // the editor stays open and navigation is skipped.
        view->CloseEditor(true);
        view->NavigateFromEditor(keyEvent);
        return;
      default:
        return;
    }
  });
  return consumed || QStyledItemDelegate::eventFilter(object, event);
}

// ---- IndicatorHeader ----

QSize TDBGrid::IndicatorHeader::sectionSizeFromContents(int) const {
  // The measure is cached until a font or style change clears it in event().
  if (markSize_.isValid()) return markSize_;
  ensurePolished();
  QStyleOptionHeader option;
  initStyleOption(&option);
  QFont bold = font();  // sections are measured in bold, as the header measures its texts
  bold.setBold(true);
  option.fontMetrics = QFontMetrics(bold);
  markSize_ = QSize(0, 0);
  // The widest of the three marks sets the size, so the header width stays fixed when the record's
  // state changes its mark.
  for (const QString& mark : {kBrowseMark, kEditMark, kInsertMark}) {
    option.text = mark;
    markSize_ = markSize_.expandedTo(
        style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this));
  }
  return markSize_;
}

bool TDBGrid::IndicatorHeader::event(QEvent* event) {
  const bool remeasure =
      event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
  // The cache is cleared before the base handles the event, so a measure taken during it uses the
  // new font or style.
  if (remeasure) markSize_ = QSize();
  const bool handled = QHeaderView::event(event);
  if (remeasure && count() > 0) {
    headerDataChanged(Qt::Vertical, 0, 0);  // forgets the header's own measure
    emit geometriesChanged();               // the view lays the column out again
  }
  return handled;
}

// ---- View ----

TDBGrid::View::View(TDBGrid* grid) : grid_(grid) {
  setVerticalHeader(new IndicatorHeader(this));
  // Selection is painted by the delegate from the data set's position, so the view keeps no
  // selection of its own.
  setSelectionMode(QAbstractItemView::NoSelection);
  // Only typing or the platform's edit key opens the editor; a double click does not.
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setWordWrap(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows are at least 18 pixels, or the font height plus 4 when that is taller.
  verticalHeader()->setDefaultSectionSize(std::max(18, fontMetrics().height() + 4));
  verticalHeader()->setMinimumWidth(14);
  verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

bool TDBGrid::View::ShowsFocus() const {
  // Focus in the editor counts too, so the highlight stays while typing.
  return hasFocus() ||
         (grid_->delegate_ && grid_->delegate_->Editor() && grid_->delegate_->Editor()->hasFocus());
}

void TDBGrid::View::SyncCurrent() {
  db::TDataSet* ds = grid_->link_->OpenDataSet();
  // Nothing is synced before a column is selected or while the model has no rows.
  if (!ds || !model() || model()->rowCount() == 0 || grid_->selectedIndex_ < 0) return;
  QModelIndex target = model()->index(std::max(0, ds->DisplayRow()), grid_->selectedIndex_);
  if (!target.isValid() || currentIndex() == target) return;
  // syncing_ makes currentChanged pass the change through without moving the data set back.
  syncing_ = true;
  setCurrentIndex(target);
  syncing_ = false;
  scrollTo(target);
}

void TDBGrid::View::ShowCurrent() {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  const auto inView = [](const QHeaderView* header, int section, int extent) {
    const int start = header->sectionViewportPosition(section);
    // A section counts as visible only when it lies fully inside the viewport.
    return start >= 0 && start + header->sectionSize(section) <= extent;
  };
  if (inView(verticalHeader(), current.row(), viewport()->height()) &&
      inView(horizontalHeader(), current.column(), viewport()->width())) {
    return;
  }
  // Scrolls only when the cell is not fully shown, so a visible cell never makes the view jump.
  scrollTo(current);
}

void TDBGrid::View::Quietly(const std::function<void()>& change) {
  // The previous value is restored, not false, so a nested Quietly leaves the outer one quiet.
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

void TDBGrid::View::CloseEditor(bool commit) {
  QLineEdit* editor = grid_->delegate_ ? grid_->delegate_->Editor() : nullptr;
  if (!editor) return;
  // The text is written before the editor closes; if the write raises, the editor stays open.
  if (commit) grid_->delegate_->Commit();
  closeEditor(editor, QAbstractItemDelegate::NoHint);
  // Focus returns to the table so keys keep reaching the grid after the editor is gone.
  setFocus(Qt::OtherFocusReason);
}

bool TDBGrid::View::RunKeyDown(const QKeyEvent& event, uint16_t& key) {
  // A key of 0 is never passed to the handler; true is answered only when the handler set the key
  // to 0.
  if (key == 0 || !grid_->OnKeyDown) return false;
  grid_->OnKeyDown(grid_, key, ShiftStateOf(event.modifiers()));
  return key == 0;
}

bool TDBGrid::View::HandleKey(uint16_t key) {
  db::TDataSet* ds = grid_->link_->OpenDataSet();
  switch (key) {
    case VK_ESCAPE:
      CloseEditor(false);
      // The editor is closed unwritten before the pending record is cancelled.
      if (Editing(ds)) ds->Cancel();
      return true;
    case VK_RETURN:
      // Enter ends typing; it never starts it (Ctrl+Enter usually posts the record).
      if (!grid_->delegate_->EditorOpen()) return false;
      CloseEditor(true);
      return true;
    case VK_F2:
      grid_->ShowEditor();
      return true;
    default:
      return false;
  }
}

void TDBGrid::View::keyPressEvent(QKeyEvent* event) {
  bool consumed = false;
  CallSafely([&] {
    uint16_t key = VirtualKeyOf(*event);
    // HandleKey runs only when OnKeyDown did not swallow the key, and it gets the key as the
    // handler left it, so a handler may remap one key to another.
    consumed = RunKeyDown(*event, key) || HandleKey(key);
  });
  if (!consumed) QTableView::keyPressEvent(event);
}

void TDBGrid::View::mouseDoubleClickEvent(QMouseEvent* event) {
  QTableView::mouseDoubleClickEvent(event);
  CallSafely([this] {
    if (grid_->OnDblClick) grid_->OnDblClick(grid_);
  });
}

void TDBGrid::View::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  QModelIndex index = indexAt(event->pos());
  // Only a left click on a cell reaches OnCellClick; clicks outside the cells are ignored.
  if (!index.isValid() || event->button() != Qt::LeftButton) return;
  CallSafely([&] {
    if (grid_->OnCellClick) grid_->OnCellClick(grid_->columns_.Items(index.column()));
  });
}

void TDBGrid::View::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  // A change made by SyncCurrent or Quietly only updates the view; the data set is not moved.
  if (syncing_) {
    QTableView::currentChanged(current, previous);
    return;
  }
  // The text being typed goes into the record before the cell changes; a refused text keeps
  // the cell.
  try {
    if (grid_->delegate_->EditorOpen()) CloseEditor(true);
  } catch (...) {
    // A refused text is reported and the current cell is put back on the data set's row; the base
    // handler never hears of the change.
    Application().HandleCurrentException();
    SyncCurrent();
    return;
  }
  QTableView::currentChanged(current, previous);
  CallSafely([&] {
    if (!current.isValid()) return;
    // A row change moves the data set; a column change runs the column exit and enter events.
    if (!previous.isValid() || current.row() != previous.row()) MoveToRow(current.row());
    if (current.column() != grid_->selectedIndex_) ChangeColumn(current.column());
  });
  // Whatever happened (a refused post keeps the edited row), show where the data set is.
  QModelIndex wanted = currentIndex();
  // Example: if a refused post keeps the edited row, SyncCurrent moves the current cell back to
  // it, and the viewport repaints the old and new cells.
  SyncCurrent();
  if (wanted != currentIndex()) viewport()->update();
}

void TDBGrid::View::MoveToRow(int row) {
  db::TDataSet* ds = grid_->link_->OpenDataSet();
  if (!ds || ds->DisplayRowCount() == 0) return;
  const int from = ds->DisplayRow();
  // With an empty data set or no change of row there is nothing to move.
  if (row == from) return;
  // Leaving an edited row posts it (or drops an untouched one), as desktop grids do. A new
  // record that is dropped takes its display row with it.
  if (Editing(ds)) {
    const bool inserting = ds->State() == db::DataSetState::Insert;
    const int before = ds->DisplayRowCount();
    ds->CheckBrowseMode();
    // Example: a new record inserted at display row 3 and left untouched for row 5 is dropped by
    // CheckBrowseMode; the rows after it shift up, so the target becomes 4.
    if (inserting && ds->DisplayRowCount() < before && row > from) --row;
  }
  // The clamp keeps the target inside the rows left after a post or drop; RecNo counts from 1, so
  // row 0 is record 1.
  row = std::clamp(row, 0, ds->DisplayRowCount() - 1);
  if (row + 1 != ds->RecNo()) ds->SetRecNo(row + 1);
}

void TDBGrid::View::ChangeColumn(int column) {
  // OnColExit still sees the old column and OnColEnter the new one.
  if (grid_->OnColExit) grid_->OnColExit(grid_);
  grid_->selectedIndex_ = column;
  viewport()->update();
  if (grid_->OnColEnter) grid_->OnColEnter(grid_);
}

void TDBGrid::View::focusInEvent(QFocusEvent* event) {
  QTableView::focusInEvent(event);
  // The highlight depends on focus, so every cell repaints on focus changes.
  viewport()->update();
}

void TDBGrid::View::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();
}

void TDBGrid::View::ReportDrawFailure(std::exception_ptr failure) {
  // Showing a message inside a paint would paint again and again; report once, afterwards.
  if (drawFailureReported_) return;
  // The flag is never reset here, so only the first failure is reported.
  drawFailureReported_ = true;
  // The zero-delay single shot runs the report after the paint has ended.
  QTimer::singleShot(0, this, [failure] {
    try {
      std::rethrow_exception(failure);
    } catch (...) {
      Application().HandleCurrentException();
    }
  });
}

}  // namespace ui
