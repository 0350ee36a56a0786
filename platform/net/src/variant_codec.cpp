/*
 * Converts rtl::Variant values to and from CBOR. Writing maps each variant type to one CBOR item
 * and recurses into arrays. Reading goes the other way under a byte budget: each string, byte
 * string and array charges the budget before any memory is taken for it, so a message can be
 * refused as too costly to decode. CBOR reader errors become ProtocolError, and DecodeVariant also
 * refuses bytes left after the value.
 */
#include "net/variant_codec.h"

#include <limits>

#include "net/errors.h"

namespace net {

using rtl::Variant;
using rtl::VarType;
using rtl::cbor::Kind;

void WriteVariant(rtl::cbor::Writer& writer, const Variant& value) {
  switch (value.Type()) {
    case VarType::Empty:
      writer.Undefined();
      return;
    case VarType::Null:
      writer.Null();
      return;
    case VarType::Boolean:
      writer.Bool(value.AsBoolean());
      return;
    case VarType::Int32:
    case VarType::Int64:
      // Int32 and Int64 both go out as a CBOR integer; on reading, any value that fits 32 bits
      // comes back as Int32, so an Int64 holding 5 returns as an Int32.
      writer.Int(value.AsInt64());
      return;
    case VarType::Double:
      writer.Double(value.AsDouble());
      return;
    case VarType::String:
      writer.Text(value.StringRef());
      return;
    case VarType::Bytes:
      writer.Bytes(value.AsBytes());
      return;
    case VarType::Array: {
      const auto& items = value.AsArray();
      writer.ArrayHeader(items.size());
      for (const auto& item : items) WriteVariant(writer, item);
      return;
    }
  }
}

namespace {

// What an array costs beside its elements: its shared block and vector, rounded up.
constexpr size_t kArrayOverhead = 64;

// Takes count items of `each` bytes from budget, or refuses the message when they would not fit.
void Charge(size_t& budget, uint64_t count, size_t each = 1) {
  // Dividing the budget instead of multiplying count by each keeps the test from overflowing. With
  // a budget of 100 and each of 16, a count of 7 is refused because 100 / 16 = 6, and so is a
  // count near 2^64.
  if (count > budget / each) throw ProtocolError("Mensagem cara demais para decodificar");
  budget -= static_cast<size_t>(count) * each;
}

// The item's own variant is charged by whoever holds it; what it points to is charged here.
Variant ReadItem(rtl::cbor::Reader& reader, size_t& budget) {
  switch (reader.Peek()) {
    case Kind::Unsigned:
    case Kind::Negative: {
      const int64_t n = reader.ReadInt();
      // The narrower type is chosen whenever the value fits, so the decoded type depends on the
      // value, not on how it was sent.
      if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
        return Variant(static_cast<int32_t>(n));
      return Variant(n);
    }
    case Kind::Float:
      return Variant(reader.ReadDouble());
    case Kind::False:
    case Kind::True:
      return Variant(reader.ReadBool());
    case Kind::Null:
      reader.ReadNull();
      return Variant::Null();
    case Kind::Undefined:
      reader.ReadUndefined();
      return Variant();
    case Kind::Text: {
      const std::string_view text = reader.ReadText();
      Charge(budget, text.size());
      return Variant(text);
    }
    case Kind::Bytes: {
      const std::string_view bytes = reader.ReadBytes();
      Charge(budget, bytes.size());
      return Variant::FromBytes(std::string(bytes));
    }
    case Kind::Array: {
      const uint64_t count = reader.EnterArray();
      // The elements' variants and the shared block that holds them, before reserving.
      Charge(budget, kArrayOverhead);
      // This is charged before reserve, so a header claiming a huge count fails here instead of
      // reserving room for it.
      Charge(budget, count, sizeof(Variant));
      rtl::VariantArray items;
      items.reserve(count);
      // Each element is read recursively against the same budget, so nested arrays draw on one
      // shared total.
      for (uint64_t i = 0; i < count; ++i) items.push_back(ReadItem(reader, budget));
      reader.Leave();
      return Variant(std::move(items));
    }
    case Kind::Map:
      // Maps have no variant form; they leave the switch and reach the refusal below.
      break;
  }
  throw ProtocolError("Mapa CBOR onde se esperava um valor");
}

}  // namespace

Variant ReadVariant(rtl::cbor::Reader& reader) {
  // With the largest size_t as the budget, no message held in memory can use it up, so this
  // overload decodes without a limit.
  size_t unlimited = std::numeric_limits<size_t>::max();
  return ReadVariant(reader, unlimited);
}

Variant ReadVariant(rtl::cbor::Reader& reader, size_t& budget) {
  try {
    // The top-level value's own variant is charged here, since nothing else holds it.
    Charge(budget, sizeof(Variant));
    return ReadItem(reader, budget);
  } catch (const rtl::cbor::CborError& e) {
    throw ProtocolError(e.Message());
  }
}

std::string EncodeVariant(const Variant& value) {
  std::string out;
  rtl::cbor::Writer writer(out);
  WriteVariant(writer, value);
  return out;
}

Variant DecodeVariant(std::string_view bytes) {
  rtl::cbor::Reader reader(bytes);
  Variant value = ReadVariant(reader);
  // A valid value followed by extra bytes is refused as a whole.
  if (!reader.AtEnd()) throw ProtocolError("Bytes sobrando após o valor");
  return value;
}

}  // namespace net
