#pragma once
// The grid's table model: one row per record the data set shows, one column per grid column.
// It holds nothing per row; every cell is read from the data set when it is asked for.
// Roles of a data cell: DisplayRole and EditRole give the field's text in that row,
// TextAlignmentRole where the text sits (numbers right, texts left), ColorRole the column's
// background as a TColor (a system colour stays one). The vertical header gives the record
// indicator's mark on the current row.

#include <QAbstractTableModel>
#include <QString>

#include "db_grid_state.h"

namespace ui {

// The record indicator's marks: the current record, one being edited, a new one being inserted.
inline const QString kBrowseMark = QStringLiteral("▶");
inline const QString kEditMark = QStringLiteral("I");
inline const QString kInsertMark = QStringLiteral("*");

class GridModel : public QAbstractTableModel {
 public:
  static constexpr int ColorRole = Qt::UserRole;

  explicit GridModel(GridState& state) : state_(state) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Re-reads the shape of the data. Only a change of the column count resets the model (the
  // view then forgets its columns' sizes, and true is returned); rows come and go at the end,
  // since the model holds nothing per row. No notice goes out per cell (it would make the view
  // lay itself out again): the grid repaints every cell, and each is read again as it is drawn.
  bool Refresh();

 private:
  // Rows the data set shows: an open data set always shows at least one (blank) row.
  int LiveRowCount() const;
  QVariant CellText(const QModelIndex& index) const;
  GridState& state_;
  int rows_ = 0;
  int columns_ = 0;
};

}  // namespace ui
