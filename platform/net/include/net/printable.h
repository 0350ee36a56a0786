#pragma once
// Makes a text received from a client safe to quote in a log line or a message: control
// characters (C0, DEL and C1) become '?', so a text cannot forge log lines or reach a terminal as
// an escape sequence, and a long text is cut (at a UTF-8 character boundary, so the result stays
// valid UTF-8) and marked with "...". Every quote of client input goes through it.

#include <string>
#include <string_view>

namespace net {

// How much of a client's text a message quotes, and how long a logged message may be.
inline constexpr size_t kQuotedText = 80;
inline constexpr size_t kLoggedText = 400;

inline std::string Printable(std::string_view text, size_t maxBytes = kQuotedText) {
  bool cut = false;
  if (text.size() > maxBytes) {
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
    cut = true;
  }
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c < 0x20 || c == 0x7f) out[i] = '?';
    // U+0080..U+009F (C2 80..C2 9F) are control characters too, CSI among them.
    if (c == 0xC2 && i + 1 < out.size() && (static_cast<unsigned char>(out[i + 1]) & 0xE0) == 0x80)
      out.replace(i, 2, "?");
  }
  if (cut) out += "...";
  return out;
}

}  // namespace net
