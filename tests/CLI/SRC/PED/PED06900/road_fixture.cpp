/*
 * Helpers for scripted tests. They run a command through ui::CallSafely, collect the texts of
 * error prompts and build success answers carrying one-field packets. IntervalScript is a scripted
 * server answer. Its held keys per value, its failing flag and its record of asked values live in
 * one mutex-guarded State shared by the script and every answer it hands out.
 */
#include "road_fixture.h"

#include "db/packet.h"
#include "ui/application.h"

namespace test_support {

void AsUser(const std::function<void()>& command) {
  ui::CallSafely(command);
}

std::vector<std::string> ErrorsShown(const ui::ScriptedDialogs& dialogs) {
  std::vector<std::string> texts;
  for (const auto& prompt : dialogs.Shown()) {
    if (prompt.kind == ui::PromptKind::Error) texts.push_back(prompt.text);
  }
  return texts;
}

rtl::Variant SequenceAnswer(const std::optional<std::string>& highest) {
  db::DataPacket packet{{{"SEQUENCIAL", db::FieldType::String, 10, {}}}, {}};
  // When no highest value is given, the packet has the field but no rows.
  if (highest) packet.rows.push_back({*highest});
  return test_support::Success(db::EncodePacketVariant(packet));
}

rtl::Variant KeysAnswer(const std::vector<std::string>& keys) {
  db::DataPacket packet{{{"NRSEQRENT", db::FieldType::String, 10, {}}}, {}};
  for (const std::string& key : keys) packet.rows.push_back({key});
  return test_support::Success(db::EncodePacketVariant(packet));
}

// The state is shared, so answers handed out earlier still see later Hold and SetFailing calls.
IntervalScript::IntervalScript() : state_(std::make_shared<State>()) {}

void IntervalScript::Hold(double value, std::vector<std::string> keys) {
  std::lock_guard lock(state_->mutex);
  state_->holders[value] = std::move(keys);
}

void IntervalScript::SetFailing(bool failing) {
  std::lock_guard lock(state_->mutex);
  state_->failing = failing;
}

std::vector<double> IntervalScript::Asked() const {
  std::lock_guard lock(state_->mutex);
  return state_->asked;
}

void IntervalScript::ClearAsked() {
  std::lock_guard lock(state_->mutex);
  state_->asked.clear();
}

test_support::ScriptedServer::Answer IntervalScript::Answer() const {
  return [state = state_](const rtl::VariantArray& args) {
    std::lock_guard lock(state->mutex);
    const double value = args.at(0).AsDouble();
    // The value is recorded before the failing check, so Asked lists calls that failed too.
    state->asked.push_back(value);
    if (state->failing) return test_support::Failure("Consulta de intervalos indisponível");
    const auto found = state->holders.find(value);
    // Lookup is by exact double. A value never held is answered with an empty key list.
    return KeysAnswer(found == state->holders.end() ? std::vector<std::string>{} : found->second);
  };
}

}  // namespace test_support
