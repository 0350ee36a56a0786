/*
 * Encodes and decodes data packets and deltas as CBOR maps, "fields" then "rows" for a packet and
 * "fields" then "changes" for a delta. Encoding first checks the whole struct with CheckFieldDefs,
 * CheckRow and CheckChange and only then writes, so a bad struct produces no output. Decoding
 * reads and checks the field definitions first, then reads each value against its field, applying
 * while parsing the rules that CheckValue applies to structs. Every CBOR error and every broken
 * rule becomes EPacketError through Fail, and the space reserved for rows or changes is capped by
 * the bytes left to read.
 */
#include "db/packet.h"

#include <algorithm>

#include "rtl/cbor.h"
#include "rtl/text.h"
#include "rtl/utf8.h"

namespace db {
namespace {

using rtl::Variant;
using rtl::VarType;
using rtl::cbor::Kind;
using rtl::cbor::Reader;
using rtl::cbor::Writer;

[[noreturn]] void Fail(const std::string& why) {
  // Every message gets the same prefix and a final period, so callers pass only the specific
  // reason.
  throw EPacketError("Pacote de dados inválido: " + why + ".");
}

void CheckFieldDefs(const std::vector<FieldDef>& fields) {
  if (fields.empty()) Fail("nenhum campo declarado");
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& field = fields[i];
    if (field.name.empty()) Fail("campo sem nome");
    // Each name is compared with all earlier ones, so n fields cost n(n-1)/2 comparisons; SameText
    // ignores ASCII case, so "Id" and "ID" clash.
    for (size_t j = 0; j < i; ++j) {
      if (rtl::SameText(fields[j].name, field.name)) {
        Fail("campo '" + field.name + "' declarado mais de uma vez");
      }
    }
    if (field.type == FieldType::String) {
      if (field.size < 1 || field.size > kMaxStringSize) {
        Fail("tamanho inválido para o campo '" + field.name + "'");
      }
    } else if (field.size != 0) {
      Fail("o campo '" + field.name + "' não é texto e não pode ter tamanho");
    }
  }
}

// Null fits any field. A String must be valid UTF-8 and hold no more code points than size: "ação"
// is 6 bytes but 4 characters, so it fits size 4. Other types must match exactly, so an Int64 is
// refused even in an integer field, as is an Int32 in a float field.
void CheckValue(const FieldDef& field, const Variant& value) {
  switch (value.Type()) {
    case VarType::Null:
      return;
    case VarType::String:
      if (field.type == FieldType::String) {
        if (!rtl::IsValidUtf8(value.StringRef())) {
          Fail("texto que não é UTF-8 válido no campo '" + field.name + "'");
        }
        if (rtl::Utf8Length(value.StringRef()) > static_cast<size_t>(field.size)) {
          Fail("valor maior que o tamanho do campo '" + field.name + "'");
        }
        return;
      }
      break;
    case VarType::Double:
      if (field.type == FieldType::Float) return;
      break;
    case VarType::Int32:
      if (field.type == FieldType::Integer) return;
      break;
    default:
      break;
  }
  Fail("valor " + value.Describe() + " não é do tipo do campo '" + field.name + "'");
}

void CheckRow(const std::vector<FieldDef>& fields, const Row& row) {
  // The count is checked first, so the loop can index fields by the value's position.
  if (row.size() != fields.size()) Fail("linha com número de valores diferente do de campos");
  for (size_t i = 0; i < row.size(); ++i) CheckValue(fields[i], row[i]);
}

// --- Writing -------------------------------------------------------------------------------

void WriteFields(Writer& writer, const std::vector<FieldDef>& fields) {
  // The "fields" key is written here along with its array, so callers write only the map header
  // before it.
  writer.Text("fields");
  writer.ArrayHeader(fields.size());
  for (const FieldDef& field : fields) {
    const bool sized = field.type == FieldType::String;
    // Only string fields carry "size", so their map has 4 entries and the others have 3, matching
    // what ReadFieldDef requires.
    writer.MapHeader(sized ? 4 : 3);
    writer.Text("name");
    writer.Text(field.name);
    writer.Text("type");
    writer.Text(FieldTypeName(field.type));
    if (sized) {
      writer.Text("size");
      writer.Int(field.size);
    }
    writer.Text("flags");
    const ProviderFlags& flags = field.flags;
    // Flags go out as an array holding only the names that are set: the defaults give ["update",
    // "where"], and ProviderFlags::None() gives an empty array.
    writer.ArrayHeader(int{flags.inUpdate} + int{flags.inWhere} + int{flags.inKey});
    if (flags.inUpdate) writer.Text("update");
    if (flags.inWhere) writer.Text("where");
    if (flags.inKey) writer.Text("key");
  }
}

void WriteRow(Writer& writer, const Row& row) {
  writer.ArrayHeader(row.size());
  for (const Variant& value : row) {
    switch (value.Type()) {
      case VarType::String:
        writer.Text(value.StringRef());
        break;
      case VarType::Double:
        writer.Double(value.AsDouble());
        break;
      case VarType::Int32:
        writer.Int(value.AsInt32());
        break;
      // Null and any other type are written as CBOR null; after the checks in the callers, only
      // Null reaches this branch.
      default:
        writer.Null();
        break;
    }
  }
}

const char* ChangeKindName(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Insert:
      return "insert";
    case ChangeKind::Modify:
      return "modify";
    case ChangeKind::Delete:
      return "delete";
  }
  // Reached only for a value outside the enum's members.
  return "";
}

