#include "net/object_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "login_throttle.h"
#include "net/errors.h"
#include "net/messages.h"
#include "net/printable.h"
#include "peer_failures.h"
#include "signal_target.h"
#include "tls_server_session.h"
#include "worker_pool.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// epoll keys below kFirstConnection name the server's own descriptors.
constexpr uint64_t kListenerKey = 1;
constexpr uint64_t kWakeKey = 2;
constexpr uint64_t kStopKey = 3;
constexpr uint64_t kQuitKey = 4;
constexpr uint64_t kFirstConnection = 16;

// After a refusal that ends a connection, its remaining input is read and dropped for a short
// while, so that closing does not reset the link before the client has read the refusal.
constexpr auto kLingerTime = 1s;
// Once stopping and no call is in flight, answers still unsent get this long to go out; so does
// a last refusal to a client that does not read it.
constexpr auto kDrainTime = 5s;
// How often the listener thread looks for connections past their hello, idle or send time.
constexpr auto kSweepInterval = 1s;
// Descriptors the process needs beside its connections: listener, epoll and event
// descriptors, the database files of each worker, the log.
constexpr int kReservedFiles = 64;
constexpr int kReservedFilesPerWorker = 8;
// What a connection reads at once.
constexpr size_t kReadChunk = 64 * 1024;
// An output buffer that held a larger answer is given back once it is sent.
constexpr size_t kKeptOutput = 64 * 1024;

// "N s", rounded up, for a refusal that says how long to wait.
std::string SecondsText(Clock::duration wait) {
  return std::to_string(std::chrono::ceil<std::chrono::seconds>(wait).count()) + " s";
}

std::string Errno(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The peer's address and port, as "address:port" and as the bare address.
std::pair<std::string, std::string> PeerName(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) < 0) return {"?", "?"};
  char text[INET6_ADDRSTRLEN] = "?";
  uint16_t port = 0;
  if (address.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
    ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  return {std::string(text) + ":" + std::to_string(port), text};
}

