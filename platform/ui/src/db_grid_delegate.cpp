#include "db_grid_delegate.h"

#include <QKeyEvent>
#include <QPainter>

#include "db_grid_model.h"
#include "db_grid_view.h"
#include "key_map.h"
#include "qt_convert.h"
#include "ui/application.h"
#include "ui/keys.h"

namespace ui {
namespace {

TAlignment AlignmentOf(const QVariant& alignment) {
  const int flags = alignment.toInt();
  if (flags & Qt::AlignRight) return TAlignment::taRightJustify;
  if (flags & Qt::AlignHCenter) return TAlignment::taCenter;
  return TAlignment::taLeftJustify;
}

}  // namespace

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  try {
    PaintCell(painter, option, index);
  } catch (...) {
    state_.paintCanvas = nullptr;
    state_.view->ReportDrawFailure(std::current_exception());
  }
}

void GridDelegate::PaintCell(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  db::TDataSet* ds = state_.OpenDataSet();
  const int col = index.column();
  TColumn* column = state_.Column(col);
  if (!ds || !column) return;
  const int row = index.row();
  const GridView* view = state_.view;

  const bool rowSelect = state_.options.Contains(TDBGridOption::dgRowSelect);
  const bool current = row == std::max(0, ds->DisplayRow());
  const bool shows =
      view->ShowsFocus() || state_.options.Contains(TDBGridOption::dgAlwaysShowSelection);
  const bool selectedCell = current && (rowSelect || col == state_.selectedIndex);
  const bool highlighted = selectedCell && shows;
  TGridDrawState drawState;
  if (highlighted) drawState.Include(TGridDrawFlag::gdSelected);
  if (current && col == state_.selectedIndex && view->ShowsFocus()) {
    drawState.Include(TGridDrawFlag::gdFocused);
  }

  // Restores the painter also when the drawing handler raises.
  struct SavedPainter {
    QPainter* painter;
    explicit SavedPainter(QPainter* p) : painter(p) { painter->save(); }
    ~SavedPainter() { painter->restore(); }
  } saved(painter);
  TCanvas canvas(painter);
  const TRect rect = FromQRect(option.rect);
  canvas.Brush().SetColor(highlighted ? clHighlight
                                      : index.data(GridModel::ColorRole).value<TColor>());
  canvas.Font().SetColor(highlighted ? clHighlightText : clWindowText);
  canvas.FillRect(rect);
  if (state_.defaultDrawing) {
    const QVariant text = index.data(Qt::DisplayRole);
    if (text.isValid()) {
      canvas.TextRect(rect, FromQString(text.toString()),
                      AlignmentOf(index.data(Qt::TextAlignmentRole)));
    }
  }
  if (state_.grid.OnDrawColumnCell) {
    // While the row view lives, the fields read the row being drawn (the blank row of an empty
    // data set has no values: the fields read as missing).
    std::optional<db::TRowView> rowView;
    if (row < ds->DisplayRowCount()) rowView.emplace(*ds, row);
    state_.paintCanvas = &canvas;
    state_.grid.OnDrawColumnCell(&state_.grid, rect, col, column, drawState);
    state_.paintCanvas = nullptr;
  }
  if (drawState.Contains(TGridDrawFlag::gdFocused) && !rowSelect) {
    painter->setPen(QPen(ToQColor(clWindowText), 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                    const QModelIndex& index) const {
  QWidget* created = nullptr;
  CallSafely([&] {
    db::TDataSet* ds = state_.OpenDataSet();
    if (!ds || !state_.CanEditColumn(index.column())) return;
    if (index.row() != std::max(0, ds->DisplayRow())) return;
    // Typing into a row that is not being changed starts its edit (an empty data set starts
    // an insert instead).
    if (!Editing(ds)) ds->Edit();
    if (!Editing(ds) || !state_.CanEditColumn(index.column())) return;
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->installEventFilter(const_cast<GridDelegate*>(this));
    editor_ = editor;
    editorIndex_ = index;
    created = editor;
  });
  return created;
}

void GridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  // The editor opens on the current record, whose field reads the values being edited.
  CallSafely([&] {
    const TColumn* column = state_.Column(index.column());
    db::TField* field = column ? column->Field() : nullptr;
    static_cast<QLineEdit*>(editor)->setText(field ? ToQString(field->DisplayText()) : QString());
  });
}

void GridDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const {
  // Losing the focus to the refusal's own message commits nothing.
  if (editor != Editor() || reporting_) return;
  CommitOrKeep();
}

void GridDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
  // The view deletes the editor later; from now on it is no longer open.
  if (editor == editor_) editor_.clear();
  QStyledItemDelegate::destroyEditor(editor, index);
}

void GridDelegate::Commit() const {
  QLineEdit* editor = Editor();
  if (!editor || !editorIndex_.isValid()) return;
  if (!Editing(state_.OpenDataSet())) return;
  const TColumn* column = state_.Column(editorIndex_.column());
  db::TField* field = column ? column->Field() : nullptr;
  if (!field) return;
  std::string text = FromQString(editor->text());
  if (text != field->DisplayText()) field->SetText(text);
}

bool GridDelegate::CommitOrKeep() const {
  try {
    Commit();
    return true;
  } catch (...) {
    refused_ = true;
    reporting_ = true;
    Application().HandleCurrentException();
    reporting_ = false;
  }
  if (QLineEdit* editor = Editor()) {
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
  }
  return false;
}

bool GridDelegate::TakeRefusal() const {
  const bool keep = refused_ || reporting_;
  refused_ = false;
  return keep;
}

bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
  if (object != Editor() || event->type() != QEvent::KeyPress) {
    return QStyledItemDelegate::eventFilter(object, event);
  }
  auto* keyEvent = static_cast<QKeyEvent*>(event);
  GridView* view = state_.view;
  bool consumed = false;
  try {
    uint16_t key = VirtualKeyOf(*keyEvent);
    if (view->RunKeyDown(*keyEvent, key)) return true;
    switch (key) {
      case VK_ESCAPE:
      case VK_RETURN:
        consumed = view->HandleKey(key);
        break;
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT:
        // The text goes into the record first; a refused text keeps the editor and the cell.
        consumed = true;
        if (view->CloseEditor(true)) view->NavigateFromEditor(keyEvent);
        break;
      default:
        break;
    }
  } catch (...) {
    // A key whose handling failed has been acted on: nobody else acts on it after the failure
    // is shown (a failed post must not be asked for again by the same key).
    Application().HandleCurrentException();
    return true;
  }
  return consumed || QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace ui
