/*
 * Remote-call object for ranges. The constructor registers five methods with their argument types,
 * and each body runs inside Answer. On success a method returns [kSuccess, payload]. Known
 * exceptions become a logged [status, message] array. The read methods encode stored ranges,
 * history, the highest key, or the keys containing a value as data packets. SetRentab decodes the
 * client's delta, reorders its columns into range field order, and passes the changes to
 * ApplyRangeChanges with the caller as author.
 */
#include "ped06900/rdm_rentab.h"

#include <optional>

#include "db/packet.h"
#include "net/caller.h"
#include "net/printable.h"
#include "ped06900/range_rules.h"

namespace ped06900 {
namespace {

// The range record's fields as the client's data set declares them, in RangeField order.
const std::vector<db::FieldDef>& RangeFields() {
  static const std::vector<db::FieldDef> fields = RangeFieldDefs();
  return fields;
}

const std::vector<db::FieldDef>& HistoryFields() {
  static const std::vector<db::FieldDef> fields = HistoryFieldDefs();
  return fields;
}

// Five fixed columns, then four before values, then four after values.
db::Row HistoryPacketRow(const HistoryRow& history) {
  db::Row row{history.when, history.user, history.address, history.kind, history.key};
  for (const std::optional<RangeRecord>& values : {history.before, history.after}) {
    if (values) {
      row.insert(row.end(), {rtl::Variant(values->start), rtl::Variant(values->end),
                             rtl::Variant(values->colour), rtl::Variant(values->flag)});
    } else {
      // A missing side becomes Nulls, one per value field, so every row has the same width.
      row.insert(row.end(), std::size(kHistoryValueFields), rtl::Variant::Null());
    }
  }
  return row;
}

rtl::Variant Success(rtl::Variant payload = {}) {
  return rtl::VariantArray{rdmRentab::kSuccess, std::move(payload)};
}

class DeltaRefused : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// For each range field, its column in the delta. The delta must declare exactly the five fields
// of the range record, by name and type, in any order; provider flags are not looked at, since
// every column is stored.
std::vector<size_t> ColumnsOf(const std::vector<db::FieldDef>& fields) {
  const auto& expected = RangeFields();
  // The count is compared first, so a delta with extra fields is refused even when all five names
  // are present.
  if (fields.size() != expected.size()) {
    throw DeltaRefused("As alterações devem trazer exatamente os 5 campos do intervalo; vieram " +
                       std::to_string(fields.size()) + ".");
  }
  std::vector<size_t> columns;
  for (const db::FieldDef& want : expected) {
    size_t column = 0;
    while (column < fields.size() && fields[column].name != want.name) ++column;
    if (column == fields.size()) {
      throw DeltaRefused("Falta o campo " + want.name + " nas alterações.");
    }
    if (fields[column].type != want.type) {
      throw DeltaRefused("O campo " + want.name + " deve ser do tipo " +
                         db::FieldTypeName(want.type) + ", veio " +
                         db::FieldTypeName(fields[column].type) + ".");
    }
    columns.push_back(column);
  }
  return columns;
}

// Moves the values out of row, so a large delta is not held twice.
rtl::VariantArray InFieldOrder(db::Row& row, const std::vector<size_t>& columns) {
  rtl::VariantArray ordered;
  // An absent row, such as the old row of an insert, stays empty instead of being indexed.
  if (row.empty()) return ordered;
  ordered.reserve(columns.size());
  for (size_t column : columns) ordered.push_back(std::move(row.at(column)));
  // Releases the moved-from values of the source row.
  row = db::Row();
  return ordered;
}

std::vector<RangeChange> ChangesOf(db::DeltaPacket delta) {
  const std::vector<size_t> columns = ColumnsOf(delta.fields);
  std::vector<RangeChange> changes;
  changes.reserve(delta.changes.size());
  for (db::Change& change : delta.changes) {
    // Any kind other than Insert or Modify is treated as Delete.
    const RangeChange::Kind kind = change.kind == db::ChangeKind::Insert ? RangeChange::Kind::Insert
                                   : change.kind == db::ChangeKind::Modify
                                       ? RangeChange::Kind::Modify
                                       : RangeChange::Kind::Delete;
    changes.push_back(
        {kind, InFieldOrder(change.oldRow, columns), InFieldOrder(change.newRow, columns)});
  }
  return changes;
}

}  // namespace

rdmRentab::rdmRentab(std::unique_ptr<RangeStore> store, Logger log)
    : store_(std::move(store)), log_(std::move(log)) {
  Expose(kGetRentab, {}, [this](const rtl::VariantArray&) { return GetRentab(); });
  Expose(kSetRentab, {{rtl::VarType::Bytes}},
         [this](const rtl::VariantArray& args) { return SetRentab(args[0]); });
  Expose(kGetSeq, {}, [this](const rtl::VariantArray&) { return GetSeq(); });
  Expose(kGetIntervalo, {{rtl::VarType::Double}},
         [this](const rtl::VariantArray& args) { return GetIntervalo(args[0].AsDouble()); });
  // Both arguments may be a string or Empty, where Empty means no filter.
  Expose(kGetHistorico,
         {{rtl::VarType::String, rtl::VarType::Empty}, {rtl::VarType::String, rtl::VarType::Empty}},
         [this](const rtl::VariantArray& args) { return GetHistorico(args[0], args[1]); });
}

rtl::Variant rdmRentab::Answer(const char* method, const std::function<rtl::Variant()>& body) {
  // A refusal is the default status; only StorageError reports kStorageFailed.
  int status = kRefused;
  std::string message;
  try {
    // A successful body returns here and is not logged.
    return body();
  } catch (const StorageError& e) {
    status = kStorageFailed;
    message = e.Message();
  } catch (const RangeRefused& e) {
    message = e.Message();
  } catch (const DeltaRefused& e) {
    message = e.Message();
  } catch (const db::EPacketError& e) {
    message = "As alterações recebidas não são um pacote válido: " + e.Message();
  }
  // A refusal may quote what the client sent (a key, a kind, a type): kept short and printable.
  message = net::Printable(message, net::kLoggedText);
  // The logger is optional.
  if (log_) log_(std::string(kServerObjectName) + "." + method + " recusado: " + message);
  return rtl::VariantArray{status, message};
}

rtl::Variant rdmRentab::GetRentab() {
  return Answer(kGetRentab, [this] {
    const std::vector<RangeRecord> ranges = store_->All();
    // One row reused for every range: no row of its own is ever built for the packet.
    db::Row row(kRangeFieldCount);
    auto rowAt = [&](size_t i) -> const db::Row& {
      const RangeRecord& r = ranges[i];
      row[kKey] = rtl::Variant(r.key);
      row[kStart] = rtl::Variant(r.start);
      row[kEnd] = rtl::Variant(r.end);
      row[kColour] = rtl::Variant(r.colour);
      row[kFlag] = rtl::Variant(r.flag);
      return row;
    };
    return Success(
        rtl::Variant::FromBytes(db::EncodePacketRows(RangeFields(), ranges.size(), rowAt)));
  });
}

rtl::Variant rdmRentab::SetRentab(const rtl::Variant& delta) {
  return Answer(kSetRentab, [&] {
    const net::Caller& caller = net::CurrentCaller();
    // A read-only caller is refused before the delta is decoded.
    if (caller.role == kReadOnlyRole) {
      throw DeltaRefused("O usuário " + caller.user +
                         " não tem permissão para alterar faixas de rentabilidade.");
    }
    // kMaxChanges is passed to the decoder as its limit on the number of changes.
    ApplyRangeChanges(*store_, ChangesOf(db::DecodeDeltaVariant(delta, kMaxChanges)),
                      ChangeAuthor{caller.user, caller.address});
    return Success();
  });
}

rtl::Variant rdmRentab::GetHistorico(const rtl::Variant& since, const rtl::Variant& key) {
  return Answer(kGetHistorico, [&] {
    HistoryFilter filter;
    // The date is checked with IsHistoryDate before it reaches the store's filter.
    if (!since.IsEmpty()) {
      filter.since = since.AsString();
      if (!IsHistoryDate(*filter.since))
        throw DeltaRefused("Data inicial inválida: \"" + *filter.since + "\" (use AAAA-MM-DD).");
    }
    if (!key.IsEmpty()) {
      filter.key = key.AsString();
      // The same ten-digit rule that range keys follow.
      if (filter.key->size() != 10 ||
          filter.key->find_first_not_of("0123456789") != std::string::npos)
        throw DeltaRefused("Chave inválida: \"" + *filter.key + "\" (use dez dígitos).");
    }
    // One more than an answer may hold tells that there are more.
    filter.limit = static_cast<int64_t>(kMaxHistoryRows) + 1;
    const std::vector<HistoryRow> rows = store_->History(filter);
    // Getting the extra row means the answer would be truncated, so the request is refused instead
    // of returning part of it.
    if (rows.size() > kMaxHistoryRows) {
      throw DeltaRefused("O histórico pedido tem mais de " + std::to_string(kMaxHistoryRows) +
                         " alterações; peça um período mais recente ou uma só faixa.");
    }
    db::Row row;
    return Success(rtl::Variant::FromBytes(
        db::EncodePacketRows(HistoryFields(), rows.size(), [&](size_t i) -> const db::Row& {
          // Each history row is rebuilt into the one row variable that the encoder reads from.
          row = HistoryPacketRow(rows[i]);
          return row;
        })));
  });
}

rtl::Variant rdmRentab::GetSeq() {
  return Answer(kGetSeq, [this] {
    db::DataPacket packet{{kSequenceField.Def()}, {}};
    // With no stored ranges the packet has its field and no rows.
    if (const std::optional<std::string> key = store_->HighestKey()) packet.rows.push_back({*key});
    return Success(db::EncodePacketVariant(packet));
  });
}

rtl::Variant rdmRentab::GetIntervalo(double value) {
  return Answer(kGetIntervalo, [&] {
    db::DataPacket packet{{RangeFieldDef(kKey)}, {}};
    // Each key returned by KeysContaining for the value gets one row.
    for (const std::string& key : store_->KeysContaining(value)) packet.rows.push_back({key});
    return Success(db::EncodePacketVariant(packet));
  });
}

}  // namespace ped06900