std::string Seconds(std::chrono::milliseconds time) {
  const auto ms = time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// Compares in time independent of where equally long texts differ.
bool SameToken(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

namespace detail {

enum class LinkState {
  Hello,      // waiting for the hello
  Delayed,    // a refused hello whose refusal is held back until lingerUntil
  Ready,      // bound to an object, waiting for a call
  Busy,       // a worker runs a call of it; further input waits in the socket, unread
  Closing,    // sending a last refusal, then lingering
  Lingering,  // write side shut; dropping input until the peer closes or time runs out
  Broken      // failed to write; closed at the I/O thread's next loop turn
};

// One client connection. Its descriptor is armed one-shot in the workers' epoll set, so at most
// one worker handles it at a time; that worker re-arms it when done. Everything below is read
// and changed only under `mutex`, which the worker releases while a call runs. Once closed, fd
// is -1 and the connection is out of the map.
struct Link {
  std::mutex mutex;
  uint64_t key;
  int fd;
  std::string peer;     // address:port
  std::string address;  // the address alone, which failures are counted by
  Caller caller;        // set by the hello; unchanged once the connection is bound
  FrameBuffer input{kHelloMaxFrame};
  std::unique_ptr<TlsServerSession> tls;  // on a server with TLS, from the first byte on
  std::string output;
  size_t outputSent = 0;
  LinkState state = LinkState::Hello;
  size_t object = 0;
  bool heard = false;        // some byte came from the client
  bool bound = false;        // welcomed: its closing is logged
  bool logged = false;       // its end was already logged (a refusal)
  bool largeSlot = false;    // may buffer a frame beyond kSmallInput
  bool waitingSlot = false;  // not read until a large input slot frees
  Clock::time_point opened;
  Clock::time_point lastActivity;  // last byte read or call answered
  Clock::time_point lastSent;      // last byte of output the socket took
  Clock::time_point lingerUntil;

  Link(uint64_t k, int f, std::pair<std::string, std::string> name, Clock::time_point now)
      : key(k),
        fd(f),
        peer(std::move(name.first)),
        address(std::move(name.second)),
        caller{"-", "", address},
        opened(now),
        lastActivity(now),
        lastSent(now) {}
};

}  // namespace detail

struct ObjectServer::Impl {
  using State = detail::LinkState;
  using Connection = detail::Link;

  explicit Impl(ObjectServerOptions o) : options(std::move(o)), log(options.logger) {}

  ObjectServerOptions options;
  detail::ServerLog log;
  detail::Registry registry;
  detail::SslCtxPtr tlsContext;  // set when the server has TLS
  std::unique_ptr<detail::WorkerPool> pool;

  int listenFd = -1;
  int controlEpoll = -1;  // the listener thread's: listener, stop and wake descriptors
  int linkEpoll = -1;     // the workers': every connection (one-shot) and the quit descriptor
  int stopFd = -1;
  int wakeFd = -1;  // tells the listener thread that a connection began closing, or a stop moved
  int quitFd = -1;  // once signalled, every worker returns
  std::thread listenerThread;
  std::mutex waitMutex;
  bool started = false;

  std::mutex connectionsMutex;  // taken after a connection's mutex, never before
  std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections;
  uint64_t nextKey = kFirstConnection;    // listener thread only
  std::atomic<size_t> awaitingClose = 0;  // connections Closing, Lingering or Broken
  std::atomic<bool> stopping = false;
  Clock::time_point drainUntil{};           // listener thread only
  Clock::time_point listenerPausedUntil{};  // listener thread only
  Clock::time_point nextSweep{};            // listener thread only
  size_t maxConnections = 0;                // the cap, after the open-file limit
  std::deque<uint64_t> unwelcomed;          // listener thread only: keys in accept order

  std::mutex failuresMutex;
  detail::PeerFailures failures;
  detail::LoginThrottle loginThrottle;  // under failuresMutex

  std::mutex slotsMutex;
  int freeSlots = 0;
  std::deque<uint64_t> slotWaiters;

  uint16_t Listen();
  void Watch(int epoll, int fd, uint64_t key, uint32_t events);
  void CloseDescriptors();
  std::shared_ptr<Connection> Find(uint64_t key);
  std::vector<std::shared_ptr<Connection>> Snapshot();

  // The listener thread: accepts, times closing connections, and decides when a stop is done.
  void Loop();
  void Accept();
  void RefuseBusy(int fd);
  bool EvictUnwelcomed();
  void Tick();
  void Sweep(Connection& c, Clock::time_point now);
  bool Finished();
  void RaiseFileLimit();

  // Logs line unless the address had a failure of that kind in the current interval.
  void LogFailure(const std::string& address, const std::string& kind, std::string line,
                  bool badToken = false);
  bool TakeSlot(Connection& c);
  void ReleaseSlot(Connection& c);
  void WakeSlotWaiters();

  // A worker: waits for a connection with something to do and does it, calls included.
  void Serve(detail::CallRunner& runner);
  void OnEvent(Connection& c, uint32_t events, detail::CallRunner& runner);
  void OnReadable(Connection& c);
  // Passes bytes read to the input, through the TLS session when there is one.
  void Receive(Connection& c, const char* data, size_t size);
  // Answers a buffered hello; true with the payload of the next buffered call, which the
  // connection is then Busy with.
  bool NextCall(Connection& c, std::string& payload);
  void OnHello(Connection& c, const std::string& payload);
  // Checks a hello's user and password when the server keeps named users; false when the hello
  // was refused. Sets the connection's caller and, for a version 2 hello, identity.
  bool LogIn(Connection& c, const HelloMessage& hello, std::optional<Identity>& identity);
  void Deliver(Connection& c, detail::CallOutcome& outcome);
  void Rearm(Connection& c);
  void Wake();

  // Sends a frame, encrypted on a TLS connection.
  void Send(Connection& c, std::string frame);
  // Sends bytes as they are.
  void SendRaw(Connection& c, std::string bytes);
  void Flush(Connection& c);
  // guess: a failed token or password, which counts toward the address's throttle.
  void RefuseAndClose(Connection& c, const char* code, const std::string& message,
                      Clock::duration delay = Clock::duration::zero(), bool guess = false);
  // Answers the refusal and closes the link (after delay), logging nothing.
  void SendRefusal(Connection& c, const char* code, const std::string& message,
                   Clock::duration delay);
  void Drop(Connection& c, const std::string& why);
  static bool IsClosing(State s) {
    return s == State::Delayed || s == State::Closing || s == State::Lingering ||
           s == State::Broken;
  }
  // Moves c into one of the closing states; it is closed at the latest after grace.
  void EnterClosingState(Connection& c, State state, Clock::duration grace);
};

uint16_t ObjectServer::Impl::Listen() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options.port);
  if (::inet_pton(AF_INET, options.address.c_str(), &address.sin_addr) != 1)
    throw rtl::Exception("Endereço de escuta inválido: " + options.address);
  listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd < 0) throw rtl::Exception(Errno("Falha ao criar o socket de escuta"));
  const int one = 1;
  ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0)
    throw rtl::Exception(Errno(
        ("Falha ao escutar em " + options.address + ":" + std::to_string(options.port)).c_str()));
  if (::listen(listenFd, SOMAXCONN) < 0) throw rtl::Exception(Errno("Falha ao escutar"));
  socklen_t length = sizeof address;
  ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

void ObjectServer::Impl::Watch(int epoll, int fd, uint64_t key, uint32_t events) {
  epoll_event event{};
  event.events = events;
  event.data.u64 = key;
  if (::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) < 0)
    throw rtl::Exception(Errno("Falha ao vigiar um descritor"));
}

