#include "report_command.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "client/module_loader.h"
#include "frm/report_registry.h"
#include "frm/report_table.h"
#include "rtl/exceptions.h"

namespace client {
namespace {

// The reason on one line, whatever the message holds.
void Fail(std::string reason) {
  std::replace_if(
      reason.begin(), reason.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::fprintf(stderr, "hostclient: %s\n", reason.c_str());
}

}  // namespace

int RunReportCommand(const std::string& code, const std::string& pdfPath,
                     const std::vector<ModuleEntry>& modules) {
  try {
    ModuleLoader loader(HostPackages());
    std::string loadFailures;
    for (const ModuleEntry& module : modules) {
      try {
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
    frm::ReportTable table = reports.front().build(frm::DefaultReportPeriod());
    if (table.code.empty()) table.code = code;
    frm::ExportReportPdf(table, pdfPath);
    return 0;
  } catch (const std::exception& error) {
    Fail(error.what());
  } catch (...) {
    Fail("falha inesperada.");
  }
  return 1;
}

}  // namespace client
