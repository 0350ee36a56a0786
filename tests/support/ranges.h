#pragma once
// The range record as tests write it, and builders of what carries it: a row, the packet of
// GetRentab, the import file, the answers of a server method, a data set of the range fields.
// The fields themselves come from ped06900/rentab_contract.h.

#include <string>
#include <tuple>
#include <vector>

#include "db/dataset.h"
#include "db/packet.h"
#include "rtl/variant.h"

namespace test_support {

struct Range {
  std::string key;
  double start = 0;
  double end = 0;
  double colour = 255;
  std::string flag = "N";

  bool operator==(const Range&) const = default;
};

// The range's values in field order.
db::Row RangeRow(const Range& range);
// The packet GetRentab answers with these ranges.
db::DataPacket RangePacket(const std::vector<Range>& ranges);
// The import file (header line, then a line per range) of these ranges.
std::string RangesCsv(const std::vector<Range>& ranges);

// A method's answer envelope: success with a payload, or a failure with its text.
rtl::Variant Success(const rtl::Variant& payload);
rtl::Variant Failure(const std::string& text);

// A data set of the range fields, opened by Load.
struct RangeDataSet {
  RangeDataSet();

  db::TClientDataSet cds{"cdsRentab"};
  db::TStringField& key;
  db::TFloatField& start;
  db::TFloatField& end;
  db::TFloatField& color;
  db::TStringField& blocks;

  // Loads rows of (key, start, end) with colour 255 and flag "N".
  void Load(const std::vector<std::tuple<std::string, double, double>>& ranges);
  // The keys of every row in order, walking the data set.
  std::vector<std::string> Keys();
};

}  // namespace test_support
