// TLS between TNetConnection and the object server: handshake and calls, the checks of the
// server's certificate, and the two mismatches (plain against TLS, TLS against plain), each of
// which must fail at once with a message that says what is wrong.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "net/connection.h"
#include "net/errors.h"
#include "rtl/exceptions.h"
#include "support/test_pki.h"
#include "test_support.h"

namespace {

using namespace std::chrono_literals;
using test_support::TestServer;

class TlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = new test_support::TestPki();
    good_ = pki_->Issue("bom", {"DNS:localhost", "IP:127.0.0.1"});
  }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }

  static net::ObjectServerOptions TlsOptions(const test_support::CertificateFiles& files) {
    net::ObjectServerOptions options;
    options.tls = net::TlsServerConfig{files.cert, files.key};
    return options;
  }

  // A client of the test object on host:port, with TLS as given.
  static std::unique_ptr<net::TNetConnection> Client(const std::string& host, uint16_t port,
                                                     net::TlsClientConfig tls) {
    auto c = std::make_unique<net::TNetConnection>();
    c->SetServerName(test_support::kTestObject);
    c->SetHost(host);
    c->SetPort(port);
    c->SetTls(std::move(tls));
    c->SetConnectTimeout(5s);
    c->SetCallTimeout(5s);
    return c;
  }

  static inline test_support::TestPki* pki_ = nullptr;
  static inline test_support::CertificateFiles good_;
};

TEST_F(TlsTest, CallsGoThroughAnEncryptedLinkToANameOrAnAddressTheCertificateHolds) {
  TestServer server(TlsOptions(good_));
  for (const char* host : {"localhost", "127.0.0.1"}) {
    auto client = Client(host, server.Port(), {true, pki_->CaFile()});
    client->Open();
    EXPECT_TRUE(client->Encrypted()) << host;
    // A large value crosses many TLS records both ways.
    const std::string big(200 * 1024, 'x');
    EXPECT_EQ(client->AppServer().Call("Echo", {rtl::Variant(big)}).AsString(), big) << host;
    EXPECT_EQ(client->AppServer().Call("Add", {2, 3}).AsInt32(), 5) << host;
  }
  EXPECT_TRUE(server.LogContains("(TLS)"));
}

// A TLS peer that completes the handshake, reads the first record and resets the link: what a
// client meets when its server dies under it.
class ResettingTlsPeer {
 public:
  explicit ResettingTlsPeer(const test_support::CertificateFiles& files) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, files.cert.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, files.key.c_str(), SSL_FILETYPE_PEM);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ResettingTlsPeer() {
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }
  uint16_t Port() const { return port_; }

 private:
  void Serve() {
    const int fd = ::accept(listener_, nullptr, nullptr);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    char hello[256];
    if (SSL_accept(ssl) == 1) SSL_read(ssl, hello, sizeof hello);
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    SSL_free(ssl);
    ::close(fd);
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// After the reset the client closes its side, and its farewell (close_notify) goes to a dead
// link: that must fail quietly, not kill the program with SIGPIPE (a host program leaves
// SIGPIPE as it comes).
TEST_F(TlsTest, ALinkResetByTheServerFailsTheOpeningAndNotTheProcess) {
  ResettingTlsPeer peer(good_);
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  auto client = Client("localhost", peer.Port(), {true, pki_->CaFile()});
  EXPECT_THROW(client->Open(), net::ENetError);
  std::signal(SIGPIPE, previous);
}

TEST_F(TlsTest, ARefusedCertificateOrAMismatchFailsAtOnceSayingWhy) {
  test_support::TestPki otherCa("Outra CA");
  const auto expired = pki_->Issue("vencido", {"DNS:localhost", "IP:127.0.0.1"}, -30, -1);
  const auto otherName = pki_->Issue("outro", {"DNS:outro.exemplo"});
  struct Case {
    const char* what;
    std::optional<test_support::CertificateFiles> serverTls;  // none: a plain server
    bool clientTls;
    std::string caFile;
    const char* expected;
  };
  const Case cases[] = {
      {"CA desconhecida", good_, true, otherCa.CaFile(), "autoridade confiável"},
      {"nome errado", otherName, true, pki_->CaFile(), "não vale para o nome \"127.0.0.1\""},
      {"certificado vencido", expired, true, pki_->CaFile(), "expirou"},
      {"cliente sem TLS", good_, false, "", "exige conexão criptografada (TLS)"},
      {"servidor sem TLS", std::nullopt, true, pki_->CaFile(), "o servidor não usa TLS"},
  };
  for (const Case& c : cases) {
    TestServer server(c.serverTls ? TlsOptions(*c.serverTls) : net::ObjectServerOptions{});
    auto client = Client("127.0.0.1", server.Port(), {c.clientTls, c.caFile});
    const auto start = std::chrono::steady_clock::now();
    try {
      client->Open();
      ADD_FAILURE() << c.what << ": connected";
    } catch (const net::ENetError& e) {
      EXPECT_NE(e.Message().find(c.expected), std::string::npos) << c.what << ": " << e.Message();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c.what;
    EXPECT_FALSE(client->Connected()) << c.what;
  }
}

TEST_F(TlsTest, TheServerRefusesAKeyFileOthersCanReadOrAKeyOfAnotherCertificate) {
  const auto other = pki_->Issue("chave", {"DNS:localhost"});
  ASSERT_EQ(::chmod(other.key.c_str(), 0640), 0);
  try {
    TestServer server(TlsOptions(other));
    ADD_FAILURE() << "started with a key file the group can read";
  } catch (const rtl::Exception& e) {
    EXPECT_NE(e.Message().find("chmod 600"), std::string::npos) << e.Message();
  }
  ASSERT_EQ(::chmod(other.key.c_str(), 0600), 0);
  try {
    TestServer server(TlsOptions({good_.cert, other.key}));
    ADD_FAILURE() << "started with a key of another certificate";
  } catch (const rtl::Exception& e) {
    EXPECT_NE(e.Message().find("não corresponde"), std::string::npos) << e.Message();
  }
}

}  // namespace
