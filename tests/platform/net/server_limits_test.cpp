// What one client can cost the object server: memory whatever it sends, connections, time, and
// lines of log; each case is what a hostile or careless client would try.

#include <gtest/gtest.h>

#include <thread>

#include "net/connection.h"
#include "net/frame.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using net::ServerMessage;
using rtl::Variant;
using rtl::VariantArray;
using test_support::RawSocket;
using test_support::TestServer;
using test_support::With;

constexpr size_t kMiB = 1024 * 1024;

// Wraps payload in one frame as net::AppendFrame lays it out, so a test can join many frames into
// one string and send them in a single write.
std::string Framed(const std::string& payload) {
  std::string out;
  net::AppendFrame(out, payload);
  return out;
}

// Waits (at most 5 s) until condition holds.
template <typename Condition>
bool Eventually(Condition condition) {
  // 250 tries with a 20 ms pause make the 5 s bound; the check after the loop gives the condition
  // one last chance once the time is up.
  for (int i = 0; i < 250; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return condition();
}

// Counts the lines that contain text, each line once however often text appears in it: the
// comparison adds 0 or 1.
size_t CountLines(TestServer& server, const std::string& text) {
  size_t n = 0;
  for (const auto& line : server.Log()) n += line.find(text) != std::string::npos;
  return n;
}

TEST(ServerLimits, ACallerThatDoesNotReadItsAnswersCostsOneAnswerAndIsClosed) {
  // The short send timeout is what lets the server notice, within the Eventually wait, that the
  // client is not reading.
  TestServer server(With([](auto& o) { o.sendTimeout = 1s; }));
  RawSocket client = RawSocket::Connect(server.Port());
  client.Hello(test_support::kTestObject);
  // 64 MiB of calls, each asking for 64 KiB back, pushed for as long as the server takes them.
  const std::string call =
      Framed(net::EncodeCall(1, "Echo", {Variant::FromBytes(std::string(64 * 1024, 'x'))}));
  std::string calls;
  // Repeats the call until the string nears 64 MiB; each call is a little over 64 KiB, so that is
  // just under 1024 calls.
  for (size_t i = 0; i < 64 * kMiB / call.size(); ++i) calls += call;
  const size_t before = test_support::ResidentBytes();
  // Pushes for 2 s at most, so the loop ends even when the server stops taking bytes; how many
  // went is not needed.
  client.SendWithin(calls, 2s);
  // ResidentBytes is read twice; the min keeps the subtracted value at or below before, so a
  // process whose memory fell does not wrap the unsigned difference.
  const size_t grown =
      test_support::ResidentBytes() - std::min(before, test_support::ResidentBytes());
  // Only what the sockets' buffers take is answered (a few MiB); the rest waits unread.
  EXPECT_LT(grown, 40 * kMiB);
  // Each Echo run adds one to calls, so fewer than 300 of the roughly thousand sent shows that
  // most calls were never run.
  EXPECT_LT(server.State().calls.load(), 300);
  EXPECT_TRUE(Eventually([&] { return server.LogContains("não lê as respostas"); }));
}

TEST(ServerLimits, ACallIsCheckedBeforeItsArgumentsAreDecoded) {
  TestServer server;
  RawSocket client = RawSocket::Connect(server.Port());
  client.Hello(test_support::kTestObject);
  // ["call", 1, "Echo", [[[], [], ... 8 million empty arrays]]]: 8 MiB that would decode to
  // hundreds of MiB of variants.
  const size_t items = 8 * kMiB;
  std::string payload =
      "\x84\x64"
      "call"
      "\x01\x64"
      "Echo"
      "\x81\x9a";
  // Writes the element count as four bytes, high byte first, right after the header bytes above.
  for (int shift = 24; shift >= 0; shift -= 8) payload.push_back(static_cast<char>(items >> shift));
  payload.append(items, '\x80');
  // The peak is a high-water mark, so comparing it after the reply catches a spike during decoding
  // even if that memory was freed again.
  const size_t peak = test_support::PeakResidentBytes();
  client.SendFrame(payload);
  const auto reply = client.ReadMessage(30s);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->code, net::kProtocol);
  // The server may use what DecodeBudget allows for a payload of this size, plus 16 MiB of slack.
  EXPECT_LT(test_support::PeakResidentBytes() - peak,
            net::DecodeBudget(payload.size()) + 16 * kMiB);
}

TEST(ServerLimits, ASilentConnectionIsClosedAndABigFrameBeforeTheHelloRefused) {
  TestServer server(With([](auto& o) { o.helloTimeout = 300ms; }));
  RawSocket silent = RawSocket::Connect(server.Port());
  RawSocket big = RawSocket::Connect(server.Port());
  // Only the header goes out, with no payload, so the refusal can rest on the announced length
  // alone.
  big.Send(std::string("\x00\x01\x00\x00", 4));  // a 64 KiB frame announced before any hello
  const auto reply = big.ReadMessage();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->code, net::kProtocol);
  // silent never sends a byte; 5 s is far more than the 300 ms hello timeout.
  EXPECT_TRUE(silent.PeerCloses(5s));
}

