// Named users at the object server: the version 2 hello, what a method learns of its caller,
// the refusals of a failed login, and the throttles per address and per user name.

#include <gtest/gtest.h>

#include "../../../platform/net/src/login_throttle.h"
#include "net/connection.h"
#include "net/errors.h"
#include "support/fake_users.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using test_support::FakeUsers;
using test_support::TestServer;

struct LoginServer {
  static constexpr auto kDelay = 20ms;  // before a failed login is answered
  std::shared_ptr<FakeUsers> users = std::make_shared<FakeUsers>();
  TestServer server{[this] {
    net::ObjectServerOptions options;
    options.authenticator = users;
    options.badTokenDelay = kDelay;
    return options;
  }()};
};

std::unique_ptr<net::TNetConnection> Client(uint16_t port, std::optional<net::Credentials> login) {
  auto c = std::make_unique<net::TNetConnection>();
  c->SetServerName(test_support::kTestObject);
  c->SetPort(port);
  c->SetLogin(std::move(login));
  c->SetConnectTimeout(5s);
  c->SetCallTimeout(5s);
  return c;
}

// The refusal code of a failed opening, with its message; empty when it opened.
std::pair<std::string, std::string> OpenFailure(net::TNetConnection& c) {
  try {
    c.Open();
  } catch (const net::ERefused& e) {
    return {e.Code(), e.Message()};
  }
  return {};
}

TEST(Login, WithoutUsersBothHellosAreWelcomedForNoOneInParticular) {
  LoginServer s;
  auto plain = Client(s.server.Port(), std::nullopt);
  plain->Open();
  EXPECT_FALSE(plain->LoggedIn());
  EXPECT_EQ(plain->AppServer().Call("Caller").AsString(), "-||127.0.0.1");
  auto named = Client(s.server.Port(), net::Credentials{"ana", "x"});
  named->Open();
  ASSERT_TRUE(named->LoggedIn());
  EXPECT_EQ(named->LoggedIn()->user, "-");
  EXPECT_EQ(named->AppServer().Call("Caller").AsString(), "-||127.0.0.1");
}

TEST(Login, WithUsersEveryHelloMustLogInAndAFailureSaysWhy) {
  LoginServer s;
  s.users->Add("ana", "senha-da-ana", "leitura");
  struct Case {
    const char* what;
    std::optional<net::Credentials> login;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"sem login", std::nullopt, "login-required", "exige usuário e senha"},
      {"senha errada", net::Credentials{"ana", "errada"}, "bad-login", "Senha incorreta"},
      {"usuário desconhecido", net::Credentials{"ivo", "x"}, "bad-login", "Usuário desconhecido"},
  };
  for (const Case& c : cases) {
    auto client = Client(s.server.Port(), c.login);
    const auto [code, message] = OpenFailure(*client);
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
  }
  auto ana = Client(s.server.Port(), net::Credentials{"ana", "senha-da-ana"});
  ana->Open();
  ASSERT_TRUE(ana->LoggedIn());
  EXPECT_EQ(ana->LoggedIn()->user, "ana");
  EXPECT_EQ(ana->LoggedIn()->role, "leitura");
  EXPECT_EQ(ana->AppServer().Call("Caller").AsString(), "ana|leitura|127.0.0.1");
}

// A hello to no object checks the login alone: once the login passes, the answer is "no such
// object" (there is nothing to bind), and the log says the login was checked, not refused.
TEST(Login, AHelloToNoObjectChecksTheLoginAlone) {
  LoginServer s;
  s.users->Add("ana", "senha-da-ana", "escrita");
  auto check = Client(s.server.Port(), net::Credentials{"ana", "senha-da-ana"});
  check->SetServerName("");
  EXPECT_EQ(OpenFailure(*check).first, net::kNoSuchObject);
  EXPECT_TRUE(s.server.LogContains("login verificado, usuário ana"));
  EXPECT_FALSE(s.server.LogContains("recusada"));
  check->SetLogin(net::Credentials{"ana", "errada"});
  EXPECT_EQ(OpenFailure(*check).first, "bad-login");
}

// Users kept where the server cannot read them now (a database that went away).
class UnreachableUsers : public net::Authenticator {
 public:
  bool Required() override { throw std::runtime_error("banco em /srv/segredo.db inacessível"); }
  net::LoginOutcome Check(const std::string&, const std::string&) override { return {}; }
};

// The client is told to try again; the cause, which may name the server's database, goes to the
// log only.
TEST(Login, UsersTheServerCannotReadRefuseTheHelloWithoutSayingWhereTheyAre) {
  net::ObjectServerOptions options;
  options.authenticator = std::make_shared<UnreachableUsers>();
  TestServer server(options);
  auto client = Client(server.Port(), net::Credentials{"ana", "senha-da-ana"});
  const auto [code, message] = OpenFailure(*client);
  EXPECT_EQ(code, net::kInternal);
  EXPECT_NE(message.find("tente novamente em instantes"), std::string::npos) << message;
  EXPECT_EQ(message.find("/srv/segredo.db"), std::string::npos) << message;
  EXPECT_TRUE(server.LogContains("/srv/segredo.db"));
}

