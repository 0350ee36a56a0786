// The data-packet decoder (or, built with FUZZ_DELTA, the delta decoder) over any bytes. Checked:
// only EPacketError escapes; what the decoder accepts the encoder accepts too, and its encoding
// decodes and encodes again to the very same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "db/packet.h"

namespace {

#ifdef FUZZ_DELTA
constexpr auto Decode = db::DecodeDelta;
constexpr auto Encode = db::EncodeDelta;
#else
constexpr auto Decode = db::DecodePacket;
constexpr auto Encode = db::EncodePacket;
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  decltype(Decode(input)) decoded;
  try {
    decoded = Decode(input);
  } catch (const db::EPacketError&) {
    return 0;
  }
  try {
    const std::string encoded = Encode(decoded);
    if (Encode(Decode(encoded)) != encoded) std::abort();
  } catch (const db::EPacketError&) {
    std::abort();  // the codec refused its own output
  }
  return 0;
}
