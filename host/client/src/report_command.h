#pragma once
// hostclient --report CODE [--report-name NOME] [--de dd/mm/aaaa] [--ate dd/mm/aaaa] --pdf FILE:
// builds a registered report without showing a window and writes its PDF, for scripts and
// scheduled tasks. Every module of the list is loaded (modules register their reports when they
// load); the report named (compared without regard to case), else the first registered for the
// code, is built for the period given and written. RunReportCommand returns the process's exit
// code: 0 when the file was written, 1 on any failure (no such report, a period given to a
// report that takes none, a failed building or writing), after writing one line
// "hostclient: <reason>" to the standard error.

#include <optional>
#include <string>
#include <vector>

#include "client/module_list.h"
#include "frm/report_period.h"

namespace client {

struct ReportRequest {
  std::string code;
  std::optional<std::string> name;          // none: the first report of the code
  std::optional<frm::ReportPeriod> period;  // none: the report's default (the last 30 days)
  std::string pdfPath;
};

// The period of --de and --ate, each a date dd/mm/aaaa or none: without --ate it ends today,
// without --de it spans the 30 days up to --ate; none when neither is given. Raises
// rtl::Exception, with a message for the user, for a date that is not one or "até" before "de".
std::optional<frm::ReportPeriod> ReportPeriodOf(const std::optional<std::string>& from,
                                                const std::optional<std::string>& to);

int RunReportCommand(const ReportRequest& request, const std::vector<ModuleEntry>& modules);

}  // namespace client
