/*
 * Sorts a client dataset's rows by one field and reloads them, then moves the cursor back to the
 * record it was on. Missing values sort first, two numbers compare numerically, and anything else
 * compares as text with case folded. The sort is stable, so rows with equal keys keep their order.
 * A dataset with pending changes is refused, because reloading the packet would drop them.
 */
#include "db/sort.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "rtl/text.h"

namespace db {
namespace {

bool IsNumber(const rtl::Variant& v) {
  return v.Type() == rtl::VarType::Int32 || v.Type() == rtl::VarType::Int64 ||
         v.Type() == rtl::VarType::Double;
}

// The next code point of valid UTF-8 text, folded to lower case for the ASCII letters and the
// Latin-1 capitals (À to Þ, but not ×).
char32_t NextFolded(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte sets the length. For "É" (C3 89): 2 bytes, so 0x03<<6 | 0x09 = 0xC9, which folds
  // to 0xE9.
  const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length && i < text.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  // For a truncated sequence at the end, the loop and the clamp keep the read inside text.
  text.remove_prefix(std::min(length, text.size()));
  if ((code >= U'A' && code <= U'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) {
    code += 0x20;
  }
  return code;
}

bool TextLess(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const char32_t x = NextFolded(a);
    const char32_t y = NextFolded(b);
    if (x != y) return x < y;
  }
  // When one string is a prefix of the other, the shorter one sorts first. Equal strings give
  // false.
  return a.empty() && !b.empty();
}

bool ValueLess(const rtl::Variant& a, const rtl::Variant& b) {
  // Two missing values compare equal.
  if (a.IsMissing() || b.IsMissing()) return a.IsMissing() && !b.IsMissing();
  if (IsNumber(a) && IsNumber(b)) return a.AsDouble() < b.AsDouble();
  return TextLess(a.AsString(), b.AsString());
}

Row CurrentValues(TClientDataSet& dataSet) {
  Row values;
  for (int i = 0; i < dataSet.FieldCount(); ++i) values.push_back(dataSet.Field(i).Value());
  return values;
}

}  // namespace

void SortByField(TClientDataSet& dataSet, const std::string& fieldName, bool descending) {
  if (dataSet.ChangeCount() > 0) {
    throw EDatabaseError(dataSet.Name() +
                         ": as alterações pendentes se perderiam ao ordenar os registros.");
  }
  DataPacket packet = DecodePacketVariant(dataSet.Data());
  const auto found =
      std::find_if(packet.fields.begin(), packet.fields.end(),
                   [&](const FieldDef& f) { return rtl::SameText(f.name, fieldName); });
  if (found == packet.fields.end()) {
    throw EDatabaseError(dataSet.Name() + ": campo '" + fieldName + "' não encontrado.");
  }
  const auto index = static_cast<size_t>(found - packet.fields.begin());
  const Row current = CurrentValues(dataSet);

  std::stable_sort(
      packet.rows.begin(), packet.rows.end(), [index, descending](const Row& a, const Row& b) {
        // Swapping the arguments, rather than negating the result, keeps equal keys unordered,
        // which stability needs.
        return descending ? ValueLess(b[index], a[index]) : ValueLess(a[index], b[index]);
      });
  dataSet.LoadPacket(std::move(packet));
  // The first matching row wins. When no row matches, the position is whatever LoadPacket left,
  // and SetRecNo counts rows from 1.
  for (int row = 0; row < dataSet.DisplayRowCount(); ++row) {
    bool same = false;
    {
      TRowView view(dataSet, row);
      same = CurrentValues(dataSet) == current;
    }
    if (same) {
      dataSet.SetRecNo(row + 1);
      return;
    }
  }
}

}  // namespace db
