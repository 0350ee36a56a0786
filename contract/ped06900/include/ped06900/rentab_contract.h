#pragma once
// What the range screen and the server object "ped06900.rdmRentab" agree on: the object's name,
// its methods, and the range record's fields (name, type, size, provider flags) in the order in
// which packets and deltas carry them. These names are published: installed clients, servers
// and stored databases rely on them, so they are written here once and everything else refers
// to this header.

#include <cstddef>
#include <string>
#include <vector>

#include "db/packet.h"

namespace ped06900 {

inline constexpr const char* kServerObjectName = "ped06900.rdmRentab";

// The server object's methods (rdm_rentab.h states what each answers).
inline constexpr const char* kGetRentab = "GetRentab";
inline constexpr const char* kSetRentab = "SetRentab";
inline constexpr const char* kGetSeq = "GetSeq";
inline constexpr const char* kGetIntervalo = "GetIntervalo";
inline constexpr const char* kGetHistorico = "GetHistorico";

// Positions of the range record's fields in a row.
enum RangeField : size_t { kKey, kStart, kEnd, kColour, kFlag, kRangeFieldCount };

struct FieldSpec {
  const char* name;
  db::FieldType type;
  int size;                 // characters, string fields only
  db::ProviderFlags flags;  // as the screen's data set declares them

  db::FieldDef Def() const { return {name, type, size, flags}; }
};

// The key is ten decimal digits; the colour a whole number from 0 to 16777215; the flag
// ("Bloqueia Pedido") "S" or "N". The flag takes no part in finding the stored row.
inline constexpr FieldSpec kRangeFields[kRangeFieldCount] = {
    {"NRSEQRENT", db::FieldType::String, 10, {}},
    {"VRPERCINIRENT", db::FieldType::Float, 0, {}},
    {"VRPERCFIMRENT", db::FieldType::Float, 0, {}},
    {"VRCORRENT", db::FieldType::Float, 0, {}},
    {"IDBLOQUEIAPED", db::FieldType::String, 1, {false, false, false}},
};

// The one field of GetSeq's answer: the highest stored key.
inline constexpr FieldSpec kSequenceField = {"SEQUENCIAL", db::FieldType::String, 10, {}};

inline const char* RangeFieldName(RangeField field) {
  return kRangeFields[field].name;
}

// A range field as the server's packets declare it: as the screen does, the key field marked
// as the key besides.
inline db::FieldDef RangeFieldDef(RangeField field) {
  db::FieldDef def = kRangeFields[field].Def();
  def.flags.inKey = field == kKey;
  return def;
}

// The range record's fields as the server's packets declare them, in order.
inline std::vector<db::FieldDef> RangeFieldDefs() {
  std::vector<db::FieldDef> defs;
  for (size_t field = 0; field < kRangeFieldCount; ++field) {
    defs.push_back(RangeFieldDef(static_cast<RangeField>(field)));
  }
  return defs;
}

// The kinds of change a history row records (GetHistorico's kHistoryKind field).
inline constexpr const char* kHistoryInsert = "inclusão";
inline constexpr const char* kHistoryModify = "alteração";
inline constexpr const char* kHistoryDelete = "exclusão";

// GetHistorico's packet: a row per stored change, oldest first. Its fields are these four texts
// (when, in UTC "YYYY-MM-DDTHH:MM:SSZ"; the user, "-" on a server without named users; the
// client's address; the kind), the range's key, then the range's other fields as they were
// before the change and as they are after it, each named as the range field with the suffix
// kHistoryBefore or kHistoryAfter (null where the change has no such side).
enum HistoryField : size_t { kHistoryWhen, kHistoryUser, kHistoryOrigin, kHistoryKind };
inline constexpr FieldSpec kHistoryFields[] = {
    {"DTALTERACAO", db::FieldType::String, 20, {false, false, false}},
    {"NMUSUARIO", db::FieldType::String, 64, {false, false, false}},
    {"DSORIGEM", db::FieldType::String, 64, {false, false, false}},
    {"DSTIPO", db::FieldType::String, 10, {false, false, false}},
};
inline constexpr const char* kHistoryBefore = "_ANTES";
inline constexpr const char* kHistoryAfter = "_DEPOIS";
// The range fields a history row carries before and after the change, in packet order.
inline constexpr RangeField kHistoryValueFields[] = {kStart, kEnd, kColour, kFlag};

inline const char* HistoryFieldName(HistoryField field) {
  return kHistoryFields[field].name;
}

// The name of a range field's value before (suffix kHistoryBefore) or after a change.
inline std::string HistoryValueFieldName(RangeField field, const char* suffix) {
  return std::string(RangeFieldName(field)) + suffix;
}

// GetHistorico's fields as its packets declare them, in order.
inline std::vector<db::FieldDef> HistoryFieldDefs() {
  std::vector<db::FieldDef> defs;
  for (const FieldSpec& field : kHistoryFields) defs.push_back(field.Def());
  defs.push_back(RangeFieldDef(kKey));
  for (const char* suffix : {kHistoryBefore, kHistoryAfter}) {
    for (RangeField field : kHistoryValueFields) {
      db::FieldDef def = kRangeFields[field].Def();
      def.name = HistoryValueFieldName(field, suffix);
      defs.push_back(std::move(def));
    }
  }
  return defs;
}

// The field names in order, separated by `separator`: the header line of the range files.
inline std::string RangeFieldNames(char separator) {
  std::string names;
  for (const FieldSpec& column : kRangeFields) {
    if (!names.empty()) names += separator;
    names += column.name;
  }
  return names;
}

}  // namespace ped06900
