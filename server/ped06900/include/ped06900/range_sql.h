#pragma once
// The range table's columns carry the range record's field names (rentab_contract.h). A store
// writes its SQL with {key}, {start}, {end}, {colour} and {flag} in their place and RangeSql
// puts the names in, so that the names are written once. A placeholder it does not know is
// left as it is, and the database then refuses the statement.

#include <string>
#include <string_view>

namespace ped06900 {

std::string RangeSql(std::string_view sql);

}  // namespace ped06900