void ObjectServer::Impl::CloseDescriptors() {
  for (int* fd : {&listenFd, &controlEpoll, &linkEpoll, &stopFd, &wakeFd, &quitFd}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

std::shared_ptr<detail::Link> ObjectServer::Impl::Find(uint64_t key) {
  std::lock_guard lock(connectionsMutex);
  const auto it = connections.find(key);
  return it == connections.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<detail::Link>> ObjectServer::Impl::Snapshot() {
  std::lock_guard lock(connectionsMutex);
  std::vector<std::shared_ptr<Connection>> all;
  all.reserve(connections.size());
  for (const auto& [key, c] : connections) all.push_back(c);
  return all;
}

void ObjectServer::Impl::Loop() {
  epoll_event events[8];
  for (;;) {
    const bool timed = stopping || awaitingClose > 0 || listenerPausedUntil != Clock::time_point{};
    const int n = ::epoll_wait(controlEpoll, events, 8, timed ? 100 : 1000);
    if (n < 0 && errno != EINTR) {
      log.Line(Errno("Falha na espera de eventos; servidor parando"));
      return;
    }
    for (int i = 0; i < n; ++i) {
      const uint64_t key = events[i].data.u64;
      if (key == kListenerKey) {
        Accept();
      } else if (key == kWakeKey) {
        uint64_t count;
        [[maybe_unused]] auto ignored = ::read(wakeFd, &count, sizeof count);
      } else if (key == kStopKey) {
        uint64_t count;
        [[maybe_unused]] auto ignored = ::read(stopFd, &count, sizeof count);
        if (!stopping) {
          stopping = true;
          log.Line("Parando o servidor: aguardando as chamadas em andamento");
          ::epoll_ctl(controlEpoll, EPOLL_CTL_DEL, listenFd, nullptr);
          ::close(listenFd);
          listenFd = -1;
        }
      }
    }
    WakeSlotWaiters();
    Tick();
    if (Finished()) return;
  }
}

// Runs once per loop turn: a paused listener resumes; held refusals go out and lingering
// connections whose time is up are closed; when stopping every idle connection is closed; and
// once per kSweepInterval every connection's time is checked and the failure counts logged.
void ObjectServer::Impl::Tick() {
  const auto now = Clock::now();
  if (listenerPausedUntil != Clock::time_point{} && now >= listenerPausedUntil && listenFd >= 0) {
    listenerPausedUntil = {};
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerKey;
    ::epoll_ctl(controlEpoll, EPOLL_CTL_MOD, listenFd, &event);
  }
  const bool sweep = now >= nextSweep;
  if (sweep) {
    nextSweep = now + kSweepInterval;
    std::vector<std::string> summaries;
    {
      std::lock_guard lock(failuresMutex);
      summaries = failures.Summaries(now);
    }
    for (const auto& line : summaries) log.Line(line);
  }
  if (!stopping && awaitingClose == 0 && !sweep) return;
  for (const auto& c : Snapshot()) {
    std::lock_guard lock(c->mutex);
    if (c->fd < 0) continue;
    if (c->state == State::Delayed && now >= c->lingerUntil) {
      c->state = State::Closing;
      c->lingerUntil = now + kDrainTime;
      Flush(*c);
      Rearm(*c);
      continue;
    }
    const bool expired = IsClosing(c->state) && now >= c->lingerUntil;
    const bool idle = stopping && (c->state == State::Hello || c->state == State::Ready) &&
                      c->outputSent == c->output.size();
    if (expired || idle) {
      Drop(*c, c->state == State::Broken      ? "erro de escrita"
               : c->state == State::Lingering ? "encerrada após recusa"
               : c->state == State::Closing   ? "recusa não lida pelo cliente"
                                              : "servidor parando");
    } else if (sweep && !stopping) {
      Sweep(*c, now);
    }
  }
  if (sweep) {
    // Keys of connections that said hello or closed are no longer candidates for eviction.
    while (!unwelcomed.empty()) {
      const auto c = Find(unwelcomed.front());
      if (c) {
        std::lock_guard lock(c->mutex);
        if (c->fd >= 0 && c->state == State::Hello) break;
      }
      unwelcomed.pop_front();
    }
  }
}

void ObjectServer::Impl::Sweep(Connection& c, Clock::time_point now) {
  if (c.state == State::Hello && now - c.opened >= options.helloTimeout) {
    c.logged = true;
    LogFailure(c.address, "sem apresentação",
               "conexão de " + c.peer + " encerrada: nenhuma apresentação em " +
                   Seconds(options.helloTimeout));
    Drop(c, "sem apresentação");
  } else if (c.state == State::Ready && c.outputSent < c.output.size() &&
             now - c.lastSent >= options.sendTimeout) {
    Drop(c, "o cliente não lê as respostas há " + Seconds(options.sendTimeout));
  } else if (c.state == State::Ready && options.idleTimeout.count() > 0 &&
             c.outputSent == c.output.size() && now - c.lastActivity >= options.idleTimeout) {
    Drop(c, "inativa por " + Seconds(options.idleTimeout));
  }
}

bool ObjectServer::Impl::Finished() {
  if (!stopping) return false;
  const auto all = Snapshot();
  for (const auto& c : all) {
    std::lock_guard lock(c->mutex);
    if (c->state == State::Busy) return false;  // a call in flight always gets to finish
  }
  if (all.empty()) return true;
  if (drainUntil == Clock::time_point{}) drainUntil = Clock::now() + kDrainTime;
  return Clock::now() >= drainUntil;
}

void ObjectServer::Impl::Accept() {
  for (;;) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // Out of descriptors: stop listening for a moment instead of spinning on the backlog.
        LogFailure("-", "descritores", Errno("Conexão não aceita"));
        listenerPausedUntil = Clock::now() + 100ms;
        epoll_event event{};
        event.data.u64 = kListenerKey;
        ::epoll_ctl(controlEpoll, EPOLL_CTL_MOD, listenFd, &event);
      }
      return;
    }
    size_t open;
    {
      std::lock_guard lock(connectionsMutex);
      open = connections.size();
    }
    if (open >= maxConnections && !EvictUnwelcomed()) {
      RefuseBusy(fd);
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const uint64_t key = nextKey++;
    auto c = std::make_shared<Connection>(key, fd, PeerName(fd), Clock::now());
    {
      std::lock_guard lock(connectionsMutex);
      connections.emplace(key, c);  // before a worker can hear of it
    }
    unwelcomed.push_back(key);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.u64 = key;
    std::lock_guard lock(c->mutex);
    if (::epoll_ctl(linkEpoll, EPOLL_CTL_ADD, fd, &event) < 0)
      Drop(*c, Errno("conexão não vigiada"));
  }
}

// Every connection has said hello: the newcomer is told so and closed at once. The refusal is a
// few bytes, which a new socket's buffer always takes.
void ObjectServer::Impl::RefuseBusy(int fd) {
  const auto [peer, address] = PeerName(fd);
  LogFailure(address, kBusy,
             "conexão de " + peer + " recusada (busy): limite de " +
                 std::to_string(maxConnections) + " conexões atingido");
  std::string frame;
  AppendFrame(frame, EncodeRefused(std::nullopt, kBusy,
                                   "O servidor atingiu o limite de conexões; tente mais tarde"));
  [[maybe_unused]] auto ignored =
      ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

// Closes the oldest connection that has not said hello; false when there is none.
bool ObjectServer::Impl::EvictUnwelcomed() {
  while (!unwelcomed.empty()) {
    const auto c = Find(unwelcomed.front());
    unwelcomed.pop_front();
    if (!c) continue;
    std::lock_guard lock(c->mutex);
    if (c->fd < 0 || c->state != State::Hello) continue;
    c->logged = true;
    LogFailure(c->address, "substituída",
               "conexão de " + c->peer + " sem apresentação encerrada para dar lugar a outra (" +
                   std::to_string(maxConnections) + " conexões abertas)");
    Drop(*c, "substituída");
    return true;
  }
  return false;
}

void ObjectServer::Impl::LogFailure(const std::string& address, const std::string& kind,
                                    std::string line, bool badToken) {
  std::string now;
  {
    std::lock_guard lock(failuresMutex);
    now = failures.Record(address, kind, std::move(line), badToken, Clock::now());
  }
  if (!now.empty()) log.Line(now);
}

bool ObjectServer::Impl::TakeSlot(Connection& c) {
  std::lock_guard lock(slotsMutex);
  if (freeSlots > 0) {
    --freeSlots;
    c.largeSlot = true;
    return true;
  }
  if (!c.waitingSlot) slotWaiters.push_back(c.key);
  c.waitingSlot = true;
  return false;
}

void ObjectServer::Impl::ReleaseSlot(Connection& c) {
  if (!c.largeSlot) return;
  c.largeSlot = false;
  c.input.ShrinkToFit();
  bool waiters;
  {
    std::lock_guard lock(slotsMutex);
    ++freeSlots;
    waiters = !slotWaiters.empty();
  }
  // The listener thread wakes them, holding no connection's lock.
  if (waiters) Wake();
}

void ObjectServer::Impl::WakeSlotWaiters() {
  for (;;) {
    uint64_t key;
    {
      std::lock_guard lock(slotsMutex);
      if (freeSlots == 0 || slotWaiters.empty()) return;
      key = slotWaiters.front();
      slotWaiters.pop_front();
    }
    const auto c = Find(key);
    if (!c) continue;
    std::lock_guard lock(c->mutex);
    if (c->fd < 0 || !c->waitingSlot) continue;
    c->waitingSlot = false;
    Rearm(*c);
    return;  // one at a time: the one woken takes the slot when it reads
  }
}

void ObjectServer::Impl::Serve(detail::CallRunner& runner) {
  epoll_event event{};
  for (;;) {
    const int n = ::epoll_wait(linkEpoll, &event, 1, -1);
    if (n < 0 && errno != EINTR) {
      log.Line(Errno("Falha na espera de eventos de um trabalhador"));
      return;
    }
    if (n <= 0) continue;
    if (event.data.u64 == kQuitKey) return;  // left signalled, so every worker sees it
    if (const std::shared_ptr<Connection> c = Find(event.data.u64))
      OnEvent(*c, event.events, runner);
  }
}

// The connection is disarmed until Rearm, so no other worker touches it meanwhile; the
// listener thread may still close it (only when it is not Busy).
void ObjectServer::Impl::OnEvent(Connection& c, uint32_t events, detail::CallRunner& runner) {
  std::unique_lock lock(c.mutex);
  if (c.fd < 0) return;
  const bool wasClosing = IsClosing(c.state);
  if (events & EPOLLERR) {
    Drop(c, "erro na conexão");
  } else {
    if (events & EPOLLOUT) Flush(c);
    if (c.state != State::Broken && (events & (EPOLLIN | EPOLLHUP))) OnReadable(c);
    std::string payload;
    while (c.fd >= 0 && NextCall(c, payload)) {
      lock.unlock();
      detail::CallOutcome outcome = runner.Run(c.object, c.key, c.caller, std::move(payload));
      payload = std::string();  // a large call's memory goes before the next read
      lock.lock();
      Deliver(c, outcome);
    }
    if (c.fd >= 0 && c.largeSlot && c.input.Buffered() < kSmallInput) ReleaseSlot(c);
    if (c.fd >= 0) Rearm(c);
  }
  // Closing connections are timed by the listener thread; when stopping, it looks again for
  // calls in flight and idle connections.
  const bool wake = stopping || (c.fd >= 0 && !wasClosing && IsClosing(c.state));
  lock.unlock();
  if (wake) Wake();
}

void ObjectServer::Impl::Wake() {
  const uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(wakeFd, &one, sizeof one);
}

void ObjectServer::Impl::Deliver(Connection& c, detail::CallOutcome& outcome) {
  c.lastActivity = Clock::now();
  if (!outcome.protocolError.empty()) {
    c.logged = true;
    LogFailure(c.address, kProtocol,
               "conexão #" + std::to_string(c.key) + " (" + c.peer +
                   "): mensagem malformada, conexão encerrada: " +
                   Printable(outcome.protocolError, kLoggedText));
  }
  Send(c, std::move(outcome.frame));
  if (c.state == State::Broken) return;
  if (outcome.closeAfter) {
    EnterClosingState(c, State::Closing, kDrainTime);
    Flush(c);
  } else {
    c.state = State::Ready;
  }
}

void ObjectServer::Impl::OnReadable(Connection& c) {
  char buffer[kReadChunk];
  size_t room = sizeof buffer;
  if (!IsClosing(c.state) && !c.largeSlot) {
    // Without a large input slot a connection holds at most kSmallInput bytes of a frame.
    const size_t buffered = c.input.Buffered();
    if (buffered >= kSmallInput && !TakeSlot(c)) return;
    if (!c.largeSlot) room = kSmallInput - buffered;
  }
  const ssize_t n = ::recv(c.fd, buffer, room, 0);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
    Drop(c, Errno("erro de leitura"));
    return;
  }
  if (n == 0) {
    if (c.state == State::Lingering)
      Drop(c, "encerrada após recusa");
    else
      Drop(c, c.input.HasPartial() ? "encerrada pelo cliente no meio de um quadro"
                                   : "encerrada pelo cliente");
    return;
  }
  if (IsClosing(c.state)) return;  // dropped unread
  c.lastActivity = Clock::now();
  Receive(c, buffer, static_cast<size_t>(n));
}

// The first byte tells a TLS client from a plain one, and the wrong kind is refused at once in
// plain text (a TLS client cannot read it, but fails its handshake on it just as fast).
void ObjectServer::Impl::Receive(Connection& c, const char* data, size_t size) {
  if (!c.heard) {
    c.heard = true;
    const bool tlsClient = static_cast<unsigned char>(data[0]) == detail::kTlsHandshakeByte;
    if (tlsContext && !tlsClient) {
      RefuseAndClose(c, kTlsRequired,
                     "Este servidor exige conexão criptografada (TLS); ative o TLS na "
                     "configuração do cliente");
      return;
    }
    if (!tlsContext && tlsClient) {
      RefuseAndClose(c, kProtocol,
                     "Este servidor não usa TLS; desative o TLS na configuração do cliente");
      return;
    }
    if (tlsContext) c.tls = std::make_unique<detail::TlsServerSession>(tlsContext.get());
  }
  if (!c.tls) {
    c.input.Append(data, size);
    return;
  }
  std::string plain;
  std::string toSend;
  bool open = false;
  try {
    open = c.tls->Feed(data, size, plain, toSend);
  } catch (const detail::TlsFailure& e) {
    c.logged = true;
    LogFailure(c.address, "tls",
               "conexão #" + std::to_string(c.key) + " (" + c.peer +
                   ") encerrada: falha de TLS: " + Printable(e.what(), kLoggedText));
    // The alert, if OpenSSL made one, tells the client why.
    EnterClosingState(c, State::Closing, kDrainTime);
    SendRaw(c, std::move(toSend));
    return;
  }
  c.input.Append(plain.data(), plain.size());
  if (!toSend.empty()) SendRaw(c, std::move(toSend));
  if (!open) Drop(c, "encerrada pelo cliente");
}

bool ObjectServer::Impl::NextCall(Connection& c, std::string& payload) {
  while (c.state == State::Hello || c.state == State::Ready) {
    if (stopping) return false;  // no new call once stopping; the connection closes when idle
    // An answer still unsent holds the next call back, so answers never pile up.
    if (c.outputSent < c.output.size()) return false;
    try {
      if (!c.input.Next(payload)) return false;
    } catch (const ProtocolError& e) {
      RefuseAndClose(c, kProtocol, e.Message());
      return false;
    }
    if (c.state == State::Hello) {
      OnHello(c, payload);
      continue;
    }
    c.state = State::Busy;
    return true;
  }
  return false;
}

void ObjectServer::Impl::OnHello(Connection& c, const std::string& payload) {
  HelloMessage hello;
  try {
    hello = DecodeHello(payload);
  } catch (const ProtocolError& e) {
    RefuseAndClose(c, kProtocol, e.Message());
    return;
  }
  Clock::duration throttled;
  {
    std::lock_guard lock(failuresMutex);
    throttled = failures.ThrottledFor(c.address, Clock::now());
  }
  if (throttled > Clock::duration::zero()) {
    RefuseAndClose(c, kThrottled,
                   "Muitas tentativas de acesso malsucedidas a partir deste endereço; tente de "
                   "novo em " +
                       SecondsText(throttled));
    return;
  }
  if (hello.version != kProtocolVersion && hello.version != kLoginProtocolVersion) {
    RefuseAndClose(c, kProtocol,
                   "Versão de protocolo não suportada: " + std::to_string(hello.version));
    return;
  }
  // The token first: a client without it learns nothing of the objects served.
  if (options.accessToken && !(hello.token && SameToken(*hello.token, *options.accessToken))) {
    RefuseAndClose(c, kBadToken, "Token de acesso inválido",
                   std::chrono::duration_cast<Clock::duration>(options.badTokenDelay));
    return;
  }
  std::optional<Identity> identity;
  if (!LogIn(c, hello, identity)) return;
  if (hello.serverName.empty()) {
    // A hello to no object checks the login alone (the host does so at start): the login
    // passed, and there is nothing to bind.
    c.logged = true;
    log.Line("conexão #" + std::to_string(c.key) + " de " + c.peer + ": login verificado" +
             (identity ? ", usuário " + Printable(identity->user) : ", sem usuários"));
    SendRefusal(c, kNoSuchObject, "Nenhum objeto indicado", Clock::duration::zero());
    return;
  }
  size_t index = 0;
  while (index < registry.size() && registry[index].first != hello.serverName) ++index;
  if (index == registry.size()) {
    RefuseAndClose(c, kNoSuchObject, "Objeto desconhecido: " + Printable(hello.serverName));
    return;
  }
  c.object = index;
  c.state = State::Ready;
  c.bound = true;
  c.input.SetMaxFrame(options.maxFrame);
  log.Line("conexão #" + std::to_string(c.key) + " de " + c.peer + " ligada ao objeto " +
           hello.serverName + (c.tls ? " (TLS)" : "") +
           (identity ? ", usuário " + Printable(identity->user) : ""));
  std::string frame;
  AppendFrame(frame, EncodeWelcome(hello.serverName, identity));
  Send(c, std::move(frame));
}

bool ObjectServer::Impl::LogIn(Connection& c, const HelloMessage& hello,
                               std::optional<Identity>& identity) {
  const auto delay = std::chrono::duration_cast<Clock::duration>(options.badTokenDelay);
  LoginOutcome outcome;
  bool required = false;
  try {
    required = options.authenticator && options.authenticator->Required();
    if (required && hello.credentials) {
      const std::string& user = hello.credentials->user;
      Clock::duration locked;
      {
        std::lock_guard lock(failuresMutex);
        locked = loginThrottle.LockedFor(user, Clock::now());
      }
      if (locked > Clock::duration::zero()) {
        RefuseAndClose(c, kThrottled,
                       "O usuário " + Printable(user) +
                           " está bloqueado por tentativas de login malsucedidas; tente de novo "
                           "em " +
                           SecondsText(locked));
        return false;
      }
      outcome = options.authenticator->Check(user, hello.credentials->password);
    }
  } catch (const std::exception& e) {
    log.Line("conexão #" + std::to_string(c.key) + " (" + c.peer +
             "): falha ao verificar o usuário: " + Printable(e.what(), kLoggedText));
    // The cause stays in the log: a client that has not logged in learns nothing of the
    // server's database.
    RefuseAndClose(c, kInternal,
                   "O servidor não conseguiu verificar o usuário agora (o motivo está no log do "
                   "servidor); tente novamente em instantes");
    return false;
  }
  if (!required) {
    // Without named users a version 2 hello is taken as it is, for no one in particular.
    if (hello.credentials) identity = Identity{"-", "escrita"};
    return true;
  }
  if (!hello.credentials) {
    RefuseAndClose(c, kLoginRequired, "Este servidor exige usuário e senha");
    return false;
  }
  const std::string& user = hello.credentials->user;
  if (outcome.result != LoginResult::Accepted) {
    const bool unknown = outcome.result == LoginResult::UnknownUser;
    {
      std::lock_guard lock(failuresMutex);
      loginThrottle.Failed(user, Clock::now());
    }
    RefuseAndClose(c, kBadLogin,
                   unknown ? "Usuário desconhecido: " + Printable(user)
                           : "Senha incorreta para o usuário " + Printable(user),
                   delay, true);
    return false;
  }
  {
    std::lock_guard lock(failuresMutex);
    loginThrottle.Succeeded(user);
  }
  c.caller = Caller{user, outcome.role, c.address};
  identity = Identity{user, outcome.role};
  return true;
}

void ObjectServer::Impl::Send(Connection& c, std::string frame) {
  if (c.tls) {
    std::string records;
    try {
      c.tls->Encrypt(frame, records);
    } catch (const detail::TlsFailure& e) {
      log.Line("conexão #" + std::to_string(c.key) + " (" + c.peer +
               "): falha de TLS ao enviar: " + Printable(e.what(), kLoggedText));
      EnterClosingState(c, State::Broken, Clock::duration::zero());
      return;
    }
    frame = std::move(records);
  }
  SendRaw(c, std::move(frame));
}

void ObjectServer::Impl::SendRaw(Connection& c, std::string frame) {
  if (c.outputSent == c.output.size()) {
    c.output = std::move(frame);  // a large answer is not copied again
    c.outputSent = 0;
    c.lastSent = Clock::now();
  } else {
    c.output.append(frame);
  }
  if (c.state != State::Delayed) Flush(c);
}

void ObjectServer::Impl::Flush(Connection& c) {
  while (c.outputSent < c.output.size()) {
    const ssize_t n = ::send(c.fd, c.output.data() + c.outputSent, c.output.size() - c.outputSent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.outputSent += static_cast<size_t>(n);
      c.lastSent = Clock::now();
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else if (n < 0 && errno != EINTR) {
      // Not closed here: left disarmed for the listener thread to close.
      EnterClosingState(c, State::Broken, Clock::duration::zero());
      break;
    }
  }
  if (c.outputSent == c.output.size() && c.output.capacity() > kKeptOutput) {
    c.output = std::string();
    c.outputSent = 0;
  }
  if (c.outputSent == c.output.size() && c.state == State::Closing) {
    ::shutdown(c.fd, SHUT_WR);
    EnterClosingState(c, State::Lingering, kLingerTime);
  }
}

// Logs the refusal (once per address and interval for each code), then sends it, at once or
// after delay, and closes the connection.
void ObjectServer::Impl::RefuseAndClose(Connection& c, const char* code, const std::string& message,
                                        Clock::duration delay, bool guess) {
  c.logged = true;
  LogFailure(c.address, code,
             "conexão #" + std::to_string(c.key) + " (" + c.peer + ") recusada (" + code +
                 "): " + Printable(message, kLoggedText),
             guess || code == std::string_view(kBadToken));
  SendRefusal(c, code, message, delay);
}

void ObjectServer::Impl::SendRefusal(Connection& c, const char* code, const std::string& message,
                                     Clock::duration delay) {
  std::string frame;
  AppendFrame(frame, EncodeRefused(std::nullopt, code, message));
  if (delay > Clock::duration::zero()) {
    EnterClosingState(c, State::Delayed, delay);
  } else {
    EnterClosingState(c, State::Closing, kDrainTime);
  }
  Send(c, std::move(frame));
}

void ObjectServer::Impl::EnterClosingState(Connection& c, State state, Clock::duration grace) {
  if (!IsClosing(c.state)) ++awaitingClose;
  c.state = state;
  c.lingerUntil = Clock::now() + grace;
}

void ObjectServer::Impl::Rearm(Connection& c) {
  if (c.state == State::Broken) return;  // nothing more to read or write
  const bool unsent = c.outputSent < c.output.size() && c.state != State::Delayed;
  // Closing and Lingering connections read to drop input. An open connection is not read while
  // its answer waits unsent, nor while it waits for a large input slot, nor when a client has
  // sent a whole frame's worth ahead (only possible while stopping).
  const bool open = c.state == State::Hello || c.state == State::Ready;
  uint32_t wanted = EPOLLONESHOT;
  if (!(open && (unsent || c.waitingSlot)) &&
      c.input.Buffered() <= options.maxFrame + kFrameHeaderSize)
    wanted |= EPOLLIN;
  if (unsent) wanted |= EPOLLOUT;
  epoll_event event{};
  event.events = wanted;
  event.data.u64 = c.key;
  ::epoll_ctl(linkEpoll, EPOLL_CTL_MOD, c.fd, &event);
}

// Closes c. A welcomed connection's end is logged; one that never said hello leaves no line
// (a port probe), unless a failure of it was logged already.
void ObjectServer::Impl::Drop(Connection& c, const std::string& why) {
  if (c.bound && !c.logged)
    log.Line("conexão #" + std::to_string(c.key) + " (" + c.peer + ") fechada: " + why);
  ReleaseSlot(c);
  ::epoll_ctl(linkEpoll, EPOLL_CTL_DEL, c.fd, nullptr);
  ::close(c.fd);
  c.fd = -1;
  if (IsClosing(c.state)) --awaitingClose;
  std::lock_guard lock(connectionsMutex);
  connections.erase(c.key);  // only holders of a shared_ptr may still touch c
}

// Each connection is a descriptor: the soft limit is raised to what the cap needs, as far as
// the hard limit allows, and the cap lowered to what the limit leaves.
void ObjectServer::Impl::RaiseFileLimit() {
  const int reserved = kReservedFiles + kReservedFilesPerWorker * std::max(1, options.workers);
  const rlim_t wanted = static_cast<rlim_t>(std::max(1, options.maxConnections)) + reserved;
  rlimit limit{};
  std::string raised;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < wanted) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = before;
    if (limit.rlim_cur != before) raised = " (elevado de " + std::to_string(before) + ")";
  }
  const rlim_t files = limit.rlim_cur == RLIM_INFINITY ? wanted : limit.rlim_cur;
  maxConnections = static_cast<size_t>(
      std::max(1, std::min(options.maxConnections, static_cast<int>(files) - reserved)));
  std::string line = "Limite de arquivos abertos: " + std::to_string(files) + raised + "; até " +
                     std::to_string(maxConnections) + " conexões";
  if (maxConnections < static_cast<size_t>(options.maxConnections))
    line += " (o limite do sistema não permite as " + std::to_string(options.maxConnections) +
            " pedidas; aumente-o com ulimit -n ou LimitNOFILE)";
  log.Line(line);
}