// What one hello sent from a loopback address brings back: the refusal's code ("" for a welcome)
// and message, and how long it took.
struct Reply {
  std::string code;
  std::string message;
  std::chrono::steady_clock::duration took;
};

Reply LogInFrom(uint16_t port, const char* from, const char* user, const char* password) {
  test_support::RawSocket socket = test_support::RawSocket::Connect(port, from);
  const auto start = std::chrono::steady_clock::now();
  socket.SendFrame(net::EncodeHello({net::kLoginProtocolVersion, test_support::kTestObject,
                                     std::nullopt, net::Credentials{user, password}}));
  const auto reply = socket.ReadMessage();
  const auto took = std::chrono::steady_clock::now() - start;
  if (!reply) return {"no reply", "", took};
  if (reply->kind == net::ServerMessage::Kind::Welcome) return {"", "", took};
  return {reply->code, reply->message, took};
}

// Clients on several machines (loopback addresses) log in one after another. Every failed login
// is answered late; five from one address refuse that address whatever it sends; five for one
// name, from wherever, lock that name. Nothing else is refused.
TEST(Login, FailuresAreAnsweredLateAndLimitedPerAddressAndPerUserName) {
  LoginServer s;
  s.users->Add("ana", "senha-da-ana", "escrita");
  s.users->Add("bia", "senha-da-bia", "leitura");
  s.users->Add("caio", "senha-do-caio", "leitura");
  const char *a = "127.0.0.2", *b = "127.0.0.3", *c = "127.0.0.4", *d = "127.0.0.5",
             *e = "127.0.0.6";
  const struct {
    const char* from;
    const char* user;
    const char* password;
    const char* code;
    const char* message;
  } steps[] = {
      {a, "ana", "errada", "bad-login", "Senha incorreta para o usuário ana"},
      {a, "ana", "errada", "bad-login", "Senha incorreta"},
      {a, "ana", "errada", "bad-login", "Senha incorreta"},
      {a, "ana", "errada", "bad-login", "Senha incorreta"},
      {a, "bia", "senha-da-bia", "", ""},
      {a, "ivo", "x", "bad-login", "Usuário desconhecido: ivo"},
      // Five failures from a: it is refused, the right password of another user included.
      {a, "bia", "senha-da-bia", "throttled", "a partir deste endereço"},
      {b, "bia", "senha-da-bia", "", ""},
      // Four failures lock no name.
      {b, "ana", "senha-da-ana", "", ""},
      // Five failures for caio from two addresses, neither of them limited by its own.
      {c, "caio", "errada", "bad-login", "Senha incorreta"},
      {c, "caio", "errada", "bad-login", "Senha incorreta"},
      {d, "caio", "errada", "bad-login", "Senha incorreta"},
      {d, "caio", "errada", "bad-login", "Senha incorreta"},
      {d, "caio", "errada", "bad-login", "Senha incorreta"},
      {e, "caio", "senha-do-caio", "throttled", "O usuário caio está bloqueado"},
      {d, "bia", "senha-da-bia", "", ""},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const auto& step = steps[i];
    const Reply reply = LogInFrom(s.server.Port(), step.from, step.user, step.password);
    EXPECT_EQ(reply.code, step.code) << "step " << i << ": " << reply.message;
    EXPECT_NE(reply.message.find(step.message), std::string::npos)
        << "step " << i << ": " << reply.message;
    if (reply.code == std::string(net::kBadLogin)) {
      EXPECT_GE(reply.took, LoginServer::kDelay) << "step " << i;
    }
  }
}

TEST(LoginThrottle, LocksANameAfterItsFailuresAndForgetsThemAfterTheWindow) {
  using net::detail::LoginThrottle;
  const auto t0 = LoginThrottle::Clock::time_point{} + 1h;
  LoginThrottle throttle;
  for (int i = 0; i < LoginThrottle::kLockAfter - 1; ++i) throttle.Failed("ana", t0);
  EXPECT_EQ(throttle.LockedFor("ana", t0), LoginThrottle::Clock::duration::zero());
  // Failures spread past the window do not add up.
  throttle.Failed("ana", t0 + LoginThrottle::kWindow);
  EXPECT_EQ(throttle.LockedFor("ana", t0 + LoginThrottle::kWindow),
            LoginThrottle::Clock::duration::zero());
  const auto t1 = t0 + 2 * LoginThrottle::kWindow;
  for (int i = 0; i < LoginThrottle::kLockAfter; ++i) throttle.Failed("ana", t1);
  EXPECT_EQ(throttle.LockedFor("ana", t1), LoginThrottle::kLockTime);
  EXPECT_EQ(throttle.LockedFor("bia", t1), LoginThrottle::Clock::duration::zero());
  EXPECT_EQ(throttle.LockedFor("ana", t1 + LoginThrottle::kLockTime),
            LoginThrottle::Clock::duration::zero());
}

}  // namespace
