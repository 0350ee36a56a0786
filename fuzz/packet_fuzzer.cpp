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
using Packet = db::DeltaPacket;
Packet Decode(std::string_view bytes) {
  return db::DecodeDelta(bytes);
}
std::string Encode(const Packet& delta) {
  return db::EncodeDelta(delta);
}
#else
using Packet = db::DataPacket;
Packet Decode(std::string_view bytes) {
  return db::DecodePacket(bytes);
}
std::string Encode(const Packet& packet) {
  return db::EncodePacket(packet);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Packet decoded;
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