// Insert carries only newRow, Delete only oldRow, and Modify both; the encoder, CheckChange and
// ReadChange all use these two helpers.
bool HasOld(ChangeKind kind) {
  return kind != ChangeKind::Insert;
}
bool HasNew(ChangeKind kind) {
  return kind != ChangeKind::Delete;
}

void CheckChange(const std::vector<FieldDef>& fields, const Change& change) {
  if (HasOld(change.kind)) {
    CheckRow(fields, change.oldRow);
  } else if (!change.oldRow.empty()) {
    Fail("uma inclusão não tem valores anteriores");
  }
  if (HasNew(change.kind)) {
    CheckRow(fields, change.newRow);
  } else if (!change.newRow.empty()) {
    Fail("uma exclusão não tem valores novos");
  }
}

// --- Reading -------------------------------------------------------------------------------

void ExpectKey(Reader& reader, std::string_view key) {
  // Peek comes first, so a key that is not text fails with this message rather than with a CBOR
  // type error.
  if (reader.Peek() != Kind::Text || reader.ReadText() != key) {
    Fail("esperava a chave '" + std::string(key) + "'");
  }
}

ProviderFlags ReadFlags(Reader& reader) {
  // Starting from all false, unlike the struct's defaults, means an absent name reads as false and
  // an empty array reads back as None().
  ProviderFlags flags = ProviderFlags::None();
  const uint64_t count = reader.EnterArray();
  for (uint64_t i = 0; i < count; ++i) {
    const std::string_view flag = reader.ReadText();
    bool* slot = flag == "update"  ? &flags.inUpdate
                 : flag == "where" ? &flags.inWhere
                 : flag == "key"   ? &flags.inKey
                                   : nullptr;
    if (slot == nullptr) Fail("indicador desconhecido '" + std::string(flag) + "'");
    // A flag named twice is refused.
    if (*slot) Fail("indicador '" + std::string(flag) + "' repetido");
    *slot = true;
  }
  reader.Leave();
  return flags;
}

