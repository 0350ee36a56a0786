// The filter expression compiler over any text, against the range table's fields and an integer
// field. Checked: only EDatabaseError escapes Compile; a compiled filter answers for rows of
// values, of missing values and of extreme values without raising.

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "db/dataset.h"
#include "filter.h"

namespace {

const std::vector<db::FieldDef> kFields = {
    {"NRSEQRENT", db::FieldType::String, 10, {}},    {"VRPERCINIRENT", db::FieldType::Float, 0, {}},
    {"VRPERCFIMRENT", db::FieldType::Float, 0, {}},  {"VRCORRENT", db::FieldType::Float, 0, {}},
    {"IDBLOQUEIAPED", db::FieldType::String, 1, {}}, {"QTD", db::FieldType::Integer, 0, {}}};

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
