/*
 * Validates and applies a list of range changes as one write. ApplyRangeChanges opens a single
 * writer, runs each change in order through a new ChangeChecker that holds the change's index, and
 * commits only if none is refused. A refusal throws RangeRefused carrying that index, so Commit is
 * never reached. Modify and Delete first require the client's old row to equal the stored range.
 * Inserts and bound changes must not place a bound inside, or enclose, another range. Each applied
 * change writes a history row that shares one time and author stamp.
 */
#include "ped06900/range_rules.h"

#include <cmath>
#include <optional>

#include "net/printable.h"
#include "rtl/rounding.h"

namespace ped06900 {
namespace {

constexpr double kMaxColour = 16777215;  // 0x00FFFFFF: blue, green and red, one byte each

class ChangeChecker {
 public:
  ChangeChecker(RangeWriter& writer, size_t position, const HistoryRow& stamp)
      : writer_(writer), position_(position), stamp_(stamp) {}

  void Apply(const RangeChange& change) {
    // A delete checks only that the old row still matches the stored range; its values are not
    // validated again.
    switch (change.kind) {
      case RangeChange::Kind::Insert:
        Insert(change.newRow);
        break;
      case RangeChange::Kind::Modify:
        Modify(change.oldRow, change.newRow);
        break;
      case RangeChange::Kind::Delete: {
        const RangeRecord stored = Stored(change.oldRow);
        writer_.Remove(stored.key);
        Record(kHistoryDelete, stored.key, stored, std::nullopt);
        break;
      }
    }
  }

 private:
  // position_ is the change's index in the list, which callers map back to its source, such as a
  // CSV line.
  [[noreturn]] void Refuse(const std::string& message) const {
    throw RangeRefused(position_, message);
  }

  void Insert(const rtl::VariantArray& row) {
    const RangeRecord range = Valid(row);
    if (writer_.Find(range.key)) Refuse("Já existe um intervalo com a chave " + range.key + ".");
    // Each bound must not lie inside another range. Start is tested here, which is why
    // CheckSharesNone is told startChecked.
    CheckOutsideOthers(range.key, "Valor Inicial", range.start);
    CheckOutsideOthers(range.key, "Valor Final", range.end);
    CheckSharesNone(range, true);
    writer_.Insert(range);
    Record(kHistoryInsert, range.key, std::nullopt, range);
  }

  void Modify(const rtl::VariantArray& oldRow, const rtl::VariantArray& newRow) {
    const RangeRecord stored = Stored(oldRow);
    const RangeRecord range = Valid(newRow);
    // The key identifies the stored range, so a changed key is refused instead of treated as a
    // move.
    if (range.key != stored.key) Refuse("A chave de um intervalo não pode ser alterada.");
    const bool startChanged = range.start != stored.start;
    // Only a bound that changed is checked again; an unchanged bound is left alone.
    if (startChanged) CheckOutsideOthers(range.key, "Valor Inicial", range.start);
    if (range.end != stored.end) CheckOutsideOthers(range.key, "Valor Final", range.end);
    // Only a range whose bounds move is held to it: ranges stored before this rule keep
    // taking a new colour or flag.
    if (startChanged || range.end != stored.end) CheckSharesNone(range, startChanged);
    writer_.Update(range);
    Record(kHistoryModify, range.key, stored, range);
  }

  void Record(const char* kind, const std::string& key, std::optional<RangeRecord> before,
              std::optional<RangeRecord> after) {
    // Copying the stamp gives every history row of the list the same time, user and address.
    HistoryRow row = stamp_;
    row.kind = kind;
    row.key = key;
    row.before = std::move(before);
    row.after = std::move(after);
    writer_.Record(row);
  }

  // The stored range that old describes; refused unless every value still matches.
  RangeRecord Stored(const rtl::VariantArray& old) {
    CheckShape(old);
    const std::string key = Key(old[kKey]);
    const std::optional<RangeRecord> stored = writer_.Find(key);
    // Old values must equal the stored ones exactly, including == on doubles. Any edit made in
    // between by someone else refuses the change rather than overwriting it.
    if (!stored || !Matches(old, *stored)) {
      Refuse("O intervalo " + key +
             " foi alterado ou excluído por outro usuário. Atualize a lista e tente novamente.");
    }
    return *stored;
  }

  static bool Matches(const rtl::VariantArray& old, const RangeRecord& stored) {
    const auto sameNumber = [](const rtl::Variant& value, double number) {
      // Int32 and Int64 values are compared through AsDouble, so an old start of 10 sent as an
      // integer matches a stored 10.0.
      return IsNumber(value) && value.AsDouble() == number;
    };
    return sameNumber(old[kStart], stored.start) && sameNumber(old[kEnd], stored.end) &&
           sameNumber(old[kColour], stored.colour) && old[kFlag].Type() == rtl::VarType::String &&
           old[kFlag].StringRef() == stored.flag;
  }