FieldDef ReadFieldDef(Reader& reader) {
  FieldDef field;
  bool hasName = false, hasType = false, hasSize = false, hasFlags = false;
  const uint64_t count = reader.EnterMap();
  for (uint64_t i = 0; i < count; ++i) {
    const std::string_view key = reader.ReadText();
    // The lambda rejects a key seen before in the same definition and marks it seen.
    auto once = [&](bool& seen) {
      if (seen) Fail("chave '" + std::string(key) + "' repetida na definição de campo");
      seen = true;
    };
    if (key == "name") {
      once(hasName);
      field.name = std::string(reader.ReadText());
    } else if (key == "type") {
      once(hasType);
      const std::string_view type = reader.ReadText();
      if (type == "string") {
        field.type = FieldType::String;
      } else if (type == "float") {
        field.type = FieldType::Float;
      } else if (type == "integer") {
        field.type = FieldType::Integer;
      } else {
        Fail("tipo de campo desconhecido '" + std::string(type) + "'");
      }
    } else if (key == "size") {
      once(hasSize);
      const int64_t size = reader.ReadInt();
      // Only the range is checked here; a size on a non-string field is refused later by
      // CheckFieldDefs in ReadFields.
      if (size < 1 || size > kMaxStringSize) Fail("tamanho de campo inválido");
      field.size = static_cast<int>(size);
    } else if (key == "flags") {
      once(hasFlags);
      field.flags = ReadFlags(reader);
    } else {
      Fail("chave desconhecida '" + std::string(key) + "' na definição de campo");
    }
  }
  reader.Leave();
  // Keys may come in any order within a field definition, but name, type and flags are required,
  // and size is required for strings.
  if (!hasName || !hasType || !hasFlags) Fail("definição de campo incompleta");
  if (field.type == FieldType::String && !hasSize) {
    Fail("o campo '" + field.name + "' não declara seu tamanho");
  }
  return field;
}

std::vector<FieldDef> ReadFields(Reader& reader) {
  ExpectKey(reader, "fields");
  std::vector<FieldDef> fields;
  const uint64_t count = reader.EnterArray();
  for (uint64_t i = 0; i < count; ++i) fields.push_back(ReadFieldDef(reader));
  reader.Leave();
  // The definitions are checked after the whole list is read, so duplicates and size rules are
  // judged across all fields.
  CheckFieldDefs(fields);
  return fields;
}

Variant ReadValue(Reader& reader, const FieldDef& field) {
  const Kind kind = reader.Peek();  // looked at once: a packet holds many values
  if (kind == Kind::Null) {
    reader.ReadNull();
    return Variant::Null();
  }
  switch (field.type) {
    case FieldType::String: {
      if (kind != Kind::Text) break;
      const std::string_view text = reader.ReadText();
      // A string can hold no more characters than bytes, so short texts need no count.
      if (text.size() > static_cast<size_t>(field.size) &&
          rtl::Utf8Length(text) > static_cast<size_t>(field.size)) {
        Fail("valor maior que o tamanho do campo '" + field.name + "'");
      }
      return Variant(text);
    }
    case FieldType::Float:
      if (kind != Kind::Float) break;
      return Variant(reader.ReadDouble());
    case FieldType::Integer: {
      if (kind != Kind::Unsigned && kind != Kind::Negative) break;
      const int64_t value = reader.ReadInt();
      // Integers must fit 32 bits: 2147483648 is refused, while 2147483647 is accepted.
      if (value < INT32_MIN || value > INT32_MAX) {
        Fail("valor fora do intervalo de 32 bits no campo '" + field.name + "'");
      }
      return Variant(static_cast<int32_t>(value));
    }
  }
  // Reached when the CBOR kind does not fit the field, such as a Float in an integer field, so
  // every value in a decoded row is Null or of its field's type.
  Fail("valor que não é do tipo do campo '" + field.name + "'");
}

Row ReadRow(Reader& reader, const std::vector<FieldDef>& fields) {
  // The length is compared before any value is read, so a row with too many or too few values
  // fails at once.
  if (reader.EnterArray() != fields.size()) {
    Fail("linha com número de valores diferente do de campos");
  }
  Row row;
  row.reserve(fields.size());
  for (const FieldDef& field : fields) row.push_back(ReadValue(reader, field));
  reader.Leave();
  return row;
}

