#pragma once
// The second report of report code PED069, "Histórico de alterações": the changes stored in the
// range table during a period of local days, read live from the application server (GetHistorico
// of ped06900.rdmRentab; the local cache keeps no history), oldest first. A row per change:
// when (local time), who, from where, the kind, the key, and the range's percentages, flag
// and colour: for an inclusão the new values, for an exclusão the removed ones, for an
// alteração each value, a changed one as "antes → depois". Landscape pages; the header names
// the period, the footer counts the changes.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Cli_ped06901_report.h"
#include "db/packet.h"
#include "frm/report_period.h"
#include "frm/report_table.h"

namespace Cli_ped06901 {

inline constexpr const char* kHistoryReportName = "Histórico de alterações";

// A history row as the report reads it. `before` is there for an alteração and an exclusão,
// `after` for an inclusão and an alteração.
struct Alteracao {
  std::chrono::sys_seconds when;
  std::string user;
  std::string origin;
  std::string kind;
  std::string key;
  std::optional<Faixa> before;
  std::optional<Faixa> after;
};

// The rows of a GetHistorico packet, in its order. Raises rtl::Exception when a field is missing
// or a time is not "YYYY-MM-DDTHH:MM:SSZ".
std::vector<Alteracao> AlteracoesOf(const db::DataPacket& packet);

// The UTC time of GetHistorico, nothing when the text is not one.
std::optional<std::chrono::sys_seconds> HistoryTime(const std::string& text);

// The report of the changes made in `period` (the others are left out), in the given order.
frm::ReportTable HistoryReport(const std::vector<Alteracao>& changes,
                               const frm::ReportPeriod& period);

// Asks the application server (over a connection prepared as the screens' are: servers, TLS,
// login) for the history from the UTC day in which the period starts and builds the report.
// Raises rtl::Exception, in Portuguese, when the period is refused or the server cannot be read.
frm::ReportTable BuildHistoryReport(const frm::ReportPeriod& period);

}  // namespace Cli_ped06901
