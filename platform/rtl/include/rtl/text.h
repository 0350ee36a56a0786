#pragma once
// Comparing names (of fields, keywords) the way the data layer does: byte for byte, with the
// ASCII letters A to Z equal to a to z. Bytes outside ASCII compare exactly, so UTF-8 text is
// never split or folded.

#include <algorithm>
#include <string_view>

namespace rtl {

constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// True when a and b are the same name, ignoring the case of ASCII letters.
constexpr bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

}  // namespace rtl
