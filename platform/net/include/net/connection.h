#pragma once
// TNetConnection: the client side of a link to one server object of an application server.
//
// Switching it on (SetConnected(true)) runs BeforeConnect, opens a TCP connection to Host:Port
// (with TLS when Tls() says so) within ConnectTimeout, sends the hello (ServerName, and the access
// token or the login) and waits for the welcome. Every failure of that is an ENetError (ERefused
// when the server refused the hello); with ThrowException false such a failure is kept in
// LastError() instead of being raised, and the connection stays off but wanted: the next call
// opens it again first (BeforeConnect runs again), so a server started late serves the calls made
// once it is up. An exception of BeforeConnect always passes out unchanged.
//
// AppServer().Call(method, args) sends one call and waits for its answer on the caller's thread,
// at most CallTimeout; no event loop is needed. Calling while switched off raises ENetError,
// unless an opening failed as above: the call then opens the link first, and raises that
// opening's ENetError, the call not sent, when it fails again. A link found broken when a call
// starts is reopened once (BeforeConnect runs again) before the call is sent. Once a call's request
// may have reached the server it is never resent: a lost link, a timeout or a malformed answer
// raises ENetError and closes the link (the next call reopens it). A refused call raises ERefused
// and leaves the link usable. Writing to a closed peer never raises SIGPIPE.
//
// Several servers: SetServers gives the servers of one database, in order of preference. An
// opening tries them from the server in use (Host:Port) on, in turn, wrapping around, and
// keeps the first that answers; only when none answers does it fail, naming each. A call whose
// link is lost under it fails as above (never resent, on this server or another), and the next
// opening starts at the server after the one that failed. AfterConnect runs after each
// successful opening, so that the owner learns the server in use. A server that answers and
// refuses the hello is not passed over: the refusal is raised.
//
// Not thread-safe: one thread uses a connection at a time.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/frame.h"
#include "net/messages.h"
#include "net/server_address.h"
#include "net/tls.h"
#include "rtl/variant.h"

namespace net {

namespace detail {
class ClientStream;
}

class TNetConnection;

// The server object's dispatch: methods called by name with positional arguments.
class AppServerDispatch {
 public:
  explicit AppServerDispatch(TNetConnection& connection) : connection_(connection) {}
  // Returns the method's answer. Raises ENetError / ERefused as described above. Each element
  // of args is one argument: to pass one array, wrap it, as in {rtl::Variant(array)}.
  rtl::Variant Call(const std::string& method, const rtl::VariantArray& args = {}) const;

 private:
  TNetConnection& connection_;
};

class TNetConnection {
 public:
  using ConnectEvent = std::function<void(TNetConnection&)>;

  TNetConnection();
  ~TNetConnection();
  TNetConnection(const TNetConnection&) = delete;
  TNetConnection& operator=(const TNetConnection&) = delete;

  const std::string& ServerName() const { return serverName_; }
  void SetServerName(std::string name) { serverName_ = std::move(name); }
  // The server in use (or to be tried first). Setting either makes it the only server.
  const std::string& Host() const { return servers_[current_].host; }
  void SetHost(std::string host) { servers_ = {{std::move(host), Port()}}, current_ = 0; }
  int Port() const { return servers_[current_].port; }
  void SetPort(int port) { servers_ = {{Host(), port}}, current_ = 0; }
  const std::vector<ServerAddress>& Servers() const { return servers_; }
  // Replaces the list (an empty one is ignored); the server in use stays in use when the new
  // list holds it, else the first is.
  void SetServers(std::vector<ServerAddress> servers);
  bool ThrowException() const { return throwException_; }
  void SetThrowException(bool value) { throwException_ = value; }
  // The access token sent in the hello; none (null on the wire) by default.
  const std::optional<std::string>& AccessToken() const { return token_; }
  void SetAccessToken(std::optional<std::string> token) { token_ = std::move(token); }

  // With credentials the hello is version 2 (user and password, and the token if any); the
  // welcome then tells the role, kept in LoggedIn().
  const std::optional<Credentials>& Login() const { return credentials_; }
  void SetLogin(std::optional<Credentials> credentials) { credentials_ = std::move(credentials); }
  // Who the server took this client for after the last opening; none after a version 1 hello.
  const std::optional<Identity>& LoggedIn() const { return identity_; }
  // TLS for the next opening.
  const TlsClientConfig& Tls() const { return tls_; }
  void SetTls(TlsClientConfig tls) { tls_ = std::move(tls); }
  // True when the link is open and encrypted.
  bool Encrypted() const;

  std::chrono::milliseconds ConnectTimeout() const { return connectTimeout_; }
  void SetConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
  std::chrono::milliseconds CallTimeout() const { return callTimeout_; }
  void SetCallTimeout(std::chrono::milliseconds timeout) { callTimeout_ = timeout; }
  // The largest answer frame accepted.
  void SetMaxFrame(uint32_t bytes) { maxFrame_ = bytes; }  // takes effect at the next opening

  // Runs before each opening of the link, including a reopening at the start of a call.
  const ConnectEvent& BeforeConnect() const { return beforeConnect_; }
  void SetBeforeConnect(ConnectEvent handler) { beforeConnect_ = std::move(handler); }
  // Runs after each successful opening, with Host:Port naming the server that answered.
  void SetAfterConnect(ConnectEvent handler) { afterConnect_ = std::move(handler); }

  // True while switched on. The link under it may have been closed after a failed call; the
  // next call then reopens it.
  bool Connected() const { return connected_; }
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // The message of the last connect failure that was not raised (ThrowException false); empty
  // after a successful connect.
  const std::string& LastError() const { return lastError_; }

  AppServerDispatch AppServer() { return AppServerDispatch(*this); }

 private:
  friend class AppServerDispatch;
  rtl::Variant Invoke(const std::string& method, const rtl::VariantArray& args);
  void OpenLink();          // BeforeConnect, then each server in turn until one welcomes; raises
  void ConnectToCurrent();  // connect and hello/welcome to the server in use; raises
  void CloseLink();
  bool LinkLooksAlive() const;
  std::string Where() const;  // "host:port" for messages
  [[noreturn]] void FailCall(const std::string& method, const std::string& cause);

  std::string serverName_;
  std::vector<ServerAddress> servers_{ServerAddress{"127.0.0.1", 0}};  // never empty
  size_t current_ = 0;
  bool throwException_ = true;
  std::optional<std::string> token_;
  std::optional<Credentials> credentials_;
  std::optional<Identity> identity_;
  TlsClientConfig tls_;
  std::chrono::milliseconds connectTimeout_{5000};
  std::chrono::milliseconds callTimeout_{30000};
  uint32_t maxFrame_ = kDefaultMaxFrame;
  ConnectEvent beforeConnect_;
  ConnectEvent afterConnect_;

  bool connected_ = false;
  bool wanted_ = false;  // switched on, but the opening failed (ThrowException false)
  std::unique_ptr<detail::ClientStream> stream_;
  FrameBuffer input_;
  uint64_t nextId_ = 1;
  std::string lastError_;
};

}  // namespace net
