#pragma once
// TTemporaryFilter: a filter switched on over a data set for the life of a block. Made, it
// installs `expression` and switches filtering on (raising, with nothing changed, when the
// expression does not compile); gone, by a return or an exception, it puts back the filter
// text and the filtering the data set had before. Use it on a data set in browse state that
// stays so while the filter lives (an auxiliary data set that is only read): putting the
// filter back then neither posts nor compiles anything new, so it cannot fail.

#include <string>

#include "db/dataset.h"

namespace db {

class TTemporaryFilter {
 public:
  // Delegating first makes this a whole object before the filter goes on, so a failure to
  // switch it on runs the destructor.
  TTemporaryFilter(TClientDataSet& dataSet, std::string expression) : TTemporaryFilter(dataSet) {
    dataSet_.SetFiltered(false);
    dataSet_.SetFilter(std::move(expression));
    dataSet_.SetFiltered(true);
  }
  ~TTemporaryFilter() {
    dataSet_.SetFiltered(false);
    dataSet_.SetFilter(previous_);
    dataSet_.SetFiltered(wasFiltered_);
  }
  TTemporaryFilter(const TTemporaryFilter&) = delete;
  TTemporaryFilter& operator=(const TTemporaryFilter&) = delete;

 private:
  explicit TTemporaryFilter(TClientDataSet& dataSet)
      : dataSet_(dataSet), previous_(dataSet.Filter()), wasFiltered_(dataSet.Filtered()) {}

  TClientDataSet& dataSet_;
  std::string previous_;
  bool wasFiltered_;
};

}  // namespace db
