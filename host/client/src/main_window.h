#pragma once
// The host's main window: an MDI frame with the menu of modules, a Janela menu and a status bar
// that tells the application server's address, whether the link is encrypted (TLS), the user
// logged in and whether the server answers (ServerProbe), and briefly what became of the local
// cache's refreshes.
// Choosing a module loads its library through the ModuleLoader (once) and calls its IniProc
// with the module's screen code; any failure is shown to the user and the window stays.

#include <memory>
#include <string>
#include <vector>

#include "client/module_list.h"
#include "client/module_loader.h"
#include "orv/local_cache.h"
#include "ui/form.h"

namespace ui {
class TLabel;
class TMainMenu;
class TMenuItem;
class TPanel;
}  // namespace ui

namespace client {

class ServerProbe;

class MainWindow : public ui::TForm {
 public:
  MainWindow(ui::TComponent* owner, ModuleLoader* loader, std::vector<ModuleEntry> modules);
  ~MainWindow() override;

  // Loads the module of that screen code and calls its IniProc. Raises ModuleError (or what the
  // module raises); OpenModuleSafely shows the failure instead and returns false.
  void OpenModule(const std::string& code);
  bool OpenModuleSafely(const std::string& code) noexcept;

  // Starts the periodic check of the application server.
  void StartServerProbe();
  // Shows in the status bar, in red, why the server refused the link.
  void ShowRefusal(const std::string& message);

  ui::TMainMenu* mnuPrincipal;
  ui::TMenuItem* mnuModulos;
  ui::TPanel* panStatus;
  ui::TLabel* lblServidor;
  ui::TLabel* lblMensagem;

 private:
  void ShowServerState(bool known, bool answering);
  // Tells the local cache's news in the status bar, briefly and in plain words.
  void ShowCacheEvent(const orv::LocalCacheEvent& event);
  ModuleLoader* loader_;
  std::vector<ModuleEntry> modules_;
  std::unique_ptr<ServerProbe> probe_;
  int cacheListener_ = 0;
  int statusMessage_ = 0;  // counts the messages shown, so a timer clears only its own
  std::string refusal_;    // why the server refused the link, kept in the status bar
  int serverListener_ = 0;
};

}  // namespace client
