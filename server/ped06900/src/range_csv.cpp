/*
 * Converts ranges to and from semicolon-separated text. Export writes the header built by
 * RangeFieldNames(';') and then one line per stored range. Import skips blank lines, requires that
 * same header once, and turns every later line into an Insert change. It passes the whole list to
 * ApplyRangeChanges in a single call and maps a refusal's change position back to its file line.
 * History export writes fixed columns followed by before and after values for each entry.
 */
#include "ped06900/range_csv.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "net/printable.h"
#include "ped06900/range_rules.h"

namespace ped06900 {
namespace {

const std::string& Header() {
  // Built once and shared by export and import, so a file written here always passes the import
  // header check.
  static const std::string header = RangeFieldNames(';');
  return header;
}

std::string Number(double value) {
  char text[64];
  // std::to_chars without a format gives the shortest text that parses back to the same double, so
  // 0.1 is written as "0.1" and re-imports exactly.
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string LinePrefix(size_t line) {
  return "Linha " + std::to_string(line) + ": ";
}

std::vector<std::string_view> Split(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Each ';' closes one part: "a;;b" gives "a", "" and "b", and a trailing ';' adds an empty last
  // part. There is no quoting, so a value cannot contain ';'.
  for (size_t semi; (semi = line.find(';', start)) != std::string_view::npos; start = semi + 1) {
    parts.push_back(line.substr(start, semi - start));
  }
  parts.push_back(line.substr(start));
  return parts;
}

// A bad field is quoted by its first characters only, however long the line.
constexpr size_t kQuotedField = 40;

rtl::Variant ParseNumber(std::string_view text, RangeField field, size_t line) {
  // An empty field becomes Null; the range rules then decide whether that field may be missing.
  if (text.empty()) return rtl::Variant::Null();
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be consumed: "1.5x" is refused. std::from_chars also rejects leading
  // whitespace and a leading '+'.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
    throw CsvError(LinePrefix(line) + "número inválido no campo " + RangeFieldName(field) + ": \"" +
                   net::Printable(text, kQuotedField) + "\".");
  }
  return value;
}

rtl::VariantArray ParseRow(std::string_view text, size_t line) {
  const std::vector<std::string_view> parts = Split(text);
  if (parts.size() != kRangeFieldCount) {
    throw CsvError(LinePrefix(line) + "são esperados 5 valores separados por ';', vieram " +
                   std::to_string(parts.size()) + ".");
  }
  const auto textValue = [](std::string_view value) {
    // Empty text becomes Null, the same as an empty number, so the rules report it as missing.
    return value.empty() ? rtl::Variant::Null() : rtl::Variant(value);
  };
  return {textValue(parts[kKey]), ParseNumber(parts[kStart], kStart, line),
          ParseNumber(parts[kEnd], kEnd, line), ParseNumber(parts[kColour], kColour, line),
          textValue(parts[kFlag])};
}

}  // namespace

size_t ExportRangesCsv(RangeStore& store, std::ostream& out) {
  const std::vector<RangeRecord> ranges = store.All();
  out << Header() << '\n';
  for (const RangeRecord& range : ranges) {
    // Key and flag are written as they are, without escaping.
    out << range.key << ';' << Number(range.start) << ';' << Number(range.end) << ';'
        << Number(range.colour) << ';' << range.flag << '\n';
  }
  out.flush();
  // This is checked after flush so that a failure while writing buffered output is also caught.
  if (!out) throw CsvError("Não foi possível gravar o arquivo de exportação.");
  return ranges.size();
}

size_t ImportRangesCsv(RangeStore& store, std::istream& in) {
  std::vector<RangeChange> changes;
  std::vector<size_t> lines;  // the file line of each change
  std::string text;
  size_t line = 0;
  bool headerSeen = false;
  while (std::getline(in, text)) {
    ++line;
    // Removes the CR of CRLF line endings, so files saved on Windows match the header.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // The byte-order mark is removed only on the first line, before the header comparison.
    if (line == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a UTF-8 mark
    // Blank lines are skipped anywhere, even before the header, but they still advance the line
    // count used in messages.
    if (text.empty()) continue;
    if (!headerSeen) {
      if (text != Header()) {
        throw CsvError(LinePrefix(line) + "o cabeçalho deve ser " + Header() + ".");
      }
      headerSeen = true;
      continue;
    }
    // Every data row becomes an insert, so a key that is already stored is refused by the rules
    // rather than overwritten.
    changes.push_back({RangeChange::Kind::Insert, {}, ParseRow(text, line)});
    lines.push_back(line);
  }
  if (in.bad()) throw CsvError("Não foi possível ler o arquivo de importação.");
  // A file holding only a header, or nothing at all, is refused here.
  if (changes.empty()) throw CsvError("O arquivo não tem nenhum intervalo para importar.");
  try {
    ApplyRangeChanges(store, changes, ChangeAuthor{"-", "importação"});
  } catch (const RangeRefused& refused) {
    throw CsvError(LinePrefix(lines[refused.Position()]) + refused.Message());
  }
  return changes.size();
}

void ExportHistoryCsv(const std::vector<HistoryRow>& rows, std::ostream& out) {
  // Columns are the five fixed names, then each of the four value fields with _ANTES, then each
  // again with _DEPOIS.
  out << "DTALTERACAO;NMUSUARIO;DSORIGEM;DSTIPO;" << RangeFieldName(kKey);
  for (const char* suffix : {"_ANTES", "_DEPOIS"}) {
    for (const RangeField field : {kStart, kEnd, kColour, kFlag})
      out << ';' << RangeFieldName(field) << suffix;
  }
  out << '\n';
  for (const HistoryRow& row : rows) {
    out << row.when << ';' << row.user << ';' << row.address << ';' << row.kind << ';' << row.key;
    for (const std::optional<RangeRecord>& values : {row.before, row.after}) {
      if (values) {
        out << ';' << Number(values->start) << ';' << Number(values->end) << ';'
            << Number(values->colour) << ';' << values->flag;
      } else {
        // A missing side (no before for an insert, no after for a delete) writes four empty fields
        // so the columns stay aligned.
        out << ";;;;";
      }
    }
    out << '\n';
  }
}

}  // namespace ped06900
