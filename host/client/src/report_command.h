#pragma once
// hostclient --report CODE --pdf FILE: builds a registered report without showing a window and
// writes its PDF, for scripts and scheduled tasks. Every module of the list is loaded (modules
// register their reports when they load); the first report registered for the code is built
// and written. Returns the process's exit code: 0 when the file was written, 1 on any failure,
// after writing one line "hostclient: <reason>" to the standard error.

#include <string>
#include <vector>

#include "client/module_list.h"

namespace client {

int RunReportCommand(const std::string& code, const std::string& pdfPath,
                     const std::vector<ModuleEntry>& modules);

}  // namespace client
