/*
 * Builds a report and writes its PDF without any window. RunReportCommand loads every listed
 * module, collecting load failures rather than stopping, then asks the registry for the code's
 * reports. It picks one by name, compared without case, or else the first, and refuses a period
 * for a report that takes none. It then builds the table and exports it. Each failure, detected or
 * thrown, becomes one stderr line through Fail and exit code 1. ReportPeriodOf turns the
 * --de/--ate texts into the period.
 */
#include "report_command.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "client/module_loader.h"
#include "frm/report_registry.h"
#include "frm/report_table.h"
#include "rtl/exceptions.h"
#include "rtl/text.h"

namespace client {
namespace {

// The reason on one line, whatever the message holds.
void Fail(std::string reason) {
  // A multi-line exception text such as "a\nb" is printed as "a b", keeping one line per failure.
  std::replace_if(
      reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::fprintf(stderr, "hostclient: %s\n", reason.c_str());
}

std::chrono::year_month_day DateOf(const std::string& option, const std::string& text) {
  const auto date = frm::ParseReportDate(text);
  if (!date) {
    throw rtl::Exception("Data inválida em " + option + ": \"" + text + "\" (use dd/mm/aaaa).");
  }
  return *date;
}

std::string Names(const std::vector<frm::RegisteredReport>& reports) {
  std::string names;
  for (const frm::RegisteredReport& report : reports) {
    // For example, reports Vendas and Custos give "Vendas", "Custos", each quoted.
    names += (names.empty() ? "\"" : ", \"") + report.name + "\"";
  }
  return names;
}

}  // namespace

std::optional<frm::ReportPeriod> ReportPeriodOf(const std::optional<std::string>& from,
                                                const std::optional<std::string>& to) {
  // With neither option the request carries no period, so the report's default is used.
  if (!from && !to) return std::nullopt;
  // The base period is the one PeriodEndingOn gives for --ate's date, or for today; --de then
  // replaces its start. The check must come after that replacement.
  frm::ReportPeriod period = frm::PeriodEndingOn(to ? DateOf("--ate", *to) : frm::LocalToday());
  if (from) period.from = DateOf("--de", *from);
  frm::CheckReportPeriod(period);
  return period;
}

int RunReportCommand(const ReportRequest& request, const std::vector<ModuleEntry>& modules) {
  const std::string& code = request.code;
  try {
    ModuleLoader loader(HostPackages());
    std::string loadFailures;
    for (const ModuleEntry& module : modules) {
      try {
        // Modules are loaded only so they register their reports. Their failures are reported only
        // when the code ends up with no report.
        loader.Load(module.library);
      } catch (const ModuleError& error) {
        loadFailures += std::string(loadFailures.empty() ? "" : "; ") + error.what();
      }
    }
    const std::vector<frm::RegisteredReport> reports = frm::ReportsFor(code);
    if (reports.empty()) {
      Fail("nenhum relatório cadastrado para o código " + code + "." +
           (loadFailures.empty() ? "" : " " + loadFailures));
      return 1;
    }
    auto chosen = reports.begin();
    if (request.name) {
      chosen = std::find_if(reports.begin(), reports.end(), [&](const frm::RegisteredReport& r) {
        return rtl::SameText(r.name, *request.name);
      });
      if (chosen == reports.end()) {
        Fail("nenhum relatório \"" + *request.name + "\" para o código " + code +
             "; os relatórios do código são: " + Names(reports) + ".");
        return 1;
      }
    }
    // A period given to a report that takes none is refused rather than silently ignored.
    if (request.period && !chosen->takesPeriod) {
      Fail("o relatório \"" + chosen->name + "\" não usa período: retire --de e --ate.");
      return 1;
    }
    // Reports that take no period still receive the default period.
    frm::ReportTable table = chosen->build(request.period.value_or(frm::DefaultReportPeriod()));
    // A table that leaves its code empty is stamped with the requested code.
    if (table.code.empty()) table.code = code;
    frm::ExportReportPdf(table, request.pdfPath);
    return 0;
  } catch (const std::exception& error) {
    Fail(error.what());
  } catch (...) {
    // Exceptions not derived from std::exception still produce a line and exit code 1.
    Fail("falha inesperada.");
  }
  return 1;
}

}  // namespace client
