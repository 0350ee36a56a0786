/*
 * Tests the packet codec by round-tripping DataPacket and DeltaPacket through the byte and Variant
 * encoders, comparing fields, rows and the exact bit patterns of doubles. It then checks that the
 * encoder refuses every packet shape the decoder refuses. It also feeds the decoder malformed or
 * mismatched CBOR. That CBOR is built by hand with rtl::cbor::Writer, raw bytes from Cbor, and the
 * Header and OneFloatField prefixes, to which each case appends its own rows section. Every
 * refusal must surface as EPacketError.
 */
#include "db/packet.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "rtl/cbor.h"

namespace db {
namespace {

using rtl::Variant;

// Shared by the packet and delta tests, so every row value below must fit these types and sizes: a
// 10-character string key with three flags set, a float, an integer and a 1-character string.
std::vector<FieldDef> RangeFields() {
  return {
      {"NRSEQRENT", FieldType::String, 10, {true, true, true}},
      {"VRPERCINIRENT", FieldType::Float, 0, {}},
      {"QTDIAS", FieldType::Integer, 0, ProviderFlags::None()},
      {"IDBLOQUEIAPED", FieldType::String, 1, ProviderFlags::None()},
  };
}

uint64_t Bits(const Variant& value) {
  return std::bit_cast<uint64_t>(value.AsDouble());
}

TEST(PacketCodec, RoundTripKeepsFieldsValuesAndDoubleBits) {
  // The smallest positive subnormal, which must come back unchanged and not be flushed to zero.
  const double denormal = std::numeric_limits<double>::denorm_min();
  // The rows cover the edge values: 0.1 + 0.2 (not exactly 0.3), negative zero, both int32
  // extremes, a null in every column, an empty string, and multibyte text. "ç" is 2 bytes but 1
  // character, so it fits the size-1 field only because sizes count characters.
  DataPacket packet{RangeFields(),
                    {
                        {"0000000001", 0.1 + 0.2, 7, "S"},
                        {"0000000002", -0.0, INT32_MIN, "N"},
                        {"0000000003", 1e308, INT32_MAX, Variant::Null()},
                        {Variant::Null(), denormal, Variant::Null(), "ç"},
                        {"ação", Variant::Null(), 0, ""},
                    }};
  const DataPacket back = DecodePacket(EncodePacket(packet));
  EXPECT_EQ(back.fields, packet.fields);
  ASSERT_EQ(back.rows.size(), packet.rows.size());
  // Comparing row by row lets a failure name the row that differs.
  for (size_t r = 0; r < packet.rows.size(); ++r) {
    EXPECT_EQ(back.rows[r], packet.rows[r]) << "row " << r;
  }
  // Row equality alone could not tell -0.0 from 0.0 or catch a last-bit rounding, so the three
  // awkward doubles are also compared bit for bit.
  EXPECT_EQ(Bits(back.rows[0][1]), std::bit_cast<uint64_t>(0.1 + 0.2));
  EXPECT_EQ(Bits(back.rows[1][1]), std::bit_cast<uint64_t>(-0.0));
  EXPECT_EQ(Bits(back.rows[3][1]), std::bit_cast<uint64_t>(denormal));
}

TEST(PacketCodec, RoundTripOfAnEmptyPacketAndOfAVariant) {
  // A single field and no rows, which checks that an empty rows array survives the Variant form of
  // the codec.
  DataPacket packet{{{"SEQUENCIAL", FieldType::String, 10, {}}}, {}};
  const DataPacket back = DecodePacketVariant(EncodePacketVariant(packet));
  EXPECT_EQ(back.fields, packet.fields);
  EXPECT_TRUE(back.rows.empty());
  // A Variant holding plain text instead of the packet structure must be refused, not read as an
  // empty packet.
  EXPECT_THROW(DecodePacketVariant(Variant("texto")), EPacketError);
}

TEST(DeltaCodec, RoundTripKeepsChangesInOrder) {
  // One change of each kind: Insert carries only a new row, Delete only an old row, and Modify
  // both. The decoded order must match.
  DeltaPacket delta{
      RangeFields(),
      {
          {ChangeKind::Insert, {}, {"0000000004", 1.5, 1, "N"}},
          {ChangeKind::Modify, {"0000000001", 0.3, 7, "S"}, {"0000000001", 0.4, 7, "N"}},
          {ChangeKind::Delete, {"0000000002", -0.0, 2, Variant::Null()}, {}},
      }};
  const DeltaPacket back = DecodeDelta(EncodeDelta(delta));
  EXPECT_EQ(back.fields, delta.fields);
  ASSERT_EQ(back.changes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.changes[i].kind, delta.changes[i].kind);
    EXPECT_EQ(back.changes[i].oldRow, delta.changes[i].oldRow);
    EXPECT_EQ(back.changes[i].newRow, delta.changes[i].newRow);
  }
}

// The encoder applies the same rules as the decoder, so a packet it writes can always be read
// back.
TEST(PacketCodec, EncodingRefusesWhatDecodingWouldRefuse) {
  struct Case {
    const char* what;
    DataPacket packet;
  };
  // With these two fields every row must hold exactly two values: a text of at most 2 characters
  // and a float.
  const FieldDef key{"K", FieldType::String, 2, {}};
  const FieldDef value{"V", FieldType::Float, 0, {}};
  // "k" collides with "K" because names compare without case. "abc" is 3 characters against size
  // 2. An int64_t Variant is refused in an integer field even though 1 fits. A default-constructed
  // Variant is refused, while Variant::Null() is accepted elsewhere.
  const Case cases[] = {
      {"no fields", {{}, {}}},
      {"duplicate name ignoring case", {{key, {"k", FieldType::Float, 0, {}}}, {}}},
      {"empty name", {{{"", FieldType::Float, 0, {}}}, {}}},
      {"string without size", {{{"K", FieldType::String, 0, {}}}, {}}},
      {"float with size", {{{"V", FieldType::Float, 8, {}}}, {}}},
      {"short row", {{key, value}, {{"ab"}}}},
      {"long row", {{key, value}, {{"ab", 1.0, 2.0}}}},
      {"string too long", {{key, value}, {{"abc", 1.0}}}},
      {"float as text", {{key, value}, {{"ab", "1.0"}}}},
      {"int64 in integer field", {{{"I", FieldType::Integer, 0, {}}}, {{int64_t{1}}}}},
      {"empty value", {{key}, {{Variant()}}}},
      {"invalid UTF-8", {{key}, {{"\xc3("}}}},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(EncodePacket(c.packet), EPacketError) << c.what;
  }
  // Size counts characters, not bytes.
  EXPECT_NO_THROW(EncodePacket({{key}, {{"çã"}}}));
}

// Encoding refuses rows that contradict the change kind: an Insert that carries an old row, a
// Delete with no old row, or a Modify with no new row.
TEST(DeltaCodec, EncodingRefusesRowsThatDoNotMatchTheKind) {
  const std::vector<FieldDef> fields{{"V", FieldType::Float, 0, {}}};
  EXPECT_THROW(EncodeDelta({fields, {{ChangeKind::Insert, {1.0}, {2.0}}}}), EPacketError);
  EXPECT_THROW(EncodeDelta({fields, {{ChangeKind::Delete, {}, {}}}}), EPacketError);
  EXPECT_THROW(EncodeDelta({fields, {{ChangeKind::Modify, {1.0}, {}}}}), EPacketError);
}

// Hand-built CBOR for the malformed inputs below.
std::string Cbor(std::initializer_list<int> bytes) {
  // Each int becomes one char, so callers pass values from 0 to 255.
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Stops right after the rows key, so each case supplies its own rows value. rowsKey lets a case
// put a different key in that position.
std::string Header(const std::string& fieldsBody, const std::string& rowsKey = "rows") {
  std::string out;
  // The writer and the += both append to out, so fieldsBody lands between the "fields" key and the
  // rows key.
  rtl::cbor::Writer w(out);
  w.MapHeader(2);
  w.Text("fields");
  out += fieldsBody;
  w.Text(rowsKey);
  return out;
}

// One float field written as a map of three entries with no size entry, because a float field with
// a size is refused.
std::string OneFloatField() {
  std::string out;
  rtl::cbor::Writer w(out);
  w.ArrayHeader(1);
  w.MapHeader(3);
  w.Text("name");
  w.Text("V");
  w.Text("type");
  w.Text("float");
  w.Text("flags");
  w.ArrayHeader(0);
  return out;
}

TEST(PacketCodec, DecodingRefusesMalformedInput) {
  // A valid two-row packet, used as the base for the truncated and trailing-bytes cases.
  const std::string valid = EncodePacket({{{"V", FieldType::Float, 0, {}}}, {{1.0}, {2.0}}});
  const std::string head = Header(OneFloatField());
  std::string deep = head;
  // Appends 200 copies of the same prefix byte to the valid head; this is the deep-nesting case in
  // the table below.
  for (int i = 0; i < 200; ++i) deep += Cbor({0x81});
  // The same map with the rows entry first, which must be refused because fields have to come
  // before rows.
  std::string reordered;
  {
    rtl::cbor::Writer w(reordered);
    w.MapHeader(2);
    w.Text("rows");
    w.ArrayHeader(0);
    w.Text("fields");
    reordered += OneFloatField();
  }
  // The first flag is set so its name appears in the bytes. The replacement has the same length,
  // so every CBOR length prefix stays correct and only the name becomes unknown.
  std::string unknownFlag = EncodePacket({{{"V", FieldType::Float, 0, {true, false, false}}}, {}});
  unknownFlag.replace(unknownFlag.find("update"), 6, "updatx");
  // The same trick with the type name, so the only fault is an unknown type.
  std::string unknownType = EncodePacket({{{"V", FieldType::Float, 0, {}}}, {}});
  unknownType.replace(unknownType.find("float"), 5, "floax");

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty input", ""},
      {"not a map", Cbor({0x80})},
      {"truncated", valid.substr(0, valid.size() - 3)},
      {"trailing bytes", valid + Cbor({0x00})},
      {"rows before fields", reordered},
      {"wrong second key", Header(OneFloatField(), "lines") + Cbor({0x80})},
      {"unknown flag", unknownFlag},
      {"unknown type", unknownType},
      {"huge row count", head + Cbor({0x9B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"indefinite rows", head + Cbor({0x9F, 0x81, 0xF6, 0xFF})},
      {"deep nesting", deep},
      {"integer where float", head + Cbor({0x81, 0x81, 0x01})},
      {"text where float", head + Cbor({0x81, 0x81, 0x61, 0x31})},
      {"undefined value", head + Cbor({0x81, 0x81, 0xF7})},
      {"row too short", head + Cbor({0x81, 0x80})},
      {"row not an array", head + Cbor({0x81, 0xF6})},
      {"tagged value", head + Cbor({0x81, 0x81, 0xC1, 0xFB, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"invalid UTF-8 name", Cbor({0xA2, 0x66, 'f', 'i', 'e', 'l', 'd', 's', 0x81, 0xA1, 0x64, 'n',
                                   'a', 'm', 'e', 0x61, 0xFF})},
  };
  // EXPECT_THROW also fails when a different exception type escapes, so each malformed input must
  // be reported as EPacketError.
  for (const Case& c : cases) {
    EXPECT_THROW(DecodePacket(c.bytes), EPacketError) << c.what;
  }
}

TEST(PacketCodec, DecodingChecksValuesAgainstTheirFields) {
  std::string out;
  rtl::cbor::Writer w(out);
  w.MapHeader(2);
  w.Text("fields");
  w.ArrayHeader(2);
  for (const char* name : {"K", "I"}) {
    // The string field needs a fourth entry for its size; the integer field has no size.
    const bool text = name[0] == 'K';
    w.MapHeader(text ? 4 : 3);
    w.Text("name");
    w.Text(name);
    w.Text("type");
    w.Text(text ? "string" : "integer");
    if (text) {
      w.Text("size");
      w.Int(2);
    }
    w.Text("flags");
    w.ArrayHeader(0);
  }
  w.Text("rows");
  const std::string head = out;
  // Copies the head, then appends a rows array holding one row of two values written by
  // writeValues.
  auto row = [&](auto writeValues) {
    std::string bytes = head;
    rtl::cbor::Writer rw(bytes);
    rw.ArrayHeader(1);
    rw.ArrayHeader(2);
    writeValues(rw);
    return bytes;
  };
  // "çã" is 2 characters in 4 bytes, so it fits size 2 when counted as characters; -5 fits the
  // integer field.
  EXPECT_NO_THROW(DecodePacket(row([](auto& rw) {
    rw.Text("çã");
    rw.Int(-5);
  })));
  EXPECT_THROW(DecodePacket(row([](auto& rw) {
                 rw.Text("abc");
                 rw.Int(1);
               })),
               EPacketError);
  // INT32_MAX + 1 = 2147483648 is out of the integer field's range, even though CBOR can carry it.
  EXPECT_THROW(DecodePacket(row([](auto& rw) {
                 rw.Text("ab");
                 rw.Int(int64_t{INT32_MAX} + 1);
               })),
               EPacketError);
  // A double is refused in an integer field, even one with no fractional part.
  EXPECT_THROW(DecodePacket(row([](auto& rw) {
                 rw.Text("ab");
                 rw.Double(1.0);
               })),
               EPacketError);
}

// Replacing "modify" with "insert", which has the same length, yields an Insert that carries an
// old row and must be refused. "modifx" yields an unknown kind. A plain packet is not accepted as
// a delta.
TEST(DeltaCodec, DecodingRefusesChangesThatDoNotMatchTheirKind) {
  const std::vector<FieldDef> fields{{"V", FieldType::Float, 0, {}}};
  const std::string modify = EncodeDelta({fields, {{ChangeKind::Modify, {1.0}, {2.0}}}});
  std::string asInsert = modify;
  asInsert.replace(asInsert.find("modify"), 6, "insert");
  std::string unknownKind = modify;
  unknownKind.replace(unknownKind.find("modify"), 6, "modifx");
  EXPECT_NO_THROW(DecodeDelta(modify));
  EXPECT_THROW(DecodeDelta(asInsert), EPacketError);
  EXPECT_THROW(DecodeDelta(unknownKind), EPacketError);
  EXPECT_THROW(DecodeDelta(EncodePacket({fields, {}})), EPacketError);
}

}  // namespace
}  // namespace db
