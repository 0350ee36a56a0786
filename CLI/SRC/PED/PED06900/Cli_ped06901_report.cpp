// The PED069 report: the ranges read from the local cache, their table, their coverage, and the
// module's registrations with the host.

#include "Cli_ped06901_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "Cli_ped06901_history.h"
#include "Cli_ped06901_strip.h"
#include "frm/report_registry.h"
#include "orv/consiste.h"
#include "orv/local_cache.h"
#include "ped06900/rentab_contract.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "rtl/text.h"

namespace Cli_ped06901 {
namespace {

// Overlaps listed one by one at most; beyond that the section gives their number.
constexpr size_t kMaxOverlapLines = 50;
// Given to table.picture together with the drawing callback; it is independent of the band height
// defined inside Cli_ped06901_strip.cpp.
constexpr int kStripHeight = 92;

// Looks a field up by its full name with rtl::SameText, and the first match wins. A missing field
// raises rtl::Exception, so FaixaColumnsOf fails before any row is read.
size_t FieldIndex(const db::DataPacket& packet, const std::string& name) {
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    if (rtl::SameText(packet.fields[i].name, name)) return i;  // as the data sets find fields
  }
  throw rtl::Exception("A tabela de faixas não tem o campo " + name + ".");
}

// Nulls give nothing, and non-finite values or magnitudes above 1e12 are refused so the scaled
// result fits in int64_t. Rounding to two decimals before llround absorbs binary error: 4.99*100
// is about 498.9999, and llround gives 499.
std::optional<int64_t> Hundredths(const rtl::Variant& value) {
  if (value.IsMissing()) return std::nullopt;
  const double number = value.AsDouble();
  if (!std::isfinite(number) || std::fabs(number) > 1e12) return std::nullopt;
  return std::llround(orv::RoundDec(number, 2) * 100);
}

std::optional<uint32_t> ColourOf(const rtl::Variant& value) {
  if (value.IsMissing()) return std::nullopt;
  const double number = value.AsDouble();
  // Only whole numbers from 0 to 0xFFFFFF pass; the negated test also refuses NaN, whose
  // comparisons are all false.
  if (!(number >= 0 && number <= 0xFFFFFF) || number != std::floor(number)) return std::nullopt;
  return static_cast<uint32_t>(number);
}

std::string Span(int64_t from, int64_t to) {
  return "de " + PercentText(from) + " a " + PercentText(to);
}

std::string Named(const Faixa& f) {
  return f.key + " (" + Span(*f.start, *f.end) + ")";
}

// By initial percentage, then key; ranges without an initial percentage last.
std::vector<Faixa> SortedByStart(std::vector<Faixa> faixas) {
  std::stable_sort(faixas.begin(), faixas.end(), [](const Faixa& a, const Faixa& b) {
    // A range with a start sorts before one without. Equal starts, including two missing ones,
    // fall back to the key, and stable_sort keeps packet order among equal keys.
    if (a.start.has_value() != b.start.has_value()) return a.start.has_value();
    if (a.start != b.start) return *a.start < *b.start;
    return a.key < b.key;
  });
  return faixas;
}

// The ranges with both bounds in order, by start.
std::vector<Faixa> Measurable(const std::vector<Faixa>& faixas) {
  std::vector<Faixa> usable;
  for (const Faixa& f : SortedByStart(faixas)) {
    // Drops ranges with a missing bound and inverted ones, which CoverageLines lists separately
    // and which DrawRangeStrip cannot place, since it dereferences both bounds.
    if (f.start && f.end && *f.start <= *f.end) usable.push_back(f);
  }
  return usable;
}

}  // namespace

std::string PercentText(int64_t hundredths) {
  // The magnitude is taken in unsigned arithmetic, so even the lowest int64_t has a positive
  // counterpart. Example: -5 gives magnitude 5, cents "05" after padding, and "-0,05" with a comma
  // separator.
  const uint64_t magnitude = hundredths < 0 ? -static_cast<uint64_t>(hundredths) : hundredths;
  std::string cents = std::to_string(magnitude % 100);
  if (cents.size() < 2) cents.insert(cents.begin(), '0');
  return (hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100) +
         rtl::DefaultFormatSettings().decimalSeparator + cents;
}

// The low byte is red, so 0x0000FF prints as "#FF0000" and 0xFF0000 as "#0000FF".
std::string RgbText(uint32_t colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return text;
}