Change ReadChange(Reader& reader, const std::vector<FieldDef>& fields) {
  Change change;
  bool hasKind = false, hasOld = false, hasNew = false;
  const uint64_t count = reader.EnterMap();
  for (uint64_t i = 0; i < count; ++i) {
    const std::string_view key = reader.ReadText();
    // Each key is accepted once; a repeat falls to the last branch and gets the same message as an
    // unknown key.
    if (key == "kind" && !hasKind) {
      hasKind = true;
      const std::string_view kind = reader.ReadText();
      if (kind == "insert") {
        change.kind = ChangeKind::Insert;
      } else if (kind == "modify") {
        change.kind = ChangeKind::Modify;
      } else if (kind == "delete") {
        change.kind = ChangeKind::Delete;
      } else {
        Fail("tipo de alteração desconhecido '" + std::string(kind) + "'");
      }
    } else if (key == "old" && !hasOld) {
      hasOld = true;
      change.oldRow = ReadRow(reader, fields);
    } else if (key == "new" && !hasNew) {
      hasNew = true;
      change.newRow = ReadRow(reader, fields);
    } else {
      Fail("chave '" + std::string(key) + "' desconhecida ou repetida numa alteração");
    }
  }
  reader.Leave();
  if (!hasKind) Fail("alteração sem tipo");
  // Modify needs both old and new, Insert only new, and Delete only old; a missing or extra row
  // fails here.
  if (hasOld != HasOld(change.kind) || hasNew != HasNew(change.kind)) {
    Fail("alteração '" + std::string(ChangeKindName(change.kind)) +
         "' com valores anteriores ou novos fora do esperado");
  }
  return change;
}

// How many items to reserve room for: never more than the bytes left could hold, each item
// taking at least `minimumBytes`, so a hostile count cannot make us reserve memory up front.
size_t RoomFor(uint64_t count, const Reader& reader, std::string_view bytes, size_t minimumBytes) {
  // left is the total size minus the reader's position. With a count of 1,000,000, 300 bytes left
  // and a minimum of 4 bytes an item, only 75 are reserved, and push_back grows the vector past
  // that if the input holds more.
  const size_t left = bytes.size() - reader.Position();
  return static_cast<size_t>(std::min<uint64_t>(count, left / minimumBytes));
}

// Runs `read` over the bytes and turns every low-level failure into EPacketError.
template <typename Result, typename Read>
Result Decode(std::string_view bytes, Read read) {
  try {
    Reader reader(bytes);
    Result result = read(reader);
    // ExpectEnd refuses any input after the top-level item, so only whole, exact packets decode.
    reader.ExpectEnd();
    return result;
  } catch (const rtl::cbor::CborError& error) {
    // Fail never returns, so control cannot fall off the end of this function.
    Fail(error.Message());
  }
}

const std::string& BytesOf(const Variant& packet) {
  if (packet.Type() != VarType::Bytes) {
    Fail("esperava uma sequência de bytes, recebeu " + packet.Describe());
  }
  // This returns a reference into the variant; both callers below decode from it at once, while
  // the variant is still alive.
  return packet.AsBytes();
}

}  // namespace

const char* FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::String:
      return "string";
    case FieldType::Float:
      return "float";
    case FieldType::Integer:
      return "integer";
  }
  return "";
}

void CheckPacket(const DataPacket& packet) {
  CheckFieldDefs(packet.fields);
  for (const Row& row : packet.rows) CheckRow(packet.fields, row);
}

std::string EncodePacketRows(const std::vector<FieldDef>& fields, size_t rowCount,
                             const std::function<const Row&(size_t)>& rowAt) {
  CheckFieldDefs(fields);
  // rowAt is called twice for each row, once to check and once to write, so it must yield the same
  // row both times.
  for (size_t i = 0; i < rowCount; ++i) CheckRow(fields, rowAt(i));
  std::string out;
  // This reserves an estimate of about 10 bytes a value plus 64 for the header; out grows past it
  // when needed.
  out.reserve(64 + rowCount * fields.size() * 10);
  Writer writer(out);
  // Two entries, "fields" then "rows", the order that DecodePacket requires.
  writer.MapHeader(2);
  WriteFields(writer, fields);
  writer.Text("rows");
  writer.ArrayHeader(rowCount);
  for (size_t i = 0; i < rowCount; ++i) WriteRow(writer, rowAt(i));
  return out;
}

