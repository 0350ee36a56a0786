#pragma once
// The byte stream under a client connection: a TCP socket, with TLS over it when the client's
// configuration turns TLS on. Every method waits at most until its deadline and raises IoError
// (TimeoutError) with a cause for people in Portuguese; a TLS failure says what went wrong in
// words a user can act on (untrusted or expired certificate, wrong name, a server that does not
// use TLS).

#include <string>
#include <string_view>

#include "net/frame.h"
#include "net/tls.h"
#include "socket_io.h"
#include "tls_context.h"

namespace net::detail {

class ClientStream {
 public:
  ClientStream() = default;
  ~ClientStream() { Close(); }
  ClientStream(const ClientStream&) = delete;
  ClientStream& operator=(const ClientStream&) = delete;

  // Connects to host:port and, with tls on, completes the handshake and checks the server's
  // certificate against host.
  void Open(const std::string& host, int port, const TlsClientConfig& tls,
            Clock::time_point deadline);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Encrypted() const { return ssl_ != nullptr; }

  void SendAll(std::string_view bytes, Clock::time_point deadline);
  // Reads until buffer holds one whole frame and returns its payload (ProtocolError for a bad
  // frame header).
  std::string ReadFrame(FrameBuffer& buffer, Clock::time_point deadline);
  // True when nothing arrived since the last answer and the peer has not closed.
  bool LooksIdle() const;

 private:
  void Handshake(const std::string& host, Clock::time_point deadline);
  // Waits as OpenSSL asks after a call that returned n; raises for a failure.
  void WaitSsl(int n, Clock::time_point deadline, const char* doing);

  int fd_ = -1;
  SslPtr ssl_;
  SslCtxPtr ctx_;
  std::string ctxCaFile_;  // the CA file ctx_ was made with
  bool ctxMade_ = false;
};

}  // namespace net::detail