// The key column is found by its bare name whatever the suffix, while start, end, colour and flag
// take the suffix; this gives the history packet one key for its two sides.
FaixaColumns FaixaColumnsOf(const db::DataPacket& packet, const std::string& suffix) {
  auto column = [&](ped06900::RangeField field) {
    return FieldIndex(packet, ped06900::RangeFieldName(field) + suffix);
  };
  return {FieldIndex(packet, ped06900::RangeFieldName(ped06900::kKey)), column(ped06900::kStart),
          column(ped06900::kEnd), column(ped06900::kColour), column(ped06900::kFlag)};
}

Faixa FaixaOf(const db::Row& row, const FaixaColumns& columns) {
  // A null key gives an empty string. The flag blocks only when it is the text "S", so null or any
  // other value reads as Não.
  return {row[columns.key].IsMissing() ? std::string() : row[columns.key].AsString(),
          Hundredths(row[columns.start]), Hundredths(row[columns.end]),
          ColourOf(row[columns.colour]),
          !row[columns.flag].IsMissing() && row[columns.flag].AsString() == "S"};
}

std::vector<Faixa> FaixasOf(const db::DataPacket& packet) {
  const FaixaColumns columns = FaixaColumnsOf(packet);
  std::vector<Faixa> faixas;
  for (const db::Row& row : packet.rows) faixas.push_back(FaixaOf(row, columns));
  return faixas;
}

std::vector<std::string> CoverageLines(const std::vector<Faixa>& faixas) {
  std::vector<std::string> lines;
  for (const Faixa& f : SortedByStart(faixas)) {
    // Excluded ranges are listed first, in start order, each with the bound it lacks or with its
    // inverted bounds.
    if (!f.start || !f.end) {
      lines.push_back("Faixa " + f.key + " sem percentual " + (f.start ? "final" : "inicial") +
                      ": fora desta análise.");
    } else if (*f.start > *f.end) {
      lines.push_back("Faixa " + f.key + " com o percentual inicial acima do final: fora desta " +
                      "análise.");
    }
  }
  const std::vector<Faixa> ranges = Measurable(faixas);
  if (ranges.empty()) {
    lines.push_back("Nenhuma faixa: nenhum percentual tem faixa.");
    return lines;
  }
  // ranges is sorted by start, so its front holds the lowest start; the highest end can be
  // anywhere, hence the scan.
  int64_t covered = *ranges.front().end;
  const int64_t lowest = *ranges.front().start;
  for (const Faixa& f : ranges) covered = std::max(covered, *f.end);
  const int64_t highest = covered;
  lines.push_back("Abaixo de " + PercentText(lowest) + ": sem faixa.");

  std::vector<std::string> gaps;
  covered = *ranges.front().end;
  for (const Faixa& f : ranges) {
    // A gap exists only when the next start skips at least one hundredth past everything covered
    // so far. E.g. 1,00–2,00 then 2,01–3,00 touch, while 1,00–2,00 then 2,50–3,00 leave "de 2,01 a
    // 2,49". covered keeps the furthest end seen, so a range nested inside an earlier one creates
    // no false gap.
    if (*f.start > covered + 1) gaps.push_back("Sem faixa: " + Span(covered + 1, *f.start - 1));
    covered = std::max(covered, *f.end);
  }
  if (gaps.empty()) {
    lines.push_back("Sem lacunas " + Span(lowest, highest) + ".");
  } else {
    lines.insert(lines.end(), gaps.begin(), gaps.end());
  }
  lines.push_back("Acima de " + PercentText(highest) + ": sem faixa.");

  size_t overlaps = 0;
  for (size_t i = 0; i < ranges.size(); ++i) {
    // Since ranges is sorted by start, once a start passes ranges[i]'s end no later range can
    // overlap it, so the inner loop stops there. The shared span runs from the later start to the
    // smaller end: 1,00–2,00 and 1,50–3,00 overlap de 1,50 a 2,00.
    for (size_t j = i + 1; j < ranges.size() && *ranges[j].start <= *ranges[i].end; ++j) {
      // Counting continues past kMaxOverlapLines so the closing line can give the total; only the
      // listing stops.
      if (++overlaps > kMaxOverlapLines) continue;
      lines.push_back("Sobrepostas: " + Named(ranges[i]) + " e " + Named(ranges[j]) + ", " +
                      Span(*ranges[j].start, std::min(*ranges[i].end, *ranges[j].end)) + ".");
    }
  }
  if (overlaps == 0) {
    lines.push_back("Nenhuma faixa se sobrepõe a outra.");
  } else if (overlaps > kMaxOverlapLines) {
    lines.push_back("... e mais " + std::to_string(overlaps - kMaxOverlapLines) +
                    " sobreposições (" + std::to_string(overlaps) + " ao todo).");
  }
  return lines;
}

