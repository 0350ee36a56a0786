// security_bench: what encryption, logins and the history cost, each beside its baseline
// measured in the same run, on the real server (in this process, over loopback):
//   (a) one call over an established connection: TLS vs plain, p50, for GetSeq (the smallest
//       answer) and GetRentab of 100 ranges (the list the screen reads)
//   (b) 64 connections calling GetSeq flat out: TLS vs plain, calls per second
//   (c) a new connection: TLS with a login (the password's real cost) vs plain without, p50
//   (d) one insert committed with its history row vs without it, through the SQLite store
// The single-connection figures (a) and (c) run with every thread on one processor (see
// one_processor.h), so that they compare the work of each side rather than where it ran.
// Usage: security_bench [--quick]
#include <unistd.h>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "appserver/app.h"
#include "latency.h"
#include "net/connection.h"
#include "one_processor.h"
#include "ped06900/password_hash.h"
#include "ped06900/rdm_rentab.h"
#include "ped06900/sqlite_range_store.h"
#include "ped06900/sqlite_user_store.h"
#include "saturate.h"
#include "support/test_pki.h"

namespace {

using bench_server::Clock;
using bench_server::MicrosSince;
using bench_server::Samples;

struct Server {
  std::unique_ptr<net::ObjectServer> server;
  bool tls = false;
};

Server Start(const std::string& database, const test_support::CertificateFiles* tls) {
  appserver::ServerOptions options;
  options.port = 0;
  options.databasePath = database;
  options.defaultDatabase = false;
  options.workers = 2;
  if (tls) {
    options.tlsCert = tls->cert;
    options.tlsKey = tls->key;
  }
  Server s{appserver::MakeServer(options, [](const std::string&) {}), tls != nullptr};
  s.server->Start();
  return s;
}

std::unique_ptr<net::TNetConnection> Client(const Server& s, const std::string& ca,
                                            std::optional<net::Credentials> login) {
  auto c = std::make_unique<net::TNetConnection>();
  c->SetServerName(ped06900::kServerObjectName);
  c->SetHost("localhost");
  c->SetPort(s.server->Port());
  if (s.tls) c->SetTls({true, ca});
  c->SetLogin(std::move(login));
  return c;
}

// As many ranges as a site keeps, for the list the screen reads.
constexpr int kListedRanges = 100;

void FillRanges(const std::string& database, int count) {
  ped06900::SqliteRangeStore store(database);
  auto writer = store.BeginWrite();
  for (int i = 0; i < count; ++i) {
    char key[11];
    std::snprintf(key, sizeof key, "%010d", i + 1);
    writer->Insert({key, 10.0 * i, 10.0 * i + 9.99, 0x00FF00, i % 3 == 0 ? "S" : "N"});
  }
  writer->Commit();
}

void Ratio(const char* what, double value, double baseline, const char* unit) {
  std::printf("  %s: %.1f %s vs %.1f %s sem TLS/histórico -> %.2fx\n", what, value, unit, baseline,
              unit, value / baseline);
}

int Main(bool quick) {
  std::printf("security_bench\n");
  test_support::TestPki pki;
  const auto cert = pki.Issue("servidor", {"DNS:localhost"});
  QTemporaryDir dir;
  const std::string plainDb = dir.filePath("plain.db").toStdString();
  const std::string tlsDb = dir.filePath("tls.db").toStdString();
  {
    ped06900::SqliteUserStore users(tlsDb);
    users.Add({"ana", ped06900::kWriteRole, ped06900::HashPassword("senha-da-ana")});
  }
  for (const std::string& database : {plainDb, tlsDb}) FillRanges(database, kListedRanges);
  const net::Credentials ana{"ana", "senha-da-ana"};
  Server plain = Start(plainDb, nullptr);
  Server tls = Start(tlsDb, &cert);

  // (a) established connections, one call to each in turn: the smallest call, and the list
  // the screen reads when it opens.
  {
    const bench_server::OneProcessor pinned({::getpid()});
    auto p = Client(plain, "", std::nullopt);
    auto t = Client(tls, pki.CaFile(), ana);
    p->Open();
    t->Open();
    for (const char* method : {ped06900::kGetSeq, ped06900::kGetRentab}) {
      Samples sp, st;
      const int rounds = quick ? 2000 : 20000;
      for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        p->AppServer().Call(method);
        sp.Add(MicrosSince(start));
        start = Clock::now();
        t->AppServer().Call(method);
        st.Add(MicrosSince(start));
      }
      std::printf("(a) %s numa conexão aberta, p50 (meta <= 1.3x)\n", method);
      Ratio("TLS", st.Percentile(0.5), sp.Percentile(0.5), "us");
    }
  }
  // (b) 64 connections flat out.
  {
    const double seconds = quick ? 2 : 5;
    using Conn = net::TNetConnection;
    auto call = [](Conn& c, std::mt19937_64&) { c.AppServer().Call("GetSeq"); };
    std::printf("(b) 64 conexões chamando GetSeq (meta >= 0.7x)\n");
    const double p = bench_server::Saturate<Conn>(
        "sem TLS", 64, seconds,
        [&](int) {
          auto c = Client(plain, "", std::nullopt);
          c->Open();
          return c;
        },
        call);
    const double t = bench_server::Saturate<Conn>(
        "TLS", 64, seconds,
        [&](int) {
          auto c = Client(tls, pki.CaFile(), ana);
          c->Open();
          return c;
        },
        call);
    Ratio("TLS", t, p, "chamadas/s");
  }
  // (c) new connections.
  {
    const bench_server::OneProcessor pinned({::getpid()});
    Samples sp, st;
    const int rounds = quick ? 50 : 300;
    for (int i = 0; i < rounds; ++i) {
      auto start = Clock::now();
      Client(plain, "", std::nullopt)->Open();
      sp.Add(MicrosSince(start));
      start = Clock::now();
      Client(tls, pki.CaFile(), ana)->Open();
      st.Add(MicrosSince(start));
    }
    std::printf("(c) nova conexão, p50 (TLS com login de %d iterações PBKDF2)\n",
                ped06900::kPasswordIterations);
    Ratio("TLS + login", st.Percentile(0.5) / 1000, sp.Percentile(0.5) / 1000, "ms");
  }
  plain.server->Stop();
  tls.server->Stop();
  // (d) the history row's cost on a write, same durability.
  {
    ped06900::SqliteRangeStore store(dir.filePath("history.db").toStdString());
    Samples with, without;
    const int rounds = quick ? 200 : 2000;
    for (int i = 0; i < rounds; ++i) {
      for (const bool history : {false, true}) {
        char key[11];
        std::snprintf(key, sizeof key, "%010d", 2 * i + (history ? 1 : 0));
        const ped06900::RangeRecord range{key, 10.0 * (2 * i + history),
                                          10.0 * (2 * i + history) + 5, 255, "N"};
        const auto start = Clock::now();
        auto writer = store.BeginWrite();
        writer->Insert(range);
        if (history)
          writer->Record({ped06900::HistoryNow(), "ana", "127.0.0.1", ped06900::kHistoryInsert, key,
                          std::nullopt, range});
        writer->Commit();
        (history ? with : without).Add(MicrosSince(start));
      }
    }
    std::printf("(d) inclusão gravada (WAL, synchronous FULL), p50 (meta <= 1.1x)\n");
    Ratio("com histórico", with.Percentile(0.5), without.Percentile(0.5), "us");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return Main(argc > 1 && std::strcmp(argv[1], "--quick") == 0);
}
