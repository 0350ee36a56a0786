/*
 * Serves the grid's cells, headers and flags straight from the shared GridState, caching nothing
 * per row: each cell's text is read from the column's field while a TRowView on that row exists.
 * Refresh compares the live row and column counts with the counts last announced and turns the
 * difference into a model reset or into row insertions or removals at the end. rowCount and
 * columnCount answer only the announced counts. The vertical header marks just the current row,
 * with a mark chosen from the data set's state.
 */
#include "db_grid_model.h"

#include "qt_convert.h"

namespace ui {

// A closed or missing data set gives 0; an open one with no records still gives 1, the blank row
// the grid shows. E.g. DisplayRowCount 0 gives 1, and 5 gives 5.
int GridModel::LiveRowCount() const {
  db::TDataSet* ds = state_.OpenDataSet();
  return ds ? std::max(1, ds->DisplayRowCount()) : 0;
}

// Answers the count last announced by Refresh, not the live one, so the view never hears of rows
// it was not told about through begin/end calls.
int GridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

int GridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

bool GridModel::Refresh() {
  const int rows = LiveRowCount();
  const int columns = state_.columns.Count();
  // Rows are taken over in the same reset, so no row notice follows a column change.
  if (columns != columns_) {
    beginResetModel();
    rows_ = rows;
    columns_ = columns;
    endResetModel();
    return true;
  }
  // Example: rows_ 3 and a live count of 5 inserts rows 3..4; a live count of 2 removes row 2
  // only.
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

QVariant GridModel::CellText(const QModelIndex& index) const {
  db::TDataSet* ds = state_.OpenDataSet();
  const TColumn* column = state_.Column(index.column());
  // A column index past the columns gives a null column and thus an empty cell.
  db::TField* field = column ? column->Field() : nullptr;
  // The blank row of an empty data set has no values.
  if (!ds || !field || index.row() >= ds->DisplayRowCount()) return {};
  // A failure while reading the row gives an empty cell instead of escaping into the view's
  // painting.
  try {
    db::TRowView view(*ds, index.row());
    return ToQString(field->DisplayText());
  } catch (const std::exception&) {
    return {};
  }
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return CellText(index);
    case Qt::TextAlignmentRole: {
      const TColumn* column = state_.Column(index.column());
      const db::TField* field = column ? column->Field() : nullptr;
      // Every field type other than String aligns right; a column without a field aligns left.
      const bool number = field && field->DataType() != db::FieldType::String;
      return int((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    }
    case ColorRole: {
      const TColumn* column = state_.Column(index.column());
      // Outside the columns there is no colour, and the delegate gets an invalid variant.
      return column ? QVariant::fromValue<TColor>(column->Color()) : QVariant();
    }
    default:
      return {};
  }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal) {
    const TColumn* column = state_.Column(section);
    if (!column) return {};
    if (role == Qt::DisplayRole) {
      std::string caption = column->Title().Caption();
      if (caption.empty()) {
        const db::TField* field = column->Field();
        // An empty caption falls back to the field's display label, or to the bare field name when
        // the column has no field.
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
  db::TDataSet* ds = state_.OpenDataSet();
  // A negative DisplayRow is treated as row 0, the blank row; every other row gets an empty
  // string, so no mark is drawn there.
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

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Editability is asked of GridState on every call, so a change of read-only flags or options
  // takes effect without a model reset.
  if (state_.CanEditColumn(index.column())) f |= Qt::ItemIsEditable;
  return f;
}

}  // namespace ui
