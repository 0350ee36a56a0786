// The wire codec of variants over any bytes. Checked: only ProtocolError escapes; a decoded
// variant encodes to bytes that decode to an equal variant and encode the same again.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/errors.h"
#include "net/variant_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  rtl::Variant value;
  try {
    value = net::DecodeVariant(input);
  } catch (const net::ProtocolError&) {
    return 0;
  }
  const std::string encoded = net::EncodeVariant(value);
  try {
    const rtl::Variant again = net::DecodeVariant(encoded);
    if (!(again == value) || net::EncodeVariant(again) != encoded) std::abort();
  } catch (const net::ProtocolError&) {
    std::abort();  // the codec refused its own output
  }
  return 0;
}
