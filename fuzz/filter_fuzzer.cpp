// The filter expression compiler over any text, against the range table's fields and an integer
// field. Checked: only EDatabaseError escapes Compile; a compiled filter answers for rows of
// values, of missing values and of extreme values without raising.

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "db/dataset.h"
#include "filter.h"
#include "ped06900/rentab_contract.h"

namespace {

// The range record's fields and an integer one.
std::vector<db::FieldDef> Fields() {
  std::vector<db::FieldDef> fields = ped06900::RangeFieldDefs();
  fields.push_back({"QTD", db::FieldType::Integer, 0, {}});
  return fields;
}

const std::vector<db::FieldDef> kFields = Fields();

const std::vector<db::Row> kRows = {
    {"0000000007", 10.5, 20.0, 255.0, "S", int32_t{3}},
    {rtl::Variant::Null(), rtl::Variant::Null(), rtl::Variant::Null(), rtl::Variant::Null(),
     rtl::Variant::Null(), rtl::Variant::Null()},
    {"", -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), -0.0,
     "\xC3\xA7", std::numeric_limits<int32_t>::min()},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<db::FilterExpression> filter;
  try {
    filter = db::FilterExpression::Compile(text, kFields);
  } catch (const db::EDatabaseError&) {
    return 0;
  }
  for (const db::Row& row : kRows) filter->Matches(row);
  return 0;
}
