/*
 * Expands {key}, {start}, {end}, {colour} and {flag} in SQL text into the range fields' names and
 * copies everything else byte by byte. Brace text that is not one of these, such as "{x}", is
 * copied unchanged.
 */
#include "ped06900/range_sql.h"

#include "ped06900/rentab_contract.h"

namespace ped06900 {
namespace {

struct Placeholder {
  std::string_view text;
  RangeField field;
};

constexpr Placeholder kPlaceholders[] = {{"{key}", kKey},
                                         {"{start}", kStart},
                                         {"{end}", kEnd},
                                         {"{colour}", kColour},
                                         {"{flag}", kFlag}};

}  // namespace

std::string RangeSql(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 64);
  while (!sql.empty()) {
    const Placeholder* found = nullptr;
    // Placeholders are looked for only at a '{', so other characters take a single comparison.
    if (sql.front() == '{') {
      for (const Placeholder& p : kPlaceholders) {
        // No placeholder is a prefix of another, so at most one can match.
        if (sql.starts_with(p.text)) found = &p;
      }
    }
    if (found) {
      out += RangeFieldName(found->field);
      sql.remove_prefix(found->text.size());
    } else {
      out += sql.front();
      sql.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace ped06900
