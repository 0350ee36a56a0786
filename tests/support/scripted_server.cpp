#include "support/scripted_server.h"

#include "net/server_object.h"
#include "orv/valmora.h"
#include "ped06900/rentab_contract.h"
#include "support/ranges.h"

namespace test_support {
namespace {

class ScriptedRentab : public net::ServerObject {
 public:
  explicit ScriptedRentab(std::shared_ptr<ScriptedServer::State> state) : state_(std::move(state)) {
    using rtl::VarType;
    Expose(ped06900::kGetRentab, {}, Handler(ped06900::kGetRentab));
    Expose(ped06900::kGetSeq, {}, Handler(ped06900::kGetSeq));
    Expose(ped06900::kSetRentab, {net::ParamType::Any()}, Handler(ped06900::kSetRentab));
    Expose(ped06900::kGetIntervalo, {net::ParamType({VarType::Double})},
           Handler(ped06900::kGetIntervalo));
  }

 private:
  // Records the call and copies out the script under the lock, then runs the script after
  // releasing it, so a script may itself call Script or Calls without deadlocking on the
  // non-recursive mutex.
  net::MethodHandler Handler(std::string method) {
    return [state = state_, method](const rtl::VariantArray& args) {
      ScriptedServer::Answer answer;
      {
        std::lock_guard lock(state->mutex);
        state->calls.push_back(method);
        auto found = state->answers.find(method);
        if (found != state->answers.end()) answer = found->second;
      }
      // A missing or empty script yields the failure envelope, status 1, naming the method.
      return answer ? answer(args) : Failure("Sem resposta programada para " + method);
    };
  }

  std::shared_ptr<ScriptedServer::State> state_;
};

}  // namespace

ScriptedServer::ScriptedServer() : state_(std::make_shared<State>()) {
  net::ObjectServerOptions options;
  options.workers = 1;
  options.logger = [](const std::string&) {};
  server_ = std::make_unique<net::ObjectServer>(options);
  server_->Register(ped06900::kServerObjectName,
                    [state = state_] { return std::make_unique<ScriptedRentab>(state); });
  server_->Start();
  // Points the host's server address at this loopback server's port, so client code under test
  // reaches it.
  orv::SetWebServer("127.0.0.1", server_->Port());
}

ScriptedServer::~ScriptedServer() {
  server_->Stop();
}

uint16_t ScriptedServer::Port() const {
  return server_->Port();
}

void ScriptedServer::Script(const std::string& method, Answer answer) {
  std::lock_guard lock(state_->mutex);
  state_->answers[method] = std::move(answer);
}

std::vector<std::string> ScriptedServer::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

void ScriptedServer::ClearCalls() {
  std::lock_guard lock(state_->mutex);
  state_->calls.clear();
}

}  // namespace test_support
