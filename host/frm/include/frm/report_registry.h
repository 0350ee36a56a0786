#pragma once
// The reports the standard report screen offers, by report code ("PED069"). A module registers
// its reports when it loads and unregisters them when it unloads (the builders live in its
// library). Reports of a code are offered in the order they were registered; registering a
// name again for the same code replaces its builder (and whether it takes a period).
// A report may take a period (report_period.h): the screen then asks for its days and hands
// them to the builder.

#include <functional>
#include <string>
#include <vector>

#include "frm/report_period.h"
#include "frm/report_table.h"

namespace frm {

// Builds the report's table when the user asks for it; may raise (the screen reports it).
using ReportBuilder = std::function<ReportTable()>;
using PeriodReportBuilder = std::function<ReportTable(const ReportPeriod& period)>;

struct RegisteredReport {
  std::string name;
  bool takesPeriod = false;
  // Builds the report; one without a period ignores the one given.
  PeriodReportBuilder build;
};

// Raise rtl::Exception for an empty code or name or a missing builder.
void RegisterReport(const std::string& reportCode, const std::string& name, ReportBuilder build);
void RegisterPeriodReport(const std::string& reportCode, const std::string& name,
                          PeriodReportBuilder build);
void UnregisterReports(const std::string& reportCode);
std::vector<RegisteredReport> ReportsFor(const std::string& reportCode);

}  // namespace frm
