/*
 * Holds the helpers every grid part reaches through GridState: the pending-record check, the guard
 * that marks column sizing as the program's, the bounded lookups of the open data set and of
 * columns, and the check for whether a column may be typed into. GridLink turns each data-set
 * event into calls on the view and delegate found in the state. It dereferences those pointers
 * without a check, so the grid must set them before the link hears any event.
 */
#include "db_grid_state.h"

#include <QHeaderView>

#include "db_grid_delegate.h"
#include "db_grid_view.h"

namespace ui {

bool Editing(const db::TDataSet* ds) {
  return ds && db::IsEditing(ds->State());
}

void SizeColumns(GridState& state, const std::function<void()>& change) {
  // The previous value is restored, also when change raises, so nested calls keep the outer flag
  // set.
  const bool was = state.sizingColumns;
  state.sizingColumns = true;
  try {
    change();
  } catch (...) {
    state.sizingColumns = was;
    throw;
  }
  state.sizingColumns = was;
}

db::TDataSet* GridState::OpenDataSet() const {
  db::TDataSet* ds = link.DataSet();
  return ds && ds->Active() ? ds : nullptr;
}

TColumn* GridState::Column(int index) const {
  // A negative index or one past the end gives null rather than reaching Items.
  return index >= 0 && index < columns.Count() ? columns.Items(index) : nullptr;
}

bool GridState::CanEditColumn(int column) const {
  // The grid-wide checks come first; the column's own read-only flag and its field are checked
  // only when those pass.
  if (readOnly || !options.Contains(TDBGridOption::dgEditing) || !OpenDataSet()) return false;
  const TColumn* c = Column(column);
  return c && !c->ReadOnly() && c->Field() != nullptr;
}

void GridLink::OnDataEvent(const db::DataEvent& event) {
  GridView* view = state_.view;
  view->DataChanged();
  switch (event.kind) {
    case db::DataEventKind::UpdateRecord:
      // A post is about to run: the text being typed belongs to the record.
      state_.delegate->Commit();
      return;
    case db::DataEventKind::StateChanged:
      // The editor is closed unwritten only when the record stopped being pending; a switch
      // between edit and insert keeps it.
      if (!Editing(state_.OpenDataSet())) view->CloseEditor(false);
      view->Reshape();
      return;
    case db::DataEventKind::ActiveChanged:
    case db::DataEventKind::DataSetChanged:
      view->CloseEditor(false);
      view->Reshape();
      return;
    case db::DataEventKind::RecordMoved:
      view->SyncCurrent();
      view->viewport()->update();
      view->verticalHeader()->viewport()->update();
      return;
    case db::DataEventKind::FieldChanged:
      view->viewport()->update();
      return;
    case db::DataEventKind::FocusControl:
      state_.grid.SetSelectedField(event.field);
      view->setFocus(Qt::OtherFocusReason);
      return;
  }
}

}  // namespace ui
