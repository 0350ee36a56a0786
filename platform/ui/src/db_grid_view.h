#pragma once
// The grid's view: a table view whose current cell follows the data set's current record and
// the grid's selected column, and whose moves by the user move the data set. Keys go to the
// screen's OnKeyDown first. Its vertical header is the record indicator column.

#include <QHeaderView>
#include <QTableView>
#include <exception>
#include <functional>

#include "db_grid_state.h"

namespace ui {

// The record indicator column: a mark on the current row. Every section is as wide as the
// widest mark in the header's font, so laying out the grid never measures the rows' marks.
class IndicatorHeader : public QHeaderView {
 public:
  explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}

 protected:
  QSize sectionSizeFromContents(int logicalIndex) const override;
  bool event(QEvent* event) override;

 private:
  mutable QSize markSize_;  // measured on first use, again after a font or style change
};

class GridView : public QTableView {
 public:
  explicit GridView(GridState& state);

  // Re-reads the columns and the rows after a change of either, keeps the columns' widths and
  // hidden flags, puts the current cell where the data set stands and repaints every cell.
  void Reshape();
  // Puts the view's current cell on the data set's current record and the selected column.
  void SyncCurrent();
  // Scrolls the current cell into full view when it is not; one already in view costs no
  // layout of the rows.
  void ShowCurrent();
  // Closes the editor, writing its text into the field first when `commit`. A text the field
  // refuses keeps the editor open with the text selected, after one message: false.
  bool CloseEditor(bool commit);
  // The grid's own handling of a key after OnKeyDown; true when the key was consumed.
  bool HandleKey(uint16_t key);
  // Runs OnKeyDown; true when the handler consumed the key (set it to 0).
  bool RunKeyDown(const QKeyEvent& event, uint16_t& key);
  // Reports a failure of a paint once, after the paint, until the data changes again.
  void ReportDrawFailure(std::exception_ptr failure);
  void DataChanged() { drawFailureReported_ = false; }
  // Navigation keys coming from the editor.
  void NavigateFromEditor(QKeyEvent* event) { QTableView::keyPressEvent(event); }
  bool ShowsFocus() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  // Runs `change` (a change of the model's rows) with every move of the current cell it causes
  // taken as the view's own, never as the user's moving to another record.
  void Quietly(const std::function<void()>& change);
  // Tells screen readers and other assistive tools, when any listens, that every cell may read
  // differently.
  void TellAssistiveTools();
  void MoveToRow(int row);
  void ChangeColumn(int column);
  GridState& state_;
  bool syncing_ = false;
  bool drawFailureReported_ = false;
};

}  // namespace ui
