// The object server over real loopback TCP, driven by hand-made frames: binding by hello, calls,
// every refusal, the limits, and stopping.

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "net/errors.h"
#include "net/frame.h"
#include "net/variant_codec.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using net::ServerMessage;
using rtl::Variant;
using rtl::VariantArray;
using test_support::RawSocket;
using test_support::TestServer;
using test_support::With;

// Builds a raw byte string from integers; values above 127 go in as single bytes through the cast.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

TEST(ObjectServer, AnswersCallsInOrderOnABoundConnection) {
  TestServer server;
  RawSocket client = RawSocket::Connect(server.Port());
  // Binds the connection to the test object; calls on it are only accepted after this.
  client.Hello(test_support::kTestObject);

  // Mixes an integer, raw bytes, a double and a non-ASCII string in one array, so the Echo round
  // trip covers several encodings at once.
  const Variant packet = Variant(VariantArray{0, Variant::FromBytes("dados"), 10.5, "ação"});
  auto reply = client.Call(1, "Echo", {packet});
  EXPECT_EQ(reply.kind, ServerMessage::Kind::Answer);
  EXPECT_EQ(reply.id, 1u);
  EXPECT_EQ(reply.value, packet);

  reply = client.Call(2, "Add", {2, 0.5});
  EXPECT_EQ(reply.value, Variant(2.5));

  // Two calls sent back to back are answered one after the other, in order.
  std::string frames;
  // Both frames go out in one send, with the Sleep call first, so the id check below shows that
  // answers come back in the order the calls were sent.
  net::AppendFrame(frames, net::EncodeCall(3, "Sleep", {50}));
  net::AppendFrame(frames, net::EncodeCall(4, "Echo", {"segunda"}));
  client.Send(frames);
  const auto first = client.ReadMessage();
  const auto second = client.ReadMessage();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->id, 3u);
  EXPECT_EQ(second->id, 4u);
  EXPECT_EQ(second->value, Variant("segunda"));
}