  // The row as a complete range record, or a refusal naming the first broken rule, checked in
  // the order in which the screen checks them.
  RangeRecord Valid(const rtl::VariantArray& row) const {
    CheckShape(row);
    RangeRecord range;
    range.key = Key(row[kKey]);
    range.start = Bound(row[kStart], "Valor Inicial deve ser informado.", "Valor Inicial");
    range.end = Bound(row[kEnd], "Valor Final deve ser informado.", "Valor Final");
    range.colour = Colour(row[kColour]);
    // The bounds are compared after rounding to two decimals: 1.001 and 1.004 both become 1.00 and
    // are refused, although the start is smaller.
    if (!(rtl::RoundHalfAwayFromZero(range.start, 2) < rtl::RoundHalfAwayFromZero(range.end, 2))) {
      Refuse("Valor Inicial deve ser menor que o Valor Final.");
    }
    range.flag = Flag(row[kFlag]);
    return range;
  }

  void CheckShape(const rtl::VariantArray& row) const {
    if (row.size() != kRangeFieldCount) {
      Refuse("Registro de intervalo inválido: são esperados 5 valores, vieram " +
             std::to_string(row.size()) + ".");
    }
    // A Null value passes this type check; each field's own check decides whether Null is allowed.
    for (size_t field = 0; field < kRangeFieldCount; ++field) {
      const rtl::Variant& value = row[field];
      const bool ok = kRangeFields[field].type == db::FieldType::String
                          ? value.Type() == rtl::VarType::String
                          : IsNumber(value);
      if (!value.IsNull() && !ok) {
        Refuse(std::string("Tipo inválido no campo ") + kRangeFields[field].name + ": " +
               value.Describe() + ".");
      }
    }
  }

  static bool IsNumber(const rtl::Variant& value) {
    const rtl::VarType type = value.Type();
    return type == rtl::VarType::Double || type == rtl::VarType::Int32 ||
           type == rtl::VarType::Int64;
  }

  std::string Key(const rtl::Variant& value) const {
    const std::string key = value.IsNull() ? std::string() : value.StringRef();
    // The key needs exactly ten ASCII digits, so a Null key (empty string) fails.
    bool digits = key.size() == 10;
    for (char c : key) digits = digits && c >= '0' && c <= '9';
    if (!digits)
      Refuse("A chave do intervalo deve ter dez dígitos decimais: \"" + net::Printable(key, 20) +
             "\".");
    return key;
  }

  double Bound(const rtl::Variant& value, const char* missing, const char* name) const {
    if (value.IsNull()) Refuse(missing);
    const double number = value.AsDouble();
    if (!std::isfinite(number)) Refuse(std::string(name) + " deve ser um número finito.");
    return number;
  }

  double Colour(const rtl::Variant& value) const {
    if (value.IsNull()) Refuse("Cor deve ser definida.");
    const double colour = value.AsDouble();
    // The negated test also refuses NaN, since every comparison with NaN is false. A value of 1.5
    // fails the trunc test.
    if (!(colour >= 0 && colour <= kMaxColour && std::trunc(colour) == colour)) {
      Refuse("Cor inválida: deve ser um número inteiro de 0 a 16777215.");
    }
    // -0.0 + 0.0 gives +0.0.
    return colour + 0.0;  // a black stored as -0.0 would not read back as the same bits
  }

  std::string Flag(const rtl::Variant& value) const {
    // IsNull is tested first, so StringRef is never reached on a Null value.
    if (value.IsNull() || (value.StringRef() != "S" && value.StringRef() != "N")) {
      Refuse("Bloqueia Pedido deve ser \"S\" ou \"N\".");
    }
    return value.StringRef();
  }

  void CheckOutsideOthers(const std::string& key, const char* name, double value) {
    for (const std::string& other : writer_.KeysContaining(value)) {
      // The range's own key is skipped, so a modify may move a bound within its own stored span.
      if (other != key) {
        Refuse(std::string(name) + " já cadastrado em outro intervalo (chave " + other + ").");
      }
    }
  }

  // Another range shares a percentage with this one exactly when it holds this one's start or
  // starts inside this one (enclosed by it, then). `startChecked`: the first was tested already.
  void CheckSharesNone(const RangeRecord& range, bool startChecked) {
    const auto refuseOthers = [&](const std::vector<std::string>& keys) {
      for (const std::string& other : keys) {
        if (other != range.key) {
          Refuse("O intervalo tem porcentagens em comum com outro intervalo já cadastrado (chave " +
                 other + ").");
        }
      }
    };
    // When the start did not change (a Modify that moved only the end), the start is tested here
    // instead.
    if (!startChecked) refuseOthers(writer_.KeysContaining(range.start));
    refuseOthers(writer_.KeysStartingWithin(range.start, range.end));
  }

  RangeWriter& writer_;
  size_t position_;
  // Held by reference: ApplyRangeChanges keeps the stamp as a local that outlives every checker.
  const HistoryRow& stamp_;  // when and who, the same for every change of the list
};

}  // namespace

void ApplyRangeChanges(RangeStore& store, const std::vector<RangeChange>& changes,
                       const ChangeAuthor& author) {
  // An empty list is refused at position 0 before any writer is opened.
  if (changes.empty()) throw RangeRefused(0, "Nenhuma alteração foi enviada.");
  const HistoryRow stamp{HistoryNow(), author.user, author.address, {}, {}, {}, {}};
  const std::unique_ptr<RangeWriter> writer = store.BeginWrite();
  // A new checker for each change, so position_ is that change's index i.
  for (size_t i = 0; i < changes.size(); ++i) ChangeChecker(*writer, i, stamp).Apply(changes[i]);
  writer->Commit();
}

}  // namespace ped06900
