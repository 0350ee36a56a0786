#pragma once
// The range record declared on a client data set, for the screen and for whoever loads ranges
// without it (tests, benchmarks). Kept apart from rentab_contract.h so that the server, which
// never holds a data set, does not depend on one.

#include "db/dataset.h"
#include "ped06900/rentab_contract.h"

namespace ped06900 {

// Adds the range record's fields to a closed data set, in RangeField order, with their sizes
// and provider flags: Field(kKey) and so on reach them afterwards.
inline void DeclareRangeFields(db::TClientDataSet& dataSet) {
  for (const FieldSpec& column : kRangeFields) {
    db::TField& field =
        column.type == db::FieldType::String
            ? static_cast<db::TField&>(dataSet.AddStringField(column.name, column.size))
            : dataSet.AddFloatField(column.name);
    field.SetProviderFlags(column.flags);
  }
}

}  // namespace ped06900
