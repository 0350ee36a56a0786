/*
 * Builds the forms a range takes in tests: a row, a GetRentab packet, a semicolon-separated import
 * text, answer envelopes and a bound data set. RangeRow fixes the field order, and both
 * RangePacket and RangeDataSet::Load go through it.
 */
#include "support/ranges.h"

#include <charconv>

#include "ped06900/range_dataset.h"

namespace test_support {
namespace {

// std::to_chars without a format writes the shortest text that reads back to the same double, so
// 10.3 gives "10.3" and 255 gives "255"; 64 chars holds any double.
std::string Number(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// Returns cds so the first member initializer can run DeclareRangeFields on it before any later
// initializer looks a field up by name.
db::TClientDataSet& Declared(db::TClientDataSet& dataSet) {
  ped06900::DeclareRangeFields(dataSet);
  return dataSet;
}

}  // namespace

db::Row RangeRow(const Range& range) {
  return {range.key, range.start, range.end, range.colour, range.flag};
}

db::DataPacket RangePacket(const std::vector<Range>& ranges) {
  db::DataPacket packet{ped06900::RangeFieldDefs(), {}};
  for (const Range& range : ranges) packet.rows.push_back(RangeRow(range));
  return packet;
}

std::string RangesCsv(const std::vector<Range>& ranges) {
  std::string csv = ped06900::RangeFieldNames(';') + "\n";
  for (const Range& r : ranges) {
    csv += r.key + ";" + Number(r.start) + ";" + Number(r.end) + ";" + Number(r.colour) + ";" +
           r.flag + "\n";
  }
  return csv;
}

// Element 0 is the status, 0 for success and 1 for failure; element 1 carries the payload or the
// text.
rtl::Variant Success(const rtl::Variant& payload) {
  return rtl::Variant(rtl::VariantArray{int32_t{0}, payload});
}

rtl::Variant Failure(const std::string& text) {
  return rtl::Variant(rtl::VariantArray{int32_t{1}, text});
}

RangeDataSet::RangeDataSet()
    : key(dynamic_cast<db::TStringField&>(Declared(cds).Field(ped06900::kKey))),
      start(dynamic_cast<db::TFloatField&>(cds.Field(ped06900::kStart))),
      end(dynamic_cast<db::TFloatField&>(cds.Field(ped06900::kEnd))),
      color(dynamic_cast<db::TFloatField&>(cds.Field(ped06900::kColour))),
      blocks(dynamic_cast<db::TStringField&>(cds.Field(ped06900::kFlag))) {}

void RangeDataSet::Load(const std::vector<std::tuple<std::string, double, double>>& ranges) {
  db::DataPacket packet{cds.FieldDefs(), {}};
  for (const auto& [k, s, e] : ranges) packet.rows.push_back(RangeRow({k, s, e}));
  cds.SetData(db::EncodePacketVariant(packet));
}

std::vector<std::string> RangeDataSet::Keys() {
  std::vector<std::string> keys;
  cds.First();
  while (!cds.Eof()) {
    keys.push_back(key.AsString());
    cds.Next();
  }
  return keys;
}

}  // namespace test_support
