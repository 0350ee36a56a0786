// The library unit of PKG_PED06900: its make-up for the host's package loader and the load and
// unload hooks. Loading creates no screen and opens no connection (the host's first IniProc
// does that); it tells the host how the range table is fetched into its local cache and
// registers the range report for report code PED069. Unloading takes both back.

#include "Cli_ped06901_report.h"
#include "rtl/package.h"

RTL_DEFINE_PACKAGE_INFO("PKG_PED06900", "6.19.014", 6, 19, 14, 0, "pt-BR",
                        ({"_orv", "_rtl", "_qr", "_lib", "_ger", "_frm", "_db", "_vcl", nullptr}),
                        ({"Pkg_ped06900", "Cli_ped06900", "Cli_ped06901", nullptr}))

RTL_PACKAGE_EXPORT void Initialize() {
  Cli_ped06901::RegisterWithHost();
}

RTL_PACKAGE_EXPORT void Finalize() {
  Cli_ped06901::UnregisterFromHost();
}
