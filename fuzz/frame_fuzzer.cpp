// The client's receiving path: a byte stream cut into frames by FrameBuffer, arriving in chunks
// of a size the first input byte chooses, each complete payload decoded as a server message. The
// frame limit is raised after the first frame, as a server raises it after the hello.
// Checked: a payload handed out is exactly the body of the frame it came from; the bytes handed
// out plus those still buffered are all the bytes appended; nothing but ProtocolError escapes.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/errors.h"
#include "net/frame.h"
#include "net/messages.h"

namespace {
constexpr uint32_t kFirstMaxFrame = 256;
constexpr uint32_t kMaxFrame = 4096;  // small, so that inputs reach the limit
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t chunk = size_t{data[0]} + 1;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  net::FrameBuffer buffer(kFirstMaxFrame);
  size_t handedOut = 0;
  std::string payload;
  try {
    for (size_t at = 0; at < stream.size(); at += chunk) {
      buffer.Append(stream.data() + at, std::min(chunk, stream.size() - at));
      while (buffer.Next(payload)) {
        const uint32_t limit = handedOut == 0 ? kFirstMaxFrame : kMaxFrame;
        if (payload.empty() || payload.size() > limit) std::abort();
        buffer.SetMaxFrame(kMaxFrame);
        std::string framed;
        net::AppendFrame(framed, payload);
        if (stream.compare(handedOut, framed.size(), framed) != 0) std::abort();
        handedOut += framed.size();
        try {
          net::DecodeServerMessage(payload);
        } catch (const net::ProtocolError&) {
        }
      }
    }
  } catch (const net::ProtocolError&) {
    return 0;  // a bad header ends the stream
  }
  if (handedOut + buffer.Buffered() != stream.size()) std::abort();
  return 0;
}
