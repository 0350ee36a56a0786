/*
 * Keeps a process-wide list of reports for each report code, to be filled by registration and read
 * back per code. Both registration forms store a RegisteredReport whose builder takes a period. A
 * builder that needs no period is wrapped to ignore it and stored with false in the second field,
 * while period builders are stored with true.
 */
#include "frm/report_registry.h"

#include <algorithm>
#include <map>

#include "rtl/exceptions.h"

namespace frm {
namespace {

std::map<std::string, std::vector<RegisteredReport>>& Registry() {
  static std::map<std::string, std::vector<RegisteredReport>> registry;
  return registry;
}

// A name already registered under the code is replaced in place and keeps its position. A new name
// is appended, so the list stays in order of first registration.
void Register(const std::string& reportCode, RegisteredReport report) {
  std::vector<RegisteredReport>& reports = Registry()[reportCode];
  auto same = std::find_if(reports.begin(), reports.end(),
                           [&](const RegisteredReport& r) { return r.name == report.name; });
  if (same != reports.end()) {
    *same = std::move(report);
  } else {
    reports.push_back(std::move(report));
  }
}

void CheckEntry(const std::string& reportCode, const std::string& name, bool hasBuilder) {
  if (reportCode.empty() || name.empty() || !hasBuilder) {
    throw rtl::Exception("Relatório inválido: código, nome e montagem são obrigatórios.");
  }
}

}  // namespace

void RegisterReport(const std::string& reportCode, const std::string& name, ReportBuilder build) {
  // An empty std::function converts to false and fails the check, as does an empty code or name.
  CheckEntry(reportCode, name, static_cast<bool>(build));
  Register(reportCode,
           {name, false, [build = std::move(build)](const ReportPeriod&) { return build(); }});
}

void RegisterPeriodReport(const std::string& reportCode, const std::string& name,
                          PeriodReportBuilder build) {
  CheckEntry(reportCode, name, static_cast<bool>(build));
  Register(reportCode, {name, true, std::move(build)});
}

void UnregisterReports(const std::string& reportCode) {
  // Erasing a code that was never registered does nothing.
  Registry().erase(reportCode);
}

std::vector<RegisteredReport> ReportsFor(const std::string& reportCode) {
  auto found = Registry().find(reportCode);
  // An unknown code gives an empty vector without adding an entry, unlike Registry()[...] in
  // Register. The caller gets a copy of the list.
  return found == Registry().end() ? std::vector<RegisteredReport>{} : found->second;
}

}  // namespace frm
