#pragma once
// ObjectServer: serves named server objects over the frame protocol of the remote-call layer.
//
// A listener thread accepts connections and keeps their time; a fixed pool of worker threads,
// each with its own instance of every registered object (made by its factory on that thread
// when the server starts), waits on all connections at once (epoll, one-shot). The worker woken
// by a connection reads its input, runs its call on its own instance and sends the answer
// itself, so a call passes through no other thread; what the socket does not take at once goes
// out when it is writable again. A connection binds to an object by its hello (protocol
// version, access token when the server has one, then the name: the token is checked before
// anything about the objects is told) and then carries one call at a time.
//
// What one client can cost is bounded:
//  - memory: frames that arrive while a call runs or while its answer waits unsent stay unread
//    in the socket; an answer the client does not read within sendTimeout closes the
//    connection; before the hello a frame may hold at most kHelloMaxFrame bytes; a connection
//    buffers more than kSmallInput bytes of a frame only while it holds one of `workers` large
//    input slots (others wait, unread); a call is checked (argument count and types) before its
//    arguments are decoded, and decoding is refused past DecodeBudget of the frame;
//  - connections: at most maxConnections are open. At the cap a new connection first replaces
//    the oldest one that has not said hello; when every one has, it is refused "busy". A
//    connection that sends no hello within helloTimeout, or stays idle longer than
//    idleTimeout, is closed (a client reopens one for its next call). Start() raises the
//    process's open-file limit to what the cap needs, or lowers the cap to what the limit
//    allows, and logs which;
//  - the log: one line per event; refusals of hellos and protocol errors are logged once per
//    address and interval, then counted (see peer_failures.h); client text is quoted short and
//    escaped; a connection that closes without a word (a port probe) is not logged;
//  - tokens and passwords: a bad-token or bad-login hello is answered after badTokenDelay, and
//    an address with repeated ones is refused "throttled" for a while, whatever it sends.
//
// Refusals: an unknown object ("no-such-object") or a bad token ("bad-token") refuses the hello
// and closes the connection; an unknown method ("no-such-method") or a wrong argument count or
// type ("bad-arguments") refuses only the call. A malformed message or frame (bad length, over
// the frame limit, bad CBOR, nesting too deep, too costly to decode, a call before the hello)
// is answered "protocol" when possible and closes that connection only. A method that raises
// anything other than EBadArguments is answered "internal" with a generic message; its real
// message is logged.
//
// Stop() (or RequestStop(), which is async-signal-safe) stops accepting, lets the calls in
// flight finish and their answers go out, then closes every connection and joins the threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/authenticator.h"
#include "net/frame.h"
#include "net/server_object.h"
#include "net/tls.h"

namespace net {

using ServerObjectFactory = std::function<std::unique_ptr<ServerObject>()>;
// Receives one line (no trailing newline); may be called from any of the server's threads,
// never concurrently.
using ServerLogger = std::function<void(const std::string& line)>;

// A hello is tiny: before it, a frame may not be larger than this.
inline constexpr uint32_t kHelloMaxFrame = 8 * 1024;
// A connection without a large input slot buffers at most this much of a frame.
inline constexpr size_t kSmallInput = 8 * 1024;
inline constexpr int kDefaultMaxConnections = 10000;

struct ObjectServerOptions {
  std::string address = "127.0.0.1";  // IPv4 address to listen on
  uint16_t port = 0;                  // 0: an ephemeral port, read it with Port()
  int workers = 4;
  uint32_t maxFrame = kDefaultMaxFrame;
  std::optional<std::string> accessToken;  // when set, a hello must carry exactly this token
  int maxConnections = kDefaultMaxConnections;
  std::chrono::milliseconds helloTimeout{std::chrono::seconds(5)};
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(30)};  // zero: never
  std::chrono::milliseconds badTokenDelay{std::chrono::seconds(1)};
  // An answer of which the client reads nothing for this long closes its connection.
  std::chrono::milliseconds sendTimeout{std::chrono::seconds(30)};
  ServerLogger logger;  // default: one line to stderr
  // When set and it holds users, every hello must log in as one of them (version 2); a failed
  // login is answered after badTokenDelay and counts toward the address's throttle, and a user
  // name with repeated failures is locked for a while.
  std::shared_ptr<Authenticator> authenticator;
  // When set, every connection is TLS; a plain client is refused "tls-required".
  std::optional<TlsServerConfig> tls;
};

class ObjectServer {
 public:
  explicit ObjectServer(ObjectServerOptions options = {});
  ~ObjectServer();  // stops the server if it runs
  ObjectServer(const ObjectServer&) = delete;
  ObjectServer& operator=(const ObjectServer&) = delete;

  // Registers an object under its name (such as "ped06900.rdmRentab"); before Start() only.
  void Register(std::string name, ServerObjectFactory factory);

  // Binds, makes each worker's instances and starts serving. Raises rtl::Exception when the
  // address cannot be bound or a factory raises (the server is then left stopped).
  void Start();
  // The bound port; valid after Start().
  uint16_t Port() const { return port_; }

  // Asks the server to stop and returns at once; safe in a signal handler.
  void RequestStop();
  // Blocks until the server has stopped (after RequestStop, Stop or a signal). Never call it (or
  // Stop) from a method handler, which runs on a worker that Wait joins; use RequestStop there.
  void Wait();
  // RequestStop() then Wait().
  void Stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
};

// Makes SIGTERM and SIGINT request a stop of server (one server per process). SIGPIPE is
// ignored as well, so a write to a closed peer never kills the process.
void StopOnSignals(ObjectServer& server);

}  // namespace net
