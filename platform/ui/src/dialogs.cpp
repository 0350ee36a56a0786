/*
 * Every message and question goes through one DialogService: the installed one when there is one,
 * otherwise a Qt-based one. InstallDialogs swaps a replacement in and hands back the previous one,
 * so installing that back restores it; installing null falls back to the Qt service.
 */
#include "ui/dialogs.h"

#include "qt_dialogs.h"

namespace ui {
namespace {

// A function-local static, so it exists, empty, on first use.
std::unique_ptr<DialogService>& Installed() {
  static std::unique_ptr<DialogService> installed;
  return installed;
}

}  // namespace

DialogService& Dialogs() {
  // Built on the first call even while another service is installed.
  static QtDialogs qtDialogs;
  auto& installed = Installed();
  return installed ? *installed : static_cast<DialogService&>(qtDialogs);
}

std::unique_ptr<DialogService> InstallDialogs(std::unique_ptr<DialogService> service) {
  std::unique_ptr<DialogService> previous = std::move(Installed());
  Installed() = std::move(service);
  return previous;
}

void ShowError(const std::string& text) {
  Dialogs().Message(PromptKind::Error, text);
}
void ShowInformation(const std::string& text) {
  Dialogs().Message(PromptKind::Information, text);
}
void ShowWarning(const std::string& text) {
  Dialogs().Message(PromptKind::Warning, text);
}
bool Confirm(const std::string& text) {
  return Dialogs().Confirm(text);
}
TAnswer AskYesNoCancel(const std::string& text) {
  return Dialogs().AskYesNoCancel(text);
}

std::optional<std::string> InputQuery(const std::string& caption, const std::string& prompt,
                                      const std::string& initial) {
  return Dialogs().InputText(caption, prompt, initial);
}

}  // namespace ui
