#pragma once
// What the parts of a TDBGrid share. The grid owns one GridState and hands it to each part: the
// link that hears the data set, the model that reads the rows, the delegate that paints and
// edits cells, and the view. The parts reach the grid's settings, its columns and each other
// only through it; the grid itself is read only for its public events and as their Sender.

#include <functional>
#include <string>

#include "db/dataset.h"
#include "db/datasource.h"
#include "ui/db_grid.h"

namespace ui {

class GridModel;
class GridDelegate;
class GridView;
struct GridState;

// Hears every change of the data set and tells the view and the delegate.
class GridLink : public db::TDataLink {
 public:
  explicit GridLink(GridState& state) : state_(state) {}
  void OnDataEvent(const db::DataEvent& event) override;

 private:
  GridState& state_;
};

// Runs `change` (a change of the columns' sizes or visibility) as the program's own, not the
// user's.
void SizeColumns(GridState& state, const std::function<void()>& change);

// Whether the data set is open and holds a pending record (edit or insert).
bool Editing(const db::TDataSet* ds);

struct GridState {
  GridState(TDBGrid& grid, TDBGridColumns& columns) : grid(grid), columns(columns) {}

  // The data set when it is open, else null.
  db::TDataSet* OpenDataSet() const;
  // The column at `index`, or null outside the columns.
  TColumn* Column(int index) const;
  // Whether typing into `column` is allowed now (options, read-only flags, an open data set).
  bool CanEditColumn(int column) const;

  TDBGrid& grid;
  TDBGridColumns& columns;
  TDBGridOptions options{
      TDBGridOption::dgEditing,      TDBGridOption::dgTitles,        TDBGridOption::dgIndicator,
      TDBGridOption::dgColumnResize, TDBGridOption::dgColLines,      TDBGridOption::dgRowLines,
      TDBGridOption::dgTabs,         TDBGridOption::dgConfirmDelete, TDBGridOption::dgCancelOnExit};
  bool defaultDrawing = true;
  bool readOnly = false;
  int selectedIndex = -1;
  TCanvas* paintCanvas = nullptr;  // only while OnDrawColumnCell runs
  std::string widthsKey;           // where the user's column widths are kept; empty: nowhere
  bool sizingColumns = false;      // the columns' sizes are being set by the program
  GridLink link{*this};
  // The parts, set by the grid once it has made them.
  GridModel* model = nullptr;
  GridDelegate* delegate = nullptr;
  GridView* view = nullptr;
};

}  // namespace ui
