/*
 * TDBGrid shows a data set through a Qt table view, a model and an item delegate that share one
 * GridState; once the grid fills in the state's model, delegate and view pointers, each part
 * reaches the others through it. Changes to the column list or to a column's field call
 * ColumnsChanged, which reshapes the view, while width and visibility changes go to the header
 * through SizeColumns. Widths the user drags are stored in QSettings under the key given to
 * KeepColumnWidths and read back from there.
 */
#include "ui/db_grid.h"

#include <QHeaderView>
#include <QSettings>
#include <QStyle>

#include "db_grid_delegate.h"
#include "db_grid_model.h"
#include "db_grid_state.h"
#include "db_grid_view.h"
#include "rtl/exceptions.h"

namespace ui {
namespace {

// Where the width the user gave `column` is kept.
QString WidthSetting(const std::string& key, const TColumn& column) {
  // Example: key "k" and field "CODE" give the setting "grades/k/CODE".
  return QStringLiteral("grades/%1/%2")
      .arg(QString::fromStdString(key), QString::fromStdString(column.FieldName()));
}

}  // namespace

// ---- TColumn / TDBGridColumns ----

void TColumn::SetFieldName(std::string name) {
  fieldName_ = std::move(name);
  grid_->ColumnsChanged();
}

db::TField* TColumn::Field() const {
  // The field is looked up by name in the linked data set on each call; it is null with no data
  // set or no field of that name.
  db::TDataSet* ds = grid_->state_->link.DataSet();
  return ds ? ds->FindField(fieldName_) : nullptr;
}

void TColumn::SetWidth(int width) {
  // A negative width becomes 0.
  width_ = std::max(0, width);
  SizeColumns(*grid_->state_,
              [this] { grid_->view_->horizontalHeader()->resizeSection(index_, width_); });
}

void TColumn::SetVisible(bool value) {
  visible_ = value;
  SizeColumns(*grid_->state_, [this] { grid_->view_->setColumnHidden(index_, !visible_); });
}

void TColumn::SetColor(TColor color) {
  color_ = color;
  grid_->view_->viewport()->update();
}

TColumn* TDBGridColumns::Add() {
  columns_.emplace_back(new TColumn(grid_, Count()));
  // Only the first column added, or one added while no column is selected, becomes selected (index
  // 0); later adds keep the selection.
  if (grid_->state_->selectedIndex < 0) grid_->state_->selectedIndex = 0;
  grid_->ColumnsChanged();
  return columns_.back().get();
}

void TDBGridColumns::Clear() {
  columns_.clear();
  // With no columns, no column is selected (-1).
  grid_->state_->selectedIndex = -1;
  grid_->ColumnsChanged();
}

// ---- TDBGrid ----

TDBGrid::TDBGrid(TComponent* owner)
    : TDBGrid(owner, std::make_unique<GridState>(*this, columns_)) {}

// The view takes a reference to the GridState before state_ takes ownership; moving the unique_ptr
// does not move the GridState, so that reference stays valid.
TDBGrid::TDBGrid(TComponent* owner, std::unique_ptr<GridState> state)
    : TWinControl(owner, new GridView(*state)),
      state_(std::move(state)),
      model_(std::make_unique<GridModel>(*state_)),
      delegate_(std::make_unique<GridDelegate>(*state_)),
      view_(static_cast<GridView*>(Widget())) {
  state_->model = model_.get();
  state_->delegate = delegate_.get();
  state_->view = view_;
  view_->setModel(model_.get());
  view_->setItemDelegate(delegate_.get());
  QObject::connect(view_->horizontalHeader(), &QHeaderView::sectionResized, view_,
                   [this](int section, int, int size) {
                     // Header sections past the column list are ignored.
                     if (section >= columns_.Count()) return;
                     TColumn* column = columns_.Items(section);
                     // The column's width follows every resize, including those made by code.
                     column->width_ = size;
                     // Nothing is saved while columns are being sized or when no key was given.
                     if (state_->sizingColumns || state_->widthsKey.empty()) return;
                     QSettings().setValue(WidthSetting(state_->widthsKey, *column), size);
                   });
  SetOptions(state_->options);
}

TDBGrid::~TDBGrid() {
  // The data source is unlinked before the view, model and delegate go away.
  state_->link.SetDataSource(nullptr);
  delete view_;  // before the model and delegate it uses
  // From here the state no longer points at the deleted view.
  state_->view = nullptr;
}

db::TDataSource* TDBGrid::DataSource() const {
  return state_->link.DataSource();
}

void TDBGrid::SetDataSource(db::TDataSource* source) {
  // Text still in an open editor is written to the old data set's field first; if that raises, the
  // source is not changed.
  delegate_->Commit();
  view_->CloseEditor(false);
  state_->link.SetDataSource(source);
  ColumnsChanged();
}

TDBGridOptions TDBGrid::Options() const {
  return state_->options;
}

void TDBGrid::SetOptions(TDBGridOptions options) {
  // Only turning dgEditing off closes an open editor: going from {dgEditing, dgTitles} to
  // {dgTitles} closes it, while any change that keeps dgEditing leaves it open.
  const bool editingDropped = state_->options.Contains(TDBGridOption::dgEditing) &&
                              !options.Contains(TDBGridOption::dgEditing);
  state_->options = options;
  if (editingDropped && delegate_->EditorOpen()) view_->CloseEditor(true);
  view_->horizontalHeader()->setVisible(options.Contains(TDBGridOption::dgTitles));
  view_->verticalHeader()->setVisible(options.Contains(TDBGridOption::dgIndicator));
  // Qt's grid lines are all or nothing, so either line option turns on both.
  view_->setShowGrid(options.Contains(TDBGridOption::dgColLines) ||
                     options.Contains(TDBGridOption::dgRowLines));
  view_->horizontalHeader()->setSectionsMovable(false);
  view_->horizontalHeader()->setSectionResizeMode(options.Contains(TDBGridOption::dgColumnResize)
                                                      ? QHeaderView::Interactive
                                                      : QHeaderView::Fixed);
  view_->setTabKeyNavigation(options.Contains(TDBGridOption::dgTabs));
  view_->viewport()->update();
}

bool TDBGrid::DefaultDrawing() const {
  return state_->defaultDrawing;
}

void TDBGrid::SetDefaultDrawing(bool value) {
  state_->defaultDrawing = value;
}

bool TDBGrid::ReadOnly() const {
  return state_->readOnly;
}

void TDBGrid::SetReadOnly(bool value) {
  state_->readOnly = value;
}

int TDBGrid::SelectedIndex() const {
  return state_->selectedIndex;
}

void TDBGrid::SetSelectedIndex(int index) {
  // An out-of-range index or the current one does nothing.
  if (index < 0 || index >= columns_.Count() || index == state_->selectedIndex) return;
  // With rows shown, the view's current-cell change fires the column events; with no open data set
  // or no rows, they fire here around the change.
  if (db::TDataSet* ds = state_->OpenDataSet(); ds && model_->rowCount() > 0) {
    const int row = std::max(0, ds->DisplayRow());
    view_->setCurrentIndex(model_->index(row, index));  // fires the column change
    return;
  }
  if (OnColExit) OnColExit(this);
  state_->selectedIndex = index;
  if (OnColEnter) OnColEnter(this);
}

db::TField* TDBGrid::SelectedField() const {
  const TColumn* column = state_->Column(state_->selectedIndex);
  return column ? column->Field() : nullptr;
}

void TDBGrid::SetSelectedField(db::TField* field) {
  // A null field is ignored; the first column whose field matches is selected, and no match does
  // nothing.
  if (!field) return;
  for (int i = 0; i < columns_.Count(); ++i) {
    if (columns_.Items(i)->Field() == field) {
      SetSelectedIndex(i);
      return;
    }
  }
}

TCanvas& TDBGrid::Canvas() {
  // The canvas exists only while a cell's drawing handler runs.
  if (!state_->paintCanvas) {
    throw rtl::Exception("A superfície de desenho da grade só existe durante a pintura.");
  }
  return *state_->paintCanvas;
}

TRect TDBGrid::CellRect(int column, int row) const {
  // An out-of-range cell, or one scrolled outside the viewport, gives an empty TRect.
  if (column < 0 || column >= model_->columnCount() || row < 0 || row >= model_->rowCount()) {
    return {};
  }
  QRect r = view_->visualRect(model_->index(row, column));
  if (!r.isValid() || !view_->viewport()->rect().intersects(r)) return {};
  // Viewport coordinates become the view's by adding the viewport's offset: with headers 20 wide
  // and 24 high, viewport (0, 0) becomes (20, 24).
  r.translate(view_->viewport()->geometry().topLeft());
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

bool TDBGrid::EditorMode() const {
  return delegate_->EditorOpen();
}

void TDBGrid::ShowEditor() {
  if (!state_->CanEditColumn(state_->selectedIndex)) return;
  view_->SyncCurrent();
  view_->edit(view_->currentIndex());
}

int TDBGrid::TitleExtent(int index) const {
  if (!state_->Column(index)) return 0;
  const QHeaderView* header = view_->horizontalHeader();
  const QString title = model_->headerData(index, Qt::Horizontal, Qt::DisplayRole).toString();
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  // Example: a 60-pixel title with a 4-pixel margin gives 68; a column that does not exist gives
  // 0.
  return header->fontMetrics().horizontalAdvance(title) + 2 * margin;
}

void TDBGrid::KeepColumnWidths(const std::string& key) {
  state_->widthsKey = key;
  // An empty key turns saving off and reads nothing.
  if (key.empty()) return;
  const QSettings settings;
  for (int i = 0; i < columns_.Count(); ++i) {
    TColumn* column = columns_.Items(i);
    bool number = false;
    const int width = settings.value(WidthSetting(key, *column)).toInt(&number);
    // A stored value that is not a number, or lies outside 1..4000, leaves the column's width as
    // it is.
    if (number && width >= 1 && width <= 4000) column->SetWidth(width);
  }
}

void TDBGrid::ColumnsChanged() {
  view_->Reshape();
}

}  // namespace ui
