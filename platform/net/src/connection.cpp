#include "net/connection.h"

#include <algorithm>

#include "client_stream.h"
#include "net/errors.h"
#include "net/messages.h"
#include "socket_io.h"

namespace net {

using detail::Clock;

rtl::Variant AppServerDispatch::Call(const std::string& method,
                                     const rtl::VariantArray& args) const {
  return connection_.Invoke(method, args);
}

TNetConnection::TNetConnection() : stream_(std::make_unique<detail::ClientStream>()) {}

TNetConnection::~TNetConnection() {
  CloseLink();
}

bool TNetConnection::Encrypted() const {
  return stream_->IsOpen() && stream_->Encrypted();
}

std::string TNetConnection::Where() const {
  return "Servidor de aplicação " + Host() + ":" + std::to_string(Port());
}

void TNetConnection::SetServers(std::vector<ServerAddress> servers) {
  if (servers.empty() || servers == servers_) return;
  const ServerAddress inUse = servers_[current_];
  servers_ = std::move(servers);
  const auto found = std::find(servers_.begin(), servers_.end(), inUse);
  current_ = found == servers_.end() ? 0 : static_cast<size_t>(found - servers_.begin());
}

void TNetConnection::SetConnected(bool value) {
  if (!value) {
    CloseLink();
    connected_ = false;
    wanted_ = false;
    return;
  }
  if (connected_) return;
  try {
    OpenLink();
  } catch (const ENetError& e) {
    if (throwException_) throw;
    lastError_ = e.Message();
    wanted_ = true;
    return;
  }
  connected_ = true;
  wanted_ = false;
  lastError_.clear();
}

void TNetConnection::OpenLink() {
  CloseLink();
  // Runs outside the handling below: whatever the handler raises passes out as it is.
  if (beforeConnect_) beforeConnect_(*this);
  std::string failures;
  for (size_t tried = 0; tried < servers_.size(); ++tried) {
    try {
      ConnectToCurrent();
      if (afterConnect_) afterConnect_(*this);
      return;
    } catch (const ERefused&) {
      throw;  // the server answered: its refusal is the answer
    } catch (const ENetError& e) {
      if (servers_.size() == 1) throw;
      failures += (failures.empty() ? "" : "; ") + e.Message();
      current_ = (current_ + 1) % servers_.size();
    }
  }
  throw ENetError("Nenhum servidor de aplicação respondeu: " + failures);
}

void TNetConnection::ConnectToCurrent() {
  const auto deadline = Clock::now() + connectTimeout_;
  try {
    stream_->Open(Host(), Port(), tls_, deadline);
    std::string frame;
    AppendFrame(frame,
                EncodeHello(HelloMessage{credentials_ ? kLoginProtocolVersion : kProtocolVersion,
                                         serverName_, token_, credentials_}));
    stream_->SendAll(frame, deadline);
    const ServerMessage reply = DecodeServerMessage(stream_->ReadFrame(input_, deadline));
    if (reply.kind == ServerMessage::Kind::Refused) {
      CloseLink();
      // A hello to no object asks about the login alone (the host's login check).
      const std::string object = serverName_.empty() ? "" : " ao objeto \"" + serverName_ + "\"";
      throw ERefused(
          Where() + " recusou a conexão" + object + ": " + reply.message + " (" + reply.code + ")",
          reply.code, reply.message);
    }
    if (reply.kind != ServerMessage::Kind::Welcome)
      throw ProtocolError("resposta inesperada à apresentação");
    identity_ = reply.identity;
  } catch (const detail::TimeoutError&) {
    CloseLink();
    throw ENetError(Where() + ": " + detail::TimeoutCause(connectTimeout_) + " ao conectar");
  } catch (const detail::IoError& e) {
    CloseLink();
    throw ENetError(Where() + ": " + e.what());
  } catch (const ProtocolError& e) {
    // A TLS server's alert, read as a frame, starts with a TLS record's first bytes.
    const bool tlsAlert = !tls_.enabled && input_.StartsLikeTls();
    CloseLink();
    if (tlsAlert)
      throw ENetError(Where() +
                      ": o servidor exige conexão criptografada (TLS); ative o TLS na "
                      "configuração");
    throw ENetError(Where() + ": resposta inválida ao conectar: " + e.Message());
  }
}

void TNetConnection::CloseLink() {
  stream_->Close();
  input_ = FrameBuffer(maxFrame_);  // bytes of the old link must never be read as an answer
}

bool TNetConnection::LinkLooksAlive() const {
  // Leftovers mean the link is out of step.
  return stream_->IsOpen() && input_.Buffered() == 0 && stream_->LooksIdle();
}

void TNetConnection::FailCall(const std::string& method, const std::string& cause) {
  CloseLink();
  const std::string where = Where();
  current_ = (current_ + 1) % servers_.size();  // the next opening starts at the next server
  throw ENetError(where + ": a chamada de " + method + " falhou: " + cause);
}

rtl::Variant TNetConnection::Invoke(const std::string& method, const rtl::VariantArray& args) {
  if (!connected_ && !wanted_)
    throw ENetError(Where() + ": sem conexão com o objeto \"" + serverName_ + "\"; a chamada de " +
                    method + " não foi feita");
  // Reopening is the only retry, and it happens before anything of this call is sent.
  if (!connected_) {
    try {
      OpenLink();
    } catch (const ENetError& e) {
      lastError_ = e.Message();  // still wanted: the next call tries again
      throw;
    }
    connected_ = true;
    wanted_ = false;
    lastError_.clear();
  } else if (!LinkLooksAlive()) {
    OpenLink();
  }

  const uint64_t id = nextId_++;
  std::string frame;
  AppendFrame(frame, EncodeCall(id, method, args));
  const auto deadline = Clock::now() + callTimeout_;
  ServerMessage reply;
  try {
    stream_->SendAll(frame, deadline);
    reply = DecodeServerMessage(stream_->ReadFrame(input_, deadline));
  } catch (const detail::TimeoutError&) {
    FailCall(method, detail::TimeoutCause(callTimeout_));
  } catch (const detail::IoError& e) {
    FailCall(method, e.what());
  } catch (const ProtocolError& e) {
    FailCall(method, "resposta inválida: " + e.Message());
  }

  if (reply.kind == ServerMessage::Kind::Refused) {
    // The server closes the link after a protocol refusal; any other refusal leaves it usable.
    if (reply.code == kProtocol || reply.id != id) CloseLink();
    throw ERefused(Where() + " recusou a chamada de " + method + ": " + reply.message + " (" +
                       reply.code + ")",
                   reply.code, reply.message);
  }
  if (reply.kind != ServerMessage::Kind::Answer)
    FailCall(method, "resposta inesperada do servidor");
  if (reply.id != id) FailCall(method, "resposta a outra chamada");
  return std::move(reply.value);
}

}  // namespace net
