/*
 * Runs a fixed set of worker threads. Each worker builds its own instances of every registered
 * server object and then serves calls on them. Start and every worker meet at a barrier on made_
 * under the mutex. Each worker counts itself in and records a factory failure if startError_ is
 * still empty, then waits for the rest, so either every worker serves or none does. CallRunner
 * turns one call frame into a response frame: it decodes the message, finds and checks the method,
 * runs it, and maps each kind of failure to a refusal, closing the connection only for a malformed
 * message.
 */
#include "worker_pool.h"

#include "net/errors.h"
#include "net/frame.h"
#include "net/messages.h"
#include "net/printable.h"

namespace net::detail {

WorkerPool::~WorkerPool() {
  Join();
}

void WorkerPool::Start(int count, Serve serve) {
  // A count below 1 still starts one worker.
  count_ = count < 1 ? 1 : count;
  serve_ = std::move(serve);
  for (int i = 0; i < count_; ++i) threads_.emplace_back([this] { Run(); });
  std::string error;
  {
    std::unique_lock lock(mutex_);
    // Start waits for the same condition as the workers, so when it goes on, every worker has
    // finished its factories. On failure no worker enters serve_, and Join returns once they end.
    changed_.wait(lock, [&] { return made_ == count_; });
    error = startError_;
  }
  if (!error.empty()) {
    Join();
    throw rtl::Exception(error);
  }
}

void WorkerPool::Join() {
  for (auto& thread : threads_) thread.join();
  threads_.clear();
}

void WorkerPool::Run() {
  std::vector<std::unique_ptr<ServerObject>> instances;
  std::string error;
  // Instances are made in registry order, so instances[i] belongs to registry_[i], the pairing
  // that CallRunner::Run relies on when it looks both up by objectIndex.
  for (const auto& [name, factory] : registry_) {
    try {
      auto instance = factory();
      if (!instance) throw rtl::Exception("a fábrica não produziu um objeto");
      instances.push_back(std::move(instance));
    } catch (const std::exception& e) {
      error = "Falha ao criar o objeto " + name + ": " + e.what();
      // After the first failing factory the later objects are not made; those made so far are
      // destroyed at the end of Run.
      break;
    }
  }
  bool failed;
  {
    std::unique_lock lock(mutex_);
    ++made_;
    // Only the first error recorded is kept, from whichever failing worker takes the lock first.
    if (!error.empty() && startError_.empty()) startError_ = error;
    changed_.notify_all();
    // No worker serves unless every one has its instances.
    changed_.wait(lock, [&] { return made_ == count_; });
    failed = !startError_.empty();
  }
  if (!failed) {
    // The runner borrows the registry, the log and this thread's instances; it lives only while
    // serve_ runs on this worker.
    CallRunner runner(registry_, log_, instances);
    serve_(runner);
  }
  instances.clear();  // made on this thread, so destroyed on it too
}

CallOutcome CallRunner::Run(size_t objectIndex, uint64_t connection, const Caller& caller,
                            std::string payload) {
  const CallerScope scope(caller);
  ServerObject& object = *instances_[objectIndex];
  const std::string& objectName = registry_[objectIndex].first;
  // Built only for a log line, so a successful call allocates nothing for it.
  auto where = [&] { return "conexão #" + std::to_string(connection) + " (" + objectName + ")"; };
  auto refuse = [&](std::optional<uint64_t> id, const char* code, const std::string& message,
                    bool close) {
    CallOutcome outcome{{}, close, {}};
    AppendFrame(outcome.frame, EncodeRefused(id, code, message));
    return outcome;
  };

  std::optional<CallDecoder> call;
  bool decoded = false;  // past the message's own checks: what fails now is the method's
  try {
    // Parsing the frame can raise ProtocolError; with decoded still false, that closes the
    // connection.
    call.emplace(payload);
    const MethodSpec* method = object.Find(call->Method());
    if (method == nullptr) {
      const std::string message =
          "O objeto " + objectName + " não tem o método " + Printable(call->Method());
      log_.Line(where() + ": " + message);
      // An unknown method is refused with the call's id so the client can match the refusal, and
      // the connection stays open.
      return refuse(call->Id(), kNoSuchMethod, message, false);
    }
    ServerObject::CheckArguments(*method, *call);
    // The budget is derived from the payload's size and bounds what decoding the arguments may
    // allocate.
    const rtl::VariantArray args = call->Arguments(DecodeBudget(payload.size()));
    decoded = true;
    std::string().swap(payload);  // only the id and the method are read from now on
    const rtl::Variant value = method->handler(args);
    return CallOutcome{EncodeAnswerFrame(call->Id(), value), false, {}};
  } catch (const ProtocolError& e) {
    // Once decoded is set, a ProtocolError can only come from the method, so it is logged and
    // answered like any other internal error.
    if (!decoded) {
      // The message itself is malformed: the server logs it (per client address) and closes.
      CallOutcome outcome = refuse(std::nullopt, kProtocol, e.Message(), true);
      outcome.protocolError = e.Message();
      return outcome;
    }
    log_.Line(where() + ": erro interno em " + call->Method() + ": " +
              Printable(e.Message(), kLoggedText));
  } catch (const EBadArguments& e) {
    log_.Line(where() + ": argumentos inválidos em " + call->Method() + ": " +
              Printable(e.Message(), kLoggedText));
    // Bad arguments are the client's fault: the client gets the exception's own message, unlike
    // internal errors.
    return refuse(call->Id(), kBadArguments, e.Message(), false);
  } catch (const std::exception& e) {
    log_.Line(where() + ": erro interno em " + call->Method() + ": " +
              Printable(e.what(), kLoggedText));
  } catch (...) {
    log_.Line(where() + ": erro interno desconhecido em " + call->Method());
  }
  // Every caught internal failure ends here: the client gets a generic message naming the method,
  // and the details go only to the log.
  return refuse(call->Id(), kInternal, "Erro interno do servidor ao executar " + call->Method(),
                false);
}

}  // namespace net::detail
