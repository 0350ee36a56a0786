/*
 * Checks at each interval whether a TCP connection to orv's current host and port opens, emitting
 * Changed only when the answer differs from the last. Each attempt owns one socket and a
 * single-shot timeout; connection, error or timeout finishes it through Finish. Restart drops an
 * attempt in progress and forgets the answer, so the next result is emitted even if unchanged.
 */
#include "client/server_probe.h"

#include <QTcpSocket>

#include "orv/valmora.h"

namespace client {

ServerProbe::ServerProbe(int intervalMs, int timeoutMs, QObject* parent)
    : QObject(parent), timeoutMs_(timeoutMs) {
  interval_.setInterval(intervalMs);
  connect(&interval_, &QTimer::timeout, this, &ServerProbe::Attempt);
  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] { Finish(false); });
}

ServerProbe::~ServerProbe() = default;

void ServerProbe::Start() {
  interval_.start();
  Attempt();
}

void ServerProbe::Restart() {
  Abort();  // the attempt under way asks the server before
  // With the answer Unknown, the next Finish differs from it and always emits.
  answering_ = Answer::Unknown;
  Attempt();
}

void ServerProbe::Abort() {
  timeout_.stop();
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    socket_.release()->deleteLater();  // we may be inside one of its signals
  }
}

void ServerProbe::Attempt() {
  if (socket_) return;  // the previous attempt is still under way
  socket_ = std::make_unique<QTcpSocket>();
  connect(socket_.get(), &QTcpSocket::connected, this, [this] { Finish(true); });
  connect(socket_.get(), &QTcpSocket::errorOccurred, this, [this] { Finish(false); });
  timeout_.start(timeoutMs_);
  socket_->connectToHost(QString::fromStdString(orv::WebURL()),
                         static_cast<quint16>(orv::WebPort()));
}

void ServerProbe::Finish(bool answering) {
  Abort();
  const Answer answer = answering ? Answer::Yes : Answer::No;
  if (answer == answering_) return;
  answering_ = answer;
  emit Changed(answering);
}

}  // namespace client
