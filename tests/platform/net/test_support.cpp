/*
 * Builds the network test helpers on POSIX sockets. RawSocket does reads bounded by poll
 * deadlines, then layers frames (a 4-byte header read by net::ParseFrameHeader, then the payload)
 * and server messages on top; Hello and Call each pair one sent frame with one reply. TestServer
 * starts a real ObjectServer whose logger appends to a mutex-guarded vector, and registers a
 * factory that makes a new TestObject each time it runs, all of them sharing one TestState through
 * a shared_ptr. TestObject's methods bump TestState counters so tests can see how many calls ran.
 * ScriptedPeer accepts on a background thread and runs its script on each socket in turn.
 */
#include "test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "net/caller.h"
#include "net/frame.h"
#include "net/server_object.h"

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Returns poll's result: positive when readable or hung up, 0 on timeout, negative on error;
// callers treat anything not positive as nothing to read.
int WaitReadable(int fd, std::chrono::milliseconds wait) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(wait.count()));
}

class TestObject : public net::ServerObject {
 public:
  explicit TestObject(std::shared_ptr<TestState> state) : state_(std::move(state)) {
    using rtl::VarType;
    // instances counts every TestObject the server's factory creates.
    ++state_->instances;
    Expose("Echo", {net::ParamType::Any()}, [this](const rtl::VariantArray& args) {
      ++state_->calls;
      return args[0];
    });
    // Who the server says is calling: user, role and address.
    Expose("Caller", {}, [](const rtl::VariantArray&) {
      const net::Caller& caller = net::CurrentCaller();
      return rtl::Variant(caller.user + "|" + caller.role + "|" + caller.address);
    });
    Expose("Add", {{VarType::Int32}, {VarType::Int32, VarType::Double}},
           [this](const rtl::VariantArray& args) {
             ++state_->calls;
             // Both arguments are taken as doubles, so the answer is a double even for two Int32
             // values: 2 and 3 give 5.0.
             return rtl::Variant(args[0].AsDouble() + args[1].AsDouble());
           });
    Expose("Sleep", {{VarType::Int32}}, [this](const rtl::VariantArray& args) {
      ++state_->calls;
      ++state_->started;
      // started and finished bracket the sleep, so a test can tell calls in progress from calls
      // done.
      std::this_thread::sleep_for(std::chrono::milliseconds(args[0].AsInt32()));
      ++state_->finished;
      return args[0];
    });
    Expose("Gate", {}, [this](const rtl::VariantArray&) {
      ++state_->calls;
      ++state_->started;
      // WaitAtGate gives up after 10 s, so Gate answers true whether or not the gate was opened.
      state_->WaitAtGate();
      ++state_->finished;
      return rtl::Variant(true);
    });
    Expose("Throw", {}, [this](const rtl::VariantArray&) -> rtl::Variant {
      ++state_->calls;
      throw std::runtime_error("detalhe interno: senha=xyz");
    });
    Expose("Positive", {{VarType::Int32}}, [this](const rtl::VariantArray& args) {
      ++state_->calls;
      // Zero and negative values both raise EBadArguments rather than a plain exception.
      if (args[0].AsInt32() <= 0) throw net::EBadArguments("O valor deve ser positivo");
      return args[0];
    });
  }

 private:
  std::shared_ptr<TestState> state_;
};

}  // namespace

// The flag is set under the mutex and the notify sent after it is released; because WaitAtGate
// checks the flag, a waiter that arrives after OpenGate returns at once.
void TestState::OpenGate() {
  {
    std::lock_guard lock(gateMutex_);
    gateOpen_ = true;
  }
  gateCv_.notify_all();
}

void TestState::WaitAtGate() {
  std::unique_lock lock(gateMutex_);
  // The predicate guards against spurious wakeups; a timeout returns false, which is ignored.
  gateCv_.wait_for(lock, 10s, [this] { return gateOpen_; });
}

bool TestState::WaitStarted(int count) {
  // 500 tries of 10 ms make the 5 s bound.
  for (int i = 0; i < 500 && started.load() < count; ++i) std::this_thread::sleep_for(10ms);
  return started.load() >= count;
}

// Binding to from before connect fixes the source address; failures only record ADD_FAILURE, and
// the socket is still returned, so the test fails later on its first read.
RawSocket RawSocket::Connect(uint16_t port, const char* from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  if (::inet_pton(AF_INET, from, &source.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) < 0) {
    ADD_FAILURE() << "bind " << from << ": " << std::strerror(errno);
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    ADD_FAILURE() << "connect: " << std::strerror(errno);
  }
  return RawSocket(fd);
}

size_t RawSocket::SendWithin(std::string_view bytes, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  size_t sent = 0;
  while (sent < bytes.size() && std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLOUT, 0};
    // A timeout or a poll error just loops; the 50 ms poll keeps the loop from overrunning the
    // deadline by more than that.
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n =
        ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    // EAGAIN and EINTR retry; any other error ends the send early, and the caller sees a short
    // count.
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    if (n > 0) sent += static_cast<size_t>(n);
  }
  return sent;
}

namespace {
size_t StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(name)) return std::stoul(line.substr(std::strlen(name))) * 1024;
  // A missing field reads as 0 bytes.
  return 0;
}
}  // namespace

size_t ResidentBytes() {
  return StatusField("VmRSS:");
}