frm::ReportTable RangeReport(const std::vector<Faixa>& unsorted, const std::string& subtitle) {
  const std::vector<Faixa> faixas = SortedByStart(unsorted);
  frm::ReportTable table;
  table.title = kReportName;
  table.code = kReportCode;
  table.subtitle = subtitle;
  table.columns = {{"Código", 90, ui::TAlignment::taLeftJustify},
                   {"Percentual inicial", 110, ui::TAlignment::taRightJustify},
                   {"Percentual final", 110, ui::TAlignment::taRightJustify},
                   {"Bloqueia pedido", 100, ui::TAlignment::taCenter},
                   {"Cor", 120, ui::TAlignment::taLeftJustify}};
  for (const Faixa& f : faixas) {
    table.rows.push_back({f.key, f.start ? PercentText(*f.start) : std::string(),
                          f.end ? PercentText(*f.end) : std::string(), f.blocks ? "Sim" : "Não",
                          f.colour ? RgbText(*f.colour) : std::string("sem cor")});
  }
  table.footer = std::to_string(faixas.size()) + (faixas.size() == 1 ? " faixa" : " faixas");
  // The colour column: the swatch, then the text of the row.
  table.paintedColumns = {false, false, false, false, true};
  // The painter captures copies of the sorted ranges and the finished rows, so the row index it
  // receives lines up with faixas and stays valid after this call returns.
  table.painter = [faixas, rows = table.rows](ui::TCanvas& canvas, const ui::TRect& rect,
                                              size_t row, size_t column) {
    int textLeft = rect.Left + 4;
    if (const auto colour = faixas[row].colour) {
      // A grey frame (so that white shows) around the colour: two fills, cheaper on paper
      // than a stroked outline.
      const ui::TRect swatch = ui::Bounds(rect.Left + 4, rect.Top + 4, 30, rect.Height() - 8);
      canvas.Brush().SetColor(ui::clGray);
      canvas.FillRect(swatch);
      canvas.Brush().SetColor(*colour);
      // Inset by one pixel on every side, which leaves the grey fill showing as a one-pixel frame.
      canvas.FillRect(
          ui::Rect(swatch.Left + 1, swatch.Top + 1, swatch.Right - 1, swatch.Bottom - 1));
      // The text starts 6 pixels right of the swatch; with no colour it starts 4 pixels into the
      // cell.
      textLeft = swatch.Right + 6;
    }
    canvas.Font().SetColor(ui::clBlack);
    // The text is short and fits: drawn without clipping, which costs much on paper.
    canvas.TextOut(textLeft, rect.Top + 3, rows[row][column]);
  };
  // The strip receives only the measurable ranges, the same set the coverage section analyses.
  table.picture = {kStripHeight,
                   [ranges = Measurable(faixas)](ui::TCanvas& canvas, const ui::TRect& rect) {
                     DrawRangeStrip(canvas, rect, ranges);
                   }};
  table.sections = {{"Cobertura dos percentuais", CoverageLines(faixas)}};
  return table;
}

frm::ReportTable BuildRangeReport(orv::TLocalCache& cache) {
  // RefreshNow reports a failure as text instead of throwing. Read then returns whatever copy the
  // cache holds, whether just refreshed or older.
  const std::optional<std::string> failure = cache.RefreshNow(kRangeTable);
  const std::optional<orv::CachedTable> copy = cache.Read(kRangeTable);
  if (!copy) {
    throw rtl::Exception(
        "O servidor de aplicação não respondeu e não há cópia local das faixas de rentabilidade" +
        (failure ? " (" + *failure + ")." : std::string(".")));
  }
  // A subtitle appears only when the refresh failed, naming when the shown copy was fetched; a
  // successful refresh leaves it empty.
  const std::string subtitle =
      failure ? "Dados de " + orv::FetchTimeText(copy->fetchedAt) + " — servidor indisponível"
              : std::string();
  return RangeReport(FaixasOf(copy->rows), subtitle);
}

void RegisterWithHost() {
  orv::RegisterCachedTable(
      kRangeTable, {ped06900::kServerObjectName, ped06900::kGetRentab, {}, "Rentabilidade"});
  frm::RegisterReport(kReportCode, kReportName, [] { return BuildRangeReport(orv::LocalCache()); });
  frm::RegisterPeriodReport(kReportCode, kHistoryReportName, BuildHistoryReport);
}

void UnregisterFromHost() {
  // Removes the reports first and the cached table last, the reverse of the order in
  // RegisterWithHost.
  frm::UnregisterReports(kReportCode);
  orv::UnregisterCachedTable(kRangeTable);
}

}  // namespace Cli_ped06901
