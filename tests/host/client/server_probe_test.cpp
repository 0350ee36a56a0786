#include "client/server_probe.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

#include <mutex>

#include "net/object_server.h"
#include "orv/valmora.h"

namespace {

TEST(ServerProbe, ReportsWhetherTheServerAcceptsConnectionsAsItChanges) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  orv::SetWebServer("127.0.0.1", server.serverPort());

  client::ServerProbe probe(/*intervalMs=*/50, /*timeoutMs=*/1000);
  QSignalSpy changes(&probe, &client::ServerProbe::Changed);
  probe.Start();
  ASSERT_TRUE(changes.wait(5000));
  EXPECT_TRUE(changes.takeFirst().at(0).toBool());
  EXPECT_TRUE(probe.Answering());

  server.close();  // the port now refuses connections
  ASSERT_TRUE(changes.wait(5000));
  EXPECT_FALSE(changes.takeFirst().at(0).toBool());
  EXPECT_FALSE(probe.Answering());
  // Further failed attempts report nothing new.
  EXPECT_FALSE(changes.wait(300));
}

// An idle client's status indicator leaves the server's log as it was: its probes are
// connections that say nothing, which the server does not log.
TEST(ServerProbe, LeavesTheServersLogQuiet) {
  std::mutex mutex;
  std::vector<std::string> log;
  net::ObjectServerOptions options;
  options.logger = [&](const std::string& line) {
    const std::lock_guard lock(mutex);
    log.push_back(line);
  };
  net::ObjectServer server(options);
  server.Start();
  orv::SetWebServer("127.0.0.1", server.Port());
  const size_t atStart = [&] {
    const std::lock_guard lock(mutex);
    return log.size();
  }();

  client::ServerProbe probe(/*intervalMs=*/20, /*timeoutMs=*/1000);
  QSignalSpy changes(&probe, &client::ServerProbe::Changed);
  probe.Start();
  ASSERT_TRUE(changes.wait(5000));
  EXPECT_TRUE(probe.Answering());
  EXPECT_FALSE(changes.wait(1500));  // some 75 probes
  server.Stop();
  const std::lock_guard lock(mutex);
  EXPECT_EQ(log.size(), atStart + 2) << log.back();  // "parando" and "parado" only
}

}  // namespace
