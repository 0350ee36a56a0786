#pragma once
// Sorting the rows of a client data set by one of its fields, as a screen's "order by this
// column" does: missing values first, numbers by value, texts ignoring case (the ASCII and the
// accented Latin letters), ascending or descending; rows that compare equal keep their order.
// The rows are reloaded in the new order, which would empty the change log, so a data set with
// pending changes is refused (EDatabaseError, nothing changed), as is an unknown field. The
// record that was current stays current: the first row, in the new order, holding its values.

#include <string>

#include "db/dataset.h"

namespace db {

void SortByField(TClientDataSet& dataSet, const std::string& fieldName, bool descending);

}  // namespace db