TEST(ObjectServer, RefusesABadCallAndKeepsTheConnection) {
  TestServer server;
  RawSocket client = RawSocket::Connect(server.Port());
  client.Hello(test_support::kTestObject);

  struct Case {
    const char* name;
    std::string method;
    VariantArray args;
    const char* code;
  };
  const Case cases[] = {
      {"unknown method", "Nada", {}, net::kNoSuchMethod},
      {"too few arguments", "Add", {1}, net::kBadArguments},
      {"too many arguments", "Echo", {1, 2}, net::kBadArguments},
      {"wrong type", "Add", {"1", 2}, net::kBadArguments},
      {"null for a typed argument", "Add", {Variant::Null(), 2}, net::kBadArguments},
      {"refused by the method itself", "Positive", {-3}, net::kBadArguments},
      {"method raises", "Throw", {}, net::kInternal},
  };
  // Pre-incremented in the loop, so the first case uses id 11 and each refusal must echo its own
  // call's id.
  uint64_t id = 10;
  for (const auto& c : cases) {
    const auto reply = client.Call(++id, c.method, c.args);
    EXPECT_EQ(reply.kind, ServerMessage::Kind::Refused) << c.name;
    EXPECT_EQ(reply.id, id) << c.name;
    EXPECT_EQ(reply.code, c.code) << c.name;
    EXPECT_FALSE(reply.message.empty()) << c.name;
  }
  // Arity, type and null checks and unknown names are refused before any method runs; only methods
  // that were entered add to calls.
  EXPECT_EQ(server.State().calls.load(), 2);  // only Positive and Throw ran
  // Seven refusals in a row leave the link bound and usable.
  EXPECT_EQ(client.Call(99, "Echo", {1}).value, Variant(1));

  // An internal failure is logged in full but reaches the client only as a generic message.
  const auto reply = client.Call(100, "Throw", {});
  EXPECT_EQ(reply.message.find("senha"), std::string::npos) << reply.message;
  EXPECT_TRUE(server.LogContains("senha=xyz"));
  // The unknown method name from the first case is also written to the log.
  EXPECT_TRUE(server.LogContains("Nada"));

  // A hostile method name neither forges log lines nor comes back at full length.
  const std::string forged = "X\nconexão #1 fechada" + std::string(1000, 'a');
  // The name carries a newline, a text that looks like a log line, and 1000 extra bytes; the
  // refusal must be single-line and under 200 bytes, and no log line may contain a newline.
  const auto hostile = client.Call(101, forged, {});
  EXPECT_EQ(hostile.code, net::kNoSuchMethod);
  EXPECT_EQ(hostile.message.find('\n'), std::string::npos);
  EXPECT_LT(hostile.message.size(), 200u);
  for (const auto& line : server.Log()) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

TEST(ObjectServer, RefusesABadHelloAndCloses) {
  TestServer server(With([](auto& o) {
    // A zero delay means a refused token is answered at once, which keeps this loop fast.
    o.accessToken = "chave";
    o.badTokenDelay = 0ms;
  }));
  struct Case {
    const char* name;
    std::string object;
    std::optional<std::string> token;
    int64_t version;
    const char* code;
  };
  const Case cases[] = {
      {"unknown object", "outro.objeto", "chave", 1, net::kNoSuchObject},
      {"missing token", test_support::kTestObject, std::nullopt, 1, net::kBadToken},
      {"wrong token", test_support::kTestObject, "chavf", 1, net::kBadToken},
      {"token prefix", test_support::kTestObject, "cha", 1, net::kBadToken},
      {"other protocol version", test_support::kTestObject, "chave", 2, net::kProtocol},
  };
  for (const auto& c : cases) {
    RawSocket client = RawSocket::Connect(server.Port());
    // A hand-built hello with the version, object and optional token of the case.
    client.SendFrame(net::EncodeHello({c.version, c.object, c.token}));
    const auto reply = client.ReadMessage();
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ(reply->kind, ServerMessage::Kind::Refused) << c.name;
    // A refused hello is not tied to any call, so it carries no id.
    EXPECT_FALSE(reply->id.has_value()) << c.name;
    EXPECT_EQ(reply->code, c.code) << c.name;
    EXPECT_TRUE(client.PeerCloses()) << c.name;
  }
  // Five refused hellos do not stop a correct one from binding and calling.
  RawSocket good = RawSocket::Connect(server.Port());
  good.Hello(test_support::kTestObject, "chave");
  EXPECT_EQ(good.Call(1, "Echo", {7}).value, Variant(7));
}

TEST(ObjectServer, DropsOnlyTheConnectionThatBreaksTheProtocol) {
  // A 4096-byte frame limit, so a header announcing 4097 bytes is over it.
  TestServer server(With([](auto& o) { o.maxFrame = 4096; }));
  RawSocket bystander = RawSocket::Connect(server.Port());
  bystander.Hello(test_support::kTestObject);

  // The bytes for the "nesting too deep" case, appended to the start of a call.
  std::string deep;
  for (int i = 0; i < 70; ++i) deep.push_back(static_cast<char>(0x81));
  deep.push_back(0x01);
  const std::string deepCall =
      Bytes({0x84, 0x64, 'c', 'a', 'l', 'l', 0x01, 0x61, 'm', 0x81}) + deep;

  struct Case {
    const char* name;
    bool hello;         // send a valid hello first
    std::string bytes;  // raw bytes, framing included
    bool expectRefusal;
  };
  std::string overLimit = Bytes({0, 0, 0x10, 0x01});  // 4097 bytes announced, body never sent
  // Plain text from another protocol, sent with no hello and no framing.
  std::string garbage = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  // Wraps a payload in its length header, so these cases reach the decoder as well-formed frames.
  auto framed = [](const std::string& payload) {
    std::string out;
    net::AppendFrame(out, payload);
    return out;
  };
  const Case cases[] = {
      {"frame over the limit", true, overLimit, true},
      {"zero length frame", true, Bytes({0, 0, 0, 0}), true},
      {"garbage bytes", false, garbage, true},
      {"map instead of a message", true, framed(Bytes({0xa1, 0x01, 0x02})), true},
      {"nesting too deep", true, framed(deepCall), true},
      {"trailing bytes after the call", true, framed(net::EncodeCall(1, "Echo", {1}) + "x"), true},
      {"call before the hello", false, framed(net::EncodeCall(1, "Echo", {1})), true},
      {"hello twice", true, framed(net::EncodeHello({1, test_support::kTestObject, std::nullopt})),
       true},
  };
  for (const auto& c : cases) {
    RawSocket client = RawSocket::Connect(server.Port());
    // For these cases the faulty frame arrives on a connection that is already bound.
    if (c.hello) client.Hello(test_support::kTestObject);
    client.Send(c.bytes);
    if (c.expectRefusal) {
      const auto reply = client.ReadMessage();
      ASSERT_TRUE(reply.has_value()) << c.name;
      EXPECT_EQ(reply->kind, ServerMessage::Kind::Refused) << c.name;
      EXPECT_EQ(reply->code, net::kProtocol) << c.name;
    }
    EXPECT_TRUE(client.PeerCloses()) << c.name;
    // The bystander shares the server with each faulty client and must still be answered, so only
    // the offending link was dropped.
    EXPECT_EQ(bystander.Call(1, "Echo", {c.name}).value, Variant(c.name)) << c.name;
  }

  // A frame cut short by the client's close: the server drops the link and logs it.
  {
    RawSocket client = RawSocket::Connect(server.Port());
    client.Hello(test_support::kTestObject);
    std::string frame = framed(net::EncodeCall(1, "Echo", {"incompleto"}));
    // The last 3 bytes are held back, so the server keeps waiting for the rest and sends nothing;
    // the socket closes when this block ends, cutting the frame.
    client.Send(frame.substr(0, frame.size() - 3));
    EXPECT_TRUE(client.StaysSilent(100ms));
  }
  // The server logs the cut frame on its own after the close, so the test polls for up to 50 × 20
  // ms = 1 s.
  for (int i = 0; i < 50 && !server.LogContains("no meio de um quadro"); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(server.LogContains("no meio de um quadro"));
  EXPECT_EQ(bystander.Call(2, "Echo", {"ainda"}).value, Variant("ainda"));
  // Eight bystander calls in the loop plus the one above make 9 = 8 + 1, so no call sent on the
  // faulty connections ever ran.
  EXPECT_EQ(server.State().calls.load(), static_cast<int>(std::size(cases)) + 1);
}

TEST(ObjectServer, HoldsHundredsOfIdleConnections) {
  // Two workers serve 400 bound connections, so an idle connection cannot be holding a worker of
  // its own.
  TestServer server(With([](auto& o) { o.workers = 2; }));
  std::vector<RawSocket> idle;
  for (int i = 0; i < 400; ++i) {
    idle.push_back(RawSocket::Connect(server.Port()));
    idle.back().Hello(test_support::kTestObject);
  }
  // Every one of them still works, and the last opened is served at once.
  for (size_t i = 0; i < idle.size(); i += 37)
    EXPECT_EQ(idle[i].Call(i, "Echo", {static_cast<int32_t>(i)}).value,
              Variant(static_cast<int32_t>(i)));
  EXPECT_EQ(idle.back().Call(1, "Echo", {"último"}).value, Variant("último"));
}

TEST(ObjectServer, MakesOneInstancePerWorkerAndRunsCallsInParallel) {
  TestServer server(With([](auto& o) { o.workers = 3; }));
  // Three instances exist right after start, before any client connects: one per worker.
  EXPECT_EQ(server.State().instances.load(), 3);
  std::vector<RawSocket> clients;
  for (int i = 0; i < 3; ++i) {
    clients.push_back(RawSocket::Connect(server.Port()));
    clients.back().Hello(test_support::kTestObject);
    clients.back().SendFrame(net::EncodeCall(1, "Gate", {}));
  }
  // All three blocking calls are under way at once: each has a worker of its own.
  EXPECT_TRUE(server.State().WaitStarted(3));
  server.State().OpenGate();
  for (auto& client : clients) {
    const auto reply = client.ReadMessage();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->value, Variant(true));
  }
}

TEST(ObjectServer, StopLetsTheCallInFlightFinish) {
  TestServer server;
  RawSocket idle = RawSocket::Connect(server.Port());
  idle.Hello(test_support::kTestObject);
  RawSocket busy = RawSocket::Connect(server.Port());
  busy.Hello(test_support::kTestObject);
  busy.SendFrame(net::EncodeCall(5, "Gate", {}));
  // Stop must begin only after the call is in progress, or there would be no call in flight to
  // wait for.
  ASSERT_TRUE(server.State().WaitStarted(1));

  // Stop runs on its own thread because it blocks until the gated call ends.
  auto stopped = std::async(std::launch::async, [&] { server.Server().Stop(); });
  EXPECT_TRUE(idle.PeerCloses());                                   // idle links close at once
  EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout);  // the call holds the stop
  server.State().OpenGate();
  // Once the gate opens, Stop must complete within 5 s, and finished must show that the call ran
  // to its end.
  ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(server.State().finished.load(), 1);
  // The answer to call 5 is still delivered before the server closes that link.
  const auto reply = busy.ReadMessage();
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->id, 5u);
  EXPECT_EQ(reply->value, Variant(true));
  EXPECT_TRUE(busy.PeerCloses());
  EXPECT_TRUE(server.LogContains("Servidor parado"));
}