size_t PeakResidentBytes() {
  return StatusField("VmHWM:");
}

RawSocket::~RawSocket() {
  Close();
}

void RawSocket::Close() {
  // Setting fd_ to −1 makes a second Close, and the destructor of a moved-from socket, do nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void RawSocket::Reset() {
  // A linger time of zero makes close send a reset and drop unsent data.
  const linger hard{1, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  Close();
}

size_t RawSocket::ReadSome(char* out, size_t size, std::chrono::milliseconds wait) {
  // 0 means a timeout, a closed peer or an error alike; the caller cannot tell them apart.
  if (WaitReadable(fd_, wait) <= 0) return 0;
  const ssize_t n = ::recv(fd_, out, size, 0);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void RawSocket::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void RawSocket::SendFrame(std::string_view payload) {
  std::string frame;
  net::AppendFrame(frame, payload);
  Send(frame);
}

bool RawSocket::ReadExact(char* out, size_t size, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  while (size > 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The time left is recomputed on each pass, so partial reads cannot stretch the total past
    // wait.
    if (left.count() <= 0 || WaitReadable(fd_, left) <= 0) {
      ADD_FAILURE() << "nothing arrived in time";
      return false;
    }
    const ssize_t n = ::recv(fd_, out, size, 0);
    // A close or error returns false without failing the test, which lets ReadFrame report a
    // closed peer as nullopt.
    if (n <= 0) return false;
    out += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> RawSocket::ReadFrame(std::chrono::milliseconds wait) {
  unsigned char header[4];
  if (!ReadExact(reinterpret_cast<char*>(header), 4, wait)) return std::nullopt;
  const uint32_t n = net::ParseFrameHeader(header, net::kDefaultMaxFrame);
  std::string payload(n, '\0');
  // The payload gets its own full wait, so a frame can take up to twice wait to arrive.
  if (!ReadExact(payload.data(), n, wait)) return std::nullopt;
  return payload;
}

std::optional<net::ServerMessage> RawSocket::ReadMessage(std::chrono::milliseconds wait) {
  auto frame = ReadFrame(wait);
  if (!frame) return std::nullopt;
  return net::DecodeServerMessage(*frame);
}

bool RawSocket::PeerCloses(std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || WaitReadable(fd_, left) <= 0) return false;
    // Data that arrives is drained and dropped; recv returns 0 on an orderly close and a negative
    // value on a reset, and both count as closed.
    if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

bool RawSocket::StaysSilent(std::chrono::milliseconds wait) {
  // A close also wakes poll, so a link that closes reads as not silent.
  return WaitReadable(fd_, wait) == 0;
}

void RawSocket::Hello(const std::string& object, std::optional<std::string> token) {
  SendFrame(net::EncodeHello({net::kProtocolVersion, object, std::move(token)}));
  const auto reply = ReadMessage();
  // In a void helper the ASSERT macros return only from Hello; the caller's test goes on after the
  // failure is recorded.
  ASSERT_TRUE(reply.has_value());
  ASSERT_EQ(reply->kind, net::ServerMessage::Kind::Welcome) << reply->code << " " << reply->message;
}

net::ServerMessage RawSocket::Call(uint64_t id, const std::string& method,
                                   const rtl::VariantArray& args) {
  SendFrame(net::EncodeCall(id, method, args));
  auto reply = ReadMessage();
  if (!reply) {
    ADD_FAILURE() << "no reply to " << method;
    // A missing reply yields a default ServerMessage, whose fields match no expected value.
    return {};
  }
  return *reply;
}

// Port 0 lets the system pick a free port, which getsockname then reads back.
ScriptedPeer::ScriptedPeer(std::function<void(RawSocket&)> script) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listenFd_, 16);
  socklen_t length = sizeof address;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this, script = std::move(script)] {
    while (!stop_) {
      if (WaitReadable(listenFd_, 50ms) <= 0) continue;
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // accepted_ is raised before the script runs, so a test can count connections even when the
      // script never returns.
      ++accepted_;
      RawSocket socket(fd);
      // The script runs on the accept thread, so connections are served one at a time, and stop_
      // is only checked between them.
      script(socket);
    }
  });
}

ScriptedPeer::~ScriptedPeer() {
  stop_ = true;
  // join waits for the current script to finish and for at most one more 50 ms poll.
  thread_.join();
  ::close(listenFd_);
}

TestServer::TestServer(net::ObjectServerOptions options) {
  // log_ and logMutex_ are declared before server_, so they outlive the server, and the logger's
  // captured this stays valid for every line it can write.
  options.logger = [this](const std::string& line) {
    std::lock_guard lock(logMutex_);
    log_.push_back(line);
  };
  server_ = std::make_unique<net::ObjectServer>(std::move(options));
  // Each TestObject gets its own copy of the shared_ptr, so the counters stay alive as long as any
  // instance.
  server_->Register(kTestObject, [state = state_] { return std::make_unique<TestObject>(state); });
  server_->Start();
}

TestServer::~TestServer() {
  server_->Stop();
}

std::vector<std::string> TestServer::Log() {
  std::lock_guard lock(logMutex_);
  // Returns a copy, so callers can scan it without holding the lock while the server keeps
  // logging.
  return log_;
}

bool TestServer::LogContains(const std::string& text) {
  for (const auto& line : Log())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace test_support
