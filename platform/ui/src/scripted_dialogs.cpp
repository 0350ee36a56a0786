/*
 * A dialog service for tests. Every call records its kind and text in shown_, and each question
 * takes the next prepared answer from its own queue in first-in, first-out order. An empty queue
 * raises rtl::Exception naming the prompt. ScopedDialogs installs one such service for its
 * lifetime.
 */
#include "ui/scripted_dialogs.h"

#include "rtl/convert.h"
#include "rtl/exceptions.h"

namespace ui {
namespace {

// The return type is the queue's element type; the front is moved out before it is popped.
template <class Queue>
auto TakeAnswer(Queue& queue, const char* what, const std::string& text) {
  if (queue.empty()) {
    throw rtl::Exception(std::string("Nenhuma resposta preparada para ") + what + ": " + text);
  }
  auto answer = std::move(queue.front());
  queue.pop_front();
  return answer;
}

}  // namespace

void ScriptedDialogs::Message(PromptKind kind, const std::string& text) {
  shown_.push_back({kind, text});
}

bool ScriptedDialogs::Confirm(const std::string& text) {
  shown_.push_back({PromptKind::Confirmation, text});
  return TakeAnswer(confirms_, "a confirmação", text);
}

TAnswer ScriptedDialogs::AskYesNoCancel(const std::string& text) {
  shown_.push_back({PromptKind::Confirmation, text});
  return TakeAnswer(answers_, "a pergunta de sim, não ou cancelar", text);
}

std::optional<TColor> ScriptedDialogs::PickColor(TColor initial) {
  // The initial colour is recorded as decimal text in shown_ and also kept as a number in
  // colorInitials_.
  std::string text = rtl::IntToStr(initial);
  shown_.push_back({PromptKind::Color, text});
  colorInitials_.push_back(initial);
  return TakeAnswer(colors_, "o diálogo de cor", text);
}

std::optional<std::string> ScriptedDialogs::InputText(const std::string& caption,
                                                      const std::string& prompt,
                                                      const std::string&) {
  shown_.push_back({PromptKind::Input, prompt});
  return TakeAnswer(inputs_, "a pergunta", caption + " " + prompt);
}

bool ScriptedDialogs::PrinterSetup() {
  shown_.push_back({PromptKind::PrinterSetup, {}});
  // PrinterSetup and PrintSetup share printers_, so their answers are used in the order of the
  // calls across both.
  return TakeAnswer(printers_, "a configuração da impressora", {});
}

bool ScriptedDialogs::PrintSetup() {
  shown_.push_back({PromptKind::Print, {}});
  return TakeAnswer(printers_, "o diálogo de impressão", {});
}

ScopedDialogs::ScopedDialogs() {
  auto script = std::make_unique<ScriptedDialogs>();
  // The raw pointer is taken before ownership passes to InstallDialogs and stays usable while this
  // service is installed.
  script_ = script.get();
  previous_ = InstallDialogs(std::move(script));
}

ScopedDialogs::~ScopedDialogs() {
  // The scripted service handed back here is discarded, so script_ must not be used afterwards.
  InstallDialogs(std::move(previous_));
}

}  // namespace ui
