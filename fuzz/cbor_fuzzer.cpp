// The CBOR reader over any bytes. Each input is read as one item, walking it with the typed reads
// and writing what was read back out with the writer. Checked: only CborError escapes; an item
// the walk accepts is also skipped whole by Skip(); what the writer makes of it reads back to the
// very same bytes.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rtl/cbor.h"

namespace {

using rtl::cbor::Kind;
using rtl::cbor::Reader;
using rtl::cbor::Writer;

void Copy(Reader& in, Writer& out) {
  switch (in.Peek()) {
    case Kind::Unsigned:
      out.UInt(in.ReadUInt());
      return;
    case Kind::Negative:
      out.Int(in.ReadInt());
      return;
    case Kind::Bytes:
      out.Bytes(in.ReadBytes());
      return;
    case Kind::Text:
      out.Text(in.ReadText());
      return;
    case Kind::Array: {
      const uint64_t count = in.EnterArray();
      out.ArrayHeader(count);
      for (uint64_t i = 0; i < count; ++i) Copy(in, out);
      in.Leave();
      return;
    }
    case Kind::Map: {
      const uint64_t count = in.EnterMap();
      out.MapHeader(count);
      for (uint64_t i = 0; i < 2 * count; ++i) Copy(in, out);
      in.Leave();
      return;
    }
    case Kind::False:
    case Kind::True:
      out.Bool(in.ReadBool());
      return;
    case Kind::Null:
      in.ReadNull();
      out.Null();
      return;
    case Kind::Undefined:
      in.ReadUndefined();
      out.Undefined();
      return;
    case Kind::Float:
      out.Double(in.ReadDouble());
      return;
  }
  std::abort();  // Peek named no kind
}

// The bytes of the one item that fills input, as the writer puts it; throws CborError.
std::string Rewrite(std::string_view input) {
  std::string out;
  Writer writer(out);
  Reader reader(input);
  Copy(reader, writer);
  reader.ExpectEnd();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string written;
  try {
    written = Rewrite(input);
  } catch (const rtl::cbor::CborError&) {
    return 0;
  }
  try {
    Reader skipper(input);
    skipper.Skip();
    skipper.ExpectEnd();
    if (Rewrite(written) != written) std::abort();
  } catch (const rtl::cbor::CborError&) {
    std::abort();  // an item read whole must also skip whole and read back
  }
  return 0;
}
