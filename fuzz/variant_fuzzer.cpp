// The wire codec of variants over any bytes. Checked: only ProtocolError escapes; a decoded
// variant encodes to bytes that decode to an equal variant and encode the same again; the
// decoder with a budget (a server's, for call arguments) refuses what the plain one refuses and
// reads the same value when it stays within the budget of the input's size.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "net/errors.h"
#include "net/messages.h"
#include "net/variant_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<rtl::Variant> budgeted;
  try {
    size_t budget = net::DecodeBudget(size);
    rtl::cbor::Reader reader(input);
    budgeted = net::ReadVariant(reader, budget);
    reader.ExpectEnd();
  } catch (const net::ProtocolError&) {
    budgeted.reset();
  } catch (const rtl::cbor::CborError&) {
    budgeted.reset();  // trailing bytes
  }
  rtl::Variant value;
  try {
    value = net::DecodeVariant(input);
  } catch (const net::ProtocolError&) {
    if (budgeted) std::abort();
    return 0;
  }
  if (budgeted && !(*budgeted == value)) std::abort();
  const std::string encoded = net::EncodeVariant(value);
  try {
    const rtl::Variant again = net::DecodeVariant(encoded);
    if (!(again == value) || net::EncodeVariant(again) != encoded) std::abort();
  } catch (const net::ProtocolError&) {
    std::abort();  // the codec refused its own output
  }
  return 0;
}