std::string EncodePacket(const DataPacket& packet) {
  // The lambda returns a reference into packet.rows, which lives throughout the call.
  return EncodePacketRows(packet.fields, packet.rows.size(),
                          [&](size_t i) -> const Row& { return packet.rows[i]; });
}

std::string EncodeDelta(const DeltaPacket& delta) {
  CheckFieldDefs(delta.fields);
  for (const Change& change : delta.changes) CheckChange(delta.fields, change);
  std::string out;
  Writer writer(out);
  writer.MapHeader(2);
  WriteFields(writer, delta.fields);
  writer.Text("changes");
  writer.ArrayHeader(delta.changes.size());
  for (const Change& change : delta.changes) {
    // The map holds "kind" plus one entry for each row the kind carries: 2 for Insert or Delete, 3
    // for Modify.
    writer.MapHeader(1 + int{HasOld(change.kind)} + int{HasNew(change.kind)});
    writer.Text("kind");
    writer.Text(ChangeKindName(change.kind));
    if (HasOld(change.kind)) {
      writer.Text("old");
      WriteRow(writer, change.oldRow);
    }
    if (HasNew(change.kind)) {
      writer.Text("new");
      WriteRow(writer, change.newRow);
    }
  }
  return out;
}

DataPacket DecodePacket(std::string_view bytes) {
  // bytes is captured so that RoomFor can measure how much input is left.
  return Decode<DataPacket>(bytes, [bytes](Reader& reader) {
    DataPacket packet;
    // The top-level map must hold exactly two entries; ReadFields and ExpectKey then require their
    // keys in order.
    if (reader.EnterMap() != 2) Fail("esperava um mapa com 'fields' e 'rows'");
    packet.fields = ReadFields(reader);
    ExpectKey(reader, "rows");
    const uint64_t count = reader.EnterArray();
    // A row takes its array header and at least one byte a value.
    packet.rows.reserve(RoomFor(count, reader, bytes, 1 + packet.fields.size()));
    for (uint64_t i = 0; i < count; ++i) packet.rows.push_back(ReadRow(reader, packet.fields));
    reader.Leave();
    // The first Leave closes the rows array and the second closes the top-level map.
    reader.Leave();
    return packet;
  });
}

DeltaPacket DecodeDelta(std::string_view bytes, uint64_t maxChanges) {
  return Decode<DeltaPacket>(bytes, [bytes, maxChanges](Reader& reader) {
    DeltaPacket delta;
    if (reader.EnterMap() != 2) Fail("esperava um mapa com 'fields' e 'changes'");
    delta.fields = ReadFields(reader);
    ExpectKey(reader, "changes");
    const uint64_t count = reader.EnterArray();
    // The limit is checked against the header's count, before anything is reserved or any change
    // is read.
    if (count > maxChanges) {
      Fail(std::to_string(count) + " alterações de uma vez; o limite é " +
           std::to_string(maxChanges));
    }
    // A change takes at least its map header, "kind" and its text, one key and one row.
    delta.changes.reserve(RoomFor(count, reader, bytes, 18 + delta.fields.size()));
    for (uint64_t i = 0; i < count; ++i) {
      delta.changes.push_back(ReadChange(reader, delta.fields));
    }
    reader.Leave();
    // As in DecodePacket, this closes the changes array and then the top-level map.
    reader.Leave();
    return delta;
  });
}

Variant EncodePacketVariant(const DataPacket& packet) {
  return Variant::FromBytes(EncodePacket(packet));
}

Variant EncodeDeltaVariant(const DeltaPacket& delta) {
  return Variant::FromBytes(EncodeDelta(delta));
}

DataPacket DecodePacketVariant(const Variant& packet) {
  // A variant that is not a byte array is refused before any decoding.
  return DecodePacket(BytesOf(packet));
}

DeltaPacket DecodeDeltaVariant(const Variant& delta, uint64_t maxChanges) {
  return DecodeDelta(BytesOf(delta), maxChanges);
}

}  // namespace db