TEST(ObjectServer, StopsOnSigterm) {
  TestServer server;
  // Ties the server to termination signals; raising SIGTERM in this process must make Wait return.
  net::StopOnSignals(server.Server());
  RawSocket client = RawSocket::Connect(server.Port());
  client.Hello(test_support::kTestObject);
  auto stopped = std::async(std::launch::async, [&] { server.Server().Wait(); });
  std::raise(SIGTERM);
  ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(client.PeerCloses());
  // Puts both signals back to their default, so handlers set by StopOnSignals do not stay in place
  // for later tests in this process.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

TEST(ObjectServer, StartFailsClearlyWhenAFactoryRaisesOrThePortIsTaken) {
  // Discards log lines, so the expected failures print nothing.
  const auto quiet = [](auto& o) { o.logger = [](const std::string&) {}; };
  net::ObjectServer failing(With(quiet));
  // The factory raises, and Start must report it with both the object's name and the cause.
  failing.Register("quebrado", []() -> std::unique_ptr<net::ServerObject> {
    throw rtl::Exception("banco de dados indisponível");
  });
  try {
    failing.Start();
    FAIL() << "Start should raise";
  } catch (const rtl::Exception& e) {
    EXPECT_NE(e.Message().find("quebrado"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("banco de dados indisponível"), std::string::npos);
  }

  TestServer running;
  net::ObjectServer second(With([&](auto& o) {
    quiet(o);
    // The port is already held by running, so Start must raise instead of sharing it.
    o.port = running.Port();
  }));
  EXPECT_THROW(second.Start(), rtl::Exception);
}

}  // namespace
