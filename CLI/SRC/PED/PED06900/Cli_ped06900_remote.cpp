#include "Cli_ped06900_remote.h"

#include <exception>

#include "orv/consiste.h"
#include "ui/application.h"

namespace Cli_ped06900 {

void RemoteRead(orv::TShowAvi kind, const RemoteCall& call, db::TClientDataSet& target,
                const GuardedStep& before) {
  try {
    if (before) before();
    const orv::TShowAviScope busy(ui::Application().MainForm(), kind);
    target.SetData(orv::CheckResultServ(call(), true, 0));
  } catch (const std::exception&) {
    // A failed read leaves the screen as it was and shows no message of its own.
  }
}

void RemoteWrite(orv::TShowAvi kind, const RemoteCall& call, db::TClientDataSet& changes,
                 const GuardedStep& after) {
  try {
    {
      const orv::TShowAviScope busy(ui::Application().MainForm(), kind);
      orv::CheckResultServ(call(), true, 0);
    }
    if (after) after();
  } catch (const std::exception&) {
    changes.CancelUpdates();
    throw;
  }
}

}  // namespace Cli_ped06900
