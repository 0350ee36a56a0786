// TNetConnection with several servers of one database: it opens the first that answers, moves
// on when its server goes away, and never sends a call a second time, on any server.

#include <gtest/gtest.h>

#include "net/connection.h"
#include "net/errors.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using net::ServerAddress;
using net::TNetConnection;
using rtl::Variant;
using test_support::RawSocket;
using test_support::ScriptedPeer;
using test_support::TestServer;

// A loopback address for the given port; every server in these tests listens on 127.0.0.1.
ServerAddress At(uint16_t port) {
  return {"127.0.0.1", port};
}

// The TestServer lives only inside this function and is destroyed on return, so the returned port
// had a listener a moment ago and has none now.
uint16_t ClosedPort() {
  TestServer server;
  return server.Port();
}

// A connection over the given servers that notes where each opening landed.
struct Client {
  TNetConnection connection;
  // Filled by the AfterConnect callback, so it records only openings that succeeded, in the order
  // they happened.
  std::vector<int> openedOn;  // the port of each successful opening

  explicit Client(std::vector<ServerAddress> servers) {
    connection.SetServerName(test_support::kTestObject);
    connection.SetServers(std::move(servers));
    // The callback captures this, so a Client must stay where it was built; a copied or moved one
    // would write into the old object.
    connection.SetAfterConnect([this](TNetConnection& c) { openedOn.push_back(c.Port()); });
    connection.SetConnectTimeout(2s);
    connection.SetCallTimeout(2s);
  }
  // Each call goes through AppServer(), which opens or reopens the link as the tests below
  // require.
  Variant Call(const std::string& method, const rtl::VariantArray& args = {}) {
    return connection.AppServer().Call(method, args);
  }
};

TEST(NetConnectionFailover, OpensTheFirstServerThatAnswers) {
  TestServer second, third;
  // The closed port comes first, so Open must fail on it and move on to the second server before
  // any call is made.
  const uint16_t closed = ClosedPort();
  Client client({At(closed), At(second.Port()), At(third.Port())});
  client.connection.Open();
  EXPECT_EQ(client.Call("Echo", {1}), Variant(1));
  EXPECT_EQ(client.connection.Port(), second.Port());
  EXPECT_EQ(client.openedOn, std::vector<int>{second.Port()});
  // The Echo call must land on the server that was opened: second counts it, and third was never
  // used.
  EXPECT_EQ(second.State().calls, 1);
  EXPECT_EQ(third.State().calls, 0);
}

TEST(NetConnectionFailover, MovesToTheNextServerAtTheNextCallWhenItsServerGoesAway) {
  // Held through a pointer so the first server can be destroyed halfway through the test.
  auto first = std::make_unique<TestServer>();
  TestServer second;
  const uint16_t firstPort = first->Port();
  Client client({At(firstPort), At(second.Port())});
  client.connection.Open();
  EXPECT_EQ(client.Call("Echo", {1}), Variant(1));
  first.reset();
  // The link to the first server is gone, so this call opens the second server and is answered
  // there once (calls == 1).
  EXPECT_EQ(client.Call("Echo", {2}), Variant(2));
  EXPECT_EQ(client.openedOn, (std::vector<int>{firstPort, second.Port()}));
  EXPECT_EQ(second.State().calls, 1);
}

TEST(NetConnectionFailover, ACallWhoseAnswerWasLostIsNotSentToAnotherServer) {
  std::atomic<int> callsSeen{0};
  ScriptedPeer dropping([&](RawSocket& peer) {
    // ASSERT_TRUE returns only from this lambda, ending the peer's script.
    ASSERT_TRUE(peer.ReadFrame().has_value());
    peer.SendFrame(net::EncodeWelcome(test_support::kTestObject));
    if (peer.ReadFrame()) ++callsSeen;
    peer.Close();  // the write may have been stored; its answer never comes
  });
  TestServer second;
  Client client({At(dropping.Port()), At(second.Port())});
  client.connection.Open();
  EXPECT_THROW(client.Call("Echo", {1}), net::ENetError);
  EXPECT_EQ(callsSeen, 1);
  // The lost call counts once at the dropping peer and zero times at second, so the error was
  // raised instead of resending it.
  EXPECT_EQ(second.State().calls, 0);
  // The next call is a new one: it goes to the next server.
  EXPECT_EQ(client.Call("Echo", {2}), Variant(2));
  EXPECT_EQ(client.connection.Port(), second.Port());
  // The dropping peer saw a single accept: the new call did not retry it first.
  EXPECT_EQ(dropping.Accepted(), 1);
}

TEST(NetConnectionFailover, FailsNamingEveryServerWhenNoneAnswers) {
  const uint16_t a = ClosedPort(), b = ClosedPort();
  Client client({At(a), At(b)});
  // With ThrowException set, a failed Open raises instead of leaving the error in LastError.
  client.connection.SetThrowException(true);
  try {
    client.connection.Open();
    FAIL() << "opened";
  } catch (const net::ENetError& e) {
    EXPECT_NE(e.Message().find("Nenhum servidor de aplicação respondeu"), std::string::npos);
    // Each port is searched as ":port", so the message must list both addresses and not just the
    // last one tried.
    EXPECT_NE(e.Message().find(":" + std::to_string(a)), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find(":" + std::to_string(b)), std::string::npos) << e.Message();
  }
}

TEST(NetConnectionFailover, AServerThatRefusesTheHelloIsNotPassedOver) {
  ScriptedPeer refusing([](RawSocket& peer) {
    ASSERT_TRUE(peer.ReadFrame().has_value());
    // A refusal of the hello, with no call id: the server answered, so this is not treated as a
    // server that went away.
    peer.SendFrame(net::EncodeRefused(std::nullopt, "bad-token", "token inválido"));
  });
  TestServer second;
  Client client({At(refusing.Port()), At(second.Port())});
  EXPECT_THROW(client.connection.Open(), net::ERefused);
  // The refusal stops Open before second is tried, and AfterConnect never runs.
  EXPECT_TRUE(client.openedOn.empty());
}

TEST(NetConnectionFailover, ANewListKeepsTheServerInUseWhenItHoldsIt) {
  TNetConnection connection;
  // Nothing listens on ports 1 to 5; only the chosen server is checked, and no opening is
  // attempted.
  connection.SetServers({At(1), At(2), At(3)});
  EXPECT_EQ(connection.Port(), 1);
  connection.SetServers({At(1), At(2), At(3)});
  EXPECT_EQ(connection.Port(), 1);
  // SetPort replaces the whole list with one entry, and the host already set stays 127.0.0.1.
  connection.SetPort(2);  // one server only
  EXPECT_EQ(connection.Servers(), std::vector<ServerAddress>{At(2)});
  // Port 2 is in the new list even though it is not first, so it stays in use.
  connection.SetServers({At(3), At(2)});
  EXPECT_EQ(connection.Port(), 2);
  // Port 2 is not in this list, so the first entry, 4, takes over.
  connection.SetServers({At(4), At(5)});
  EXPECT_EQ(connection.Port(), 4);
}

}  // namespace