TEST(ServerLimits, AtTheCapSilentConnectionsMakeRoomAndWelcomedOnesAreNeverPushedOut) {
  TestServer server(With([](auto& o) {
    o.maxConnections = 20;
    o.accessToken = "chave";
  }));
  std::vector<RawSocket> flood;
  // Forty connections that never say hello, twice the cap of 20, fill the server before any real
  // client arrives.
  for (int i = 0; i < 40; ++i) flood.push_back(RawSocket::Connect(server.Port()));
  std::vector<RawSocket> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(RawSocket::Connect(server.Port()));
    // Each welcome comes after the flood, so the server has to drop silent connections to admit
    // these 20.
    clients.back().Hello(test_support::kTestObject, "chave");
  }
  // With 20 welcomed clients at the cap of 20, one more connection must get kBusy.
  RawSocket late = RawSocket::Connect(server.Port());
  const auto reply = late.ReadMessage();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->code, net::kBusy);
  // Every welcomed client still answers, so none was closed to make room.
  for (auto& client : clients) EXPECT_EQ(client.Call(1, "Echo", {1}).value, Variant(1));
}

TEST(ServerLimits, TheClientConnectionCarriesOnAcrossTheIdleTimeout) {
  TestServer server(With([](auto& o) { o.idleTimeout = 200ms; }));
  net::TNetConnection connection;
  connection.SetServerName(test_support::kTestObject);
  connection.SetPort(server.Port());
  connection.Open();
  EXPECT_EQ(connection.AppServer().Call("Echo", {"antes"}), Variant("antes"));
  // Waits for the server's log line about the idle connection, so the next call goes over a link
  // the server has already given up.
  ASSERT_TRUE(Eventually([&] { return server.LogContains("inativa"); }));
  // The same connection object must answer here without a new Open.
  EXPECT_EQ(connection.AppServer().Call("Echo", {"depois"}), Variant("depois"));
}

TEST(ServerLimits, BadTokensAreSlowedThenThrottledAndLoggedOncePerAddress) {
  TestServer server(With([](auto& o) {
    o.accessToken = "chave";
    o.badTokenDelay = 200ms;
  }));
  auto hello = [&](const std::string& token) {
    RawSocket client = RawSocket::Connect(server.Port());
    const auto start = std::chrono::steady_clock::now();
    client.SendFrame(net::EncodeHello({1, test_support::kTestObject, token}));
    const auto reply = client.ReadMessage();
    // A missing reply gives an empty code, which no expected code matches.
    return std::pair(reply ? reply->code : "", std::chrono::steady_clock::now() - start);
  };
  const auto [code, took] = hello("errada");
  EXPECT_EQ(code, net::kBadToken);
  EXPECT_GE(took, 200ms);
  // Four more bad tokens make five in all; the attempts after these are the first to be throttled.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(hello("errada").first, net::kBadToken);
  // From now on this address is refused whatever it sends, the right token included.
  for (const char* token : {"errada", "chave"}) EXPECT_EQ(hello(token).first, net::kThrottled);
  // Seven bad-token replies and two throttled ones leave one log line each.
  EXPECT_EQ(CountLines(server, "(bad-token)"), 1u);
  EXPECT_EQ(CountLines(server, "(throttled)"), 1u);

  // Protocol errors: one line for many, and no line at all for a connection that says nothing.
  for (int i = 0; i < 20; ++i) RawSocket::Connect(server.Port()).Send("GET / HTTP/1.1\r\n\r\n");
  for (int i = 0; i < 20; ++i) RawSocket::Connect(server.Port()).Close();
  ASSERT_TRUE(Eventually([&] { return CountLines(server, "(protocol)") == 1; }));
  // The pause gives any late protocol lines time to appear before the count is checked again.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(CountLines(server, "(protocol)"), 1u);
  // The start (open-file limit, listening), bad-token, throttled, protocol.
  EXPECT_EQ(server.Log().size(), 5u) << server.Log().back();
}

TEST(ServerLimits, TheTokenIsCheckedBeforeTheObjectIsLookedUp) {
  TestServer server(With([](auto& o) {
    o.accessToken = "chave";
    o.badTokenDelay = 0ms;
  }));
  RawSocket client = RawSocket::Connect(server.Port());
  // The object name is unknown and the token wrong; the reply must speak of the token only and not
  // echo the name.
  client.SendFrame(net::EncodeHello({1, "outro.objeto", "errada"}));
  const auto reply = client.ReadMessage();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->code, net::kBadToken);
  EXPECT_EQ(reply->message.find("outro.objeto"), std::string::npos);
}

TEST(ServerLimits, CallIdsSpanAllOfSixtyFourBits) {
  TestServer server;
  RawSocket client = RawSocket::Connect(server.Port());
  client.Hello(test_support::kTestObject);
  // Ids from 2^63 up to 2^64−1 fail if any step of the path keeps ids in a signed or narrower
  // type.
  for (uint64_t id : {uint64_t{1} << 63, ~uint64_t{0}}) {
    const auto answer = client.Call(id, "Echo", {1});
    EXPECT_EQ(answer.kind, ServerMessage::Kind::Answer);
    EXPECT_EQ(answer.id, id);
    // Nada is not among the methods TestObject exposes.
    const auto refused = client.Call(id, "Nada", {});
    EXPECT_EQ(refused.code, net::kNoSuchMethod);
    EXPECT_EQ(refused.id, id);
  }
}

}  // namespace