ObjectServer::ObjectServer(ObjectServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(options))) {}

ObjectServer::~ObjectServer() {
  detail::ForgetSignalTarget(this);
  Stop();
}

void ObjectServer::Register(std::string name, ServerObjectFactory factory) {
  if (impl_->started) throw rtl::Exception("Objeto registrado com o servidor já iniciado");
  impl_->registry.emplace_back(std::move(name), std::move(factory));
}

void ObjectServer::Start() {
  Impl& d = *impl_;
  if (d.started) throw rtl::Exception("Servidor já iniciado");
  d.stopping = false;
  d.drainUntil = {};
  d.freeSlots = std::max(1, d.options.workers);
  try {
    if (d.options.tls) d.tlsContext = detail::MakeServerContext(*d.options.tls);
    d.RaiseFileLimit();
    port_ = d.Listen();
    d.controlEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    d.linkEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    d.stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    d.quitFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d.controlEpoll < 0 || d.linkEpoll < 0 || d.stopFd < 0 || d.wakeFd < 0 || d.quitFd < 0)
      throw rtl::Exception(Errno("Falha ao preparar o servidor"));
    d.Watch(d.controlEpoll, d.listenFd, kListenerKey, EPOLLIN);
    d.Watch(d.controlEpoll, d.wakeFd, kWakeKey, EPOLLIN);
    d.Watch(d.controlEpoll, d.stopFd, kStopKey, EPOLLIN);
    d.Watch(d.linkEpoll, d.quitFd, kQuitKey, EPOLLIN);
    d.pool = std::make_unique<detail::WorkerPool>(d.registry, d.log);
    d.pool->Start(d.options.workers, [&d](detail::CallRunner& runner) { d.Serve(runner); });
  } catch (...) {
    d.pool.reset();
    d.CloseDescriptors();
    throw;
  }
  d.started = true;
  d.log.Line("Servidor escutando em " + d.options.address + ":" + std::to_string(port_));
  d.listenerThread = std::thread([&d] {
    d.Loop();
    for (const auto& c : d.Snapshot()) {
      std::lock_guard lock(c->mutex);
      if (c->fd >= 0) d.Drop(*c, "servidor parado");
    }
  });
}

void ObjectServer::RequestStop() {
  const int fd = impl_->stopFd;
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(fd, &one, sizeof one);
}

void ObjectServer::Wait() {
  Impl& d = *impl_;
  std::lock_guard lock(d.waitMutex);
  if (!d.started) return;
  if (d.listenerThread.joinable()) d.listenerThread.join();
  const uint64_t one = 1;
  [[maybe_unused]] auto ignored = ::write(d.quitFd, &one, sizeof one);
  d.pool.reset();  // joins the workers, each destroying its objects on its own thread
  d.CloseDescriptors();
  d.started = false;
  d.unwelcomed.clear();
  d.slotWaiters.clear();
  d.log.Line("Servidor parado");
}

void ObjectServer::Stop() {
  RequestStop();
  Wait();
}

}  // namespace net
