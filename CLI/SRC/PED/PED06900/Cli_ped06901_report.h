#pragma once
// The report of report code PED069, "Faixas de rentabilidade", and what the module registers
// with the host when it loads: the range table as a table of the host's local cache
// ("RENTABILIDADE", read with GetRentab of ped06900.rdmRentab) and the report itself.
//
// The report reads the ranges from the local cache, refreshed first when the server answers;
// when it does not, from the cached copy, saying "Dados de dd/mm/aaaa hh:mm — servidor
// indisponível". Its rows are the ranges by initial percentage (two decimals), with the flag
// as Sim/Não and the colour as a swatch beside its hexadecimal RGB; above them a strip of the
// percentage axis, each range over its span in its colour, the gaps hatched and the ranges that
// block orders marked; below them the coverage: the percentages (of two decimals) that no
// range covers, what lies below the lowest and above the highest bound, and the stored ranges
// that overlap.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/packet.h"
#include "frm/report_table.h"

namespace orv {
class TLocalCache;
}

namespace Cli_ped06901 {

inline constexpr const char* kReportCode = "PED069";
inline constexpr const char* kReportName = "Faixas de rentabilidade";
inline constexpr const char* kRangeTable = "RENTABILIDADE";

// A stored range as the report reads it. Percentages are whole hundredths (4,99 is 499), the
// way they are entered; a missing bound is nothing. `colour` is 0x00BBGGRR, nothing when the
// stored value is not such a colour.
struct Faixa {
  std::string key;
  std::optional<int64_t> start;
  std::optional<int64_t> end;
  std::optional<uint32_t> colour;
  bool blocks = false;
};

// The columns of a packet that carry a range: the key's by its name, the others' by their name
// followed by `suffix`. Raises rtl::Exception when one is missing.
struct FaixaColumns {
  size_t key, start, end, colour, flag;
};
FaixaColumns FaixaColumnsOf(const db::DataPacket& packet, const std::string& suffix = {});
// The range a row carries in those columns.
Faixa FaixaOf(const db::Row& row, const FaixaColumns& columns);

// The ranges of a GetRentab packet, in its order. Raises rtl::Exception when a field of the
// range table is missing.
std::vector<Faixa> FaixasOf(const db::DataPacket& packet);

// The lines of the coverage section.
std::vector<std::string> CoverageLines(const std::vector<Faixa>& faixas);

// The whole report for these ranges, in any order (the report lists them by initial
// percentage, then key); `subtitle` as the page header shows it (empty: none).
frm::ReportTable RangeReport(const std::vector<Faixa>& faixas, const std::string& subtitle);

// Refreshes the range table in `cache` and builds the report from the copy. Raises
// rtl::Exception when there is no copy at all (the server never answered).
frm::ReportTable BuildRangeReport(orv::TLocalCache& cache);

// "4,99" for 499, with the process's decimal separator.
std::string PercentText(int64_t hundredths);
// "#RRGGBB" for a 0x00BBGGRR colour.
std::string RgbText(uint32_t colour);

// The load and unload work of the module: the range table of the local cache, this report and
// the history report (Cli_ped06901_history.h).
void RegisterWithHost();
void UnregisterFromHost();

}  // namespace Cli_ped06901
