// postgres_bench: the application servers on PostgreSQL, each figure beside its baseline.
//   (a) GetIntervalo, 1,000 ranges, one connection vs a bare libpq prepared SELECT of the same
//       rows plus a raw TCP exchange of the same sizes, one after the other in turn
//   (b) GetIntervalo with 1,000,000 ranges vs with 1,000, one call to each in turn
//   (c) SetRentab of one insert vs a bare libpq BEGIN, INSERT, COMMIT into a table of the same
//       columns and indexes, same durability (fsync and synchronous commit on)
//   (d) 64 connections calling GetIntervalo (one call in ten a SetRentab insert): two servers
//       on the database, 32 connections each, vs one server with all 64
//   (e) the writers' turn across servers, bare libpq, the statements of one SetRentab insert:
//       an advisory transaction lock vs SERIALIZABLE with retry, 1, 2 and 8 writers at once
//   (f) failover: from a server's SIGKILL to the client's next successful call, on the other
//       server, vs a call on a link newly opened to that server
// The PostgreSQL server is a private one under /tmp, started and removed by the program.
// Usage: postgres_bench [--quick]   (--quick: fewer rounds and 100,000 in place of 1,000,000)

#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app_server_child.h"
#include "bare_postgres.h"
#include "db/packet.h"
#include "echo_peer.h"
#include "latency.h"
#include "net/messages.h"
#include "ped06900/postgres_range_store.h"
#include "ped06900/rentab_contract.h"
#include "saturate.h"

namespace bench_postgres {
namespace {

using bench_server::AppServer;
using bench_server::Clock;
using bench_server::EchoClient;
using bench_server::EchoPeer;
using bench_server::MicrosSince;
using bench_server::Samples;

std::string KeyOf(long n) {
  char key[16];
  std::snprintf(key, sizeof key, "%010ld", n);
  return key;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// A database with the server's schema and n ranges [10i, 10i + 5], i from 1.
std::string Filled(DurablePostgres& postgres, const std::string& name, long n) {
  const auto start = Clock::now();
  const std::string url = postgres.Database(name);
  ped06900::PostgresRangeStore schema(url);
  BareConnection bare(url);
  bare.Exec(
      "INSERT INTO rentabilidade SELECT lpad(i::text, 10, '0'), i * 10.0, i * 10.0 + 5,"
      " 255, 'N' FROM generate_series(1, " +
      std::to_string(n) + ") i; ANALYZE rentabilidade");
  std::printf("    (banco de %ld faixas gerado em %.1f s)\n", n, MicrosSince(start) / 1e6);
  return url;
}

rtl::Variant Payload(const rtl::Variant& answer) {
  const auto& pair = answer.AsArray();
  if (pair.at(0).AsInt32() != 0) throw std::runtime_error(pair.at(1).AsString());
  return pair.at(1);
}

rtl::Variant InsertDelta(long key, double start) {
  db::DeltaPacket delta{ped06900::RangeFieldDefs(), {}};
  delta.changes.push_back({db::ChangeKind::Insert, {}, {KeyOf(key), start, start + 5, 255.0, "N"}});
  return db::EncodeDeltaVariant(delta);
}

const char* const kContaining =
    "SELECT nrseqrent FROM rentabilidade WHERE rentabilidade_faixa(vrpercinirent,"
    " vrpercfimrent, '[]') @> $1::double precision ORDER BY nrseqrent";

void Print(const char* title, Samples& figure, const char* baselineName, Samples& baseline) {
  const double f50 = figure.Percentile(0.5), b50 = baseline.Percentile(0.5);
  std::printf("%s\n    p50 %.0f us, p99 %.0f us | %s: p50 %.0f us, p99 %.0f us | razão p50 %.2fx\n",
              title, f50, figure.Percentile(0.99), baselineName, b50, baseline.Percentile(0.99),
              f50 / b50);
}

// (e): writers on connections of their own, each storing its own new ranges with the
// statements a SetRentab insert runs, until each has stored `each`.
void WritersTurn(const std::string& url, bool serializable, int writers, int each) {
  static long base = 5000000;  // each run stores ranges of its own
  base += 1000000;
  std::atomic<long> retries{0};
  std::vector<Samples> samples(writers);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int w = 0; w < writers; ++w) {
    threads.emplace_back([&, w] {
      BareConnection c(url);
      c.Prepare("find", "SELECT * FROM rentabilidade WHERE nrseqrent = $1", 1);
      c.Prepare("containing", kContaining, 1);
      c.Prepare("insert", "INSERT INTO rentabilidade VALUES ($1, $2, $3, 255, 'N')", 3);
      for (int i = 0; i < each; ++i) {
        // Neighbouring ranges of all writers interleave, as a real table's do.
        const long n = base + i * writers + w;
        const std::string key = KeyOf(n), low = Number(n * 10.0), high = Number(n * 10.0 + 5);
        const auto begun = Clock::now();
        while (true) {
          if (serializable) {
            c.Exec("BEGIN ISOLATION LEVEL SERIALIZABLE");
          } else {
            c.Exec("BEGIN; SELECT pg_advisory_xact_lock(1)");
          }
          const bool done = c.TryRun("find", {key}) && c.TryRun("containing", {low}) &&
                            c.TryRun("containing", {high}) &&
                            c.TryRun("insert", {key, low, high}) && c.TryExec("COMMIT");
          if (done) break;
          c.RollbackIfOpen();  // a failed COMMIT has ended the transaction already
          ++retries;
        }
        samples[w].Add(MicrosSince(begun));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const double seconds = MicrosSince(start) / 1e6;
  Samples all;
  for (auto& s : samples) all.Merge(s);
  std::printf(
      "    %-32s %d gravador(es): %6.0f gravações/s, p50 %5.0f us, p99 %6.0f us, %ld"
      " nova(s) tentativa(s)\n",
      serializable ? "SERIALIZABLE com nova tentativa," : "trava consultiva,", writers,
      all.Count() / seconds, all.Percentile(0.5), all.Percentile(0.99), retries.load());
}

int Main(bool quick) {
  EchoPeer peer;  // forked before any thread exists
  QTemporaryDir dir;
  const std::string log = dir.filePath("appserver.log").toStdString();
  DurablePostgres postgres;
  const long big = quick ? 100000 : 1000000;
  const int calls = quick ? 1000 : 5000;

  const std::string thousandUrl = Filled(postgres, "mil", 1000);
  AppServer thousand(thousandUrl, log);
  {
    auto connection = thousand.Connect();
    BareConnection bare(thousandUrl);
    bare.Prepare("containing", kContaining, 1);
    EchoClient echo(peer.Port());
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> value(0, 1000 * 10.0);
    Samples server, baseline;
    for (int i = 0; i < calls / 10; ++i)
      connection->AppServer().Call(ped06900::kGetIntervalo, {value(random)});
    for (int i = 0; i < calls; ++i) {
      const double v = value(random);
      auto start = Clock::now();
      const rtl::Variant answer = connection->AppServer().Call(ped06900::kGetIntervalo, {v});
      server.Add(MicrosSince(start));
      const size_t request = 4 + net::EncodeCall(1, ped06900::kGetIntervalo, {v}).size();
      const size_t reply = 4 + net::EncodeAnswer(1, answer).size();
      start = Clock::now();
      bare.Run("containing", {Number(v)});
      echo.RoundTrip(request, reply);
      baseline.Add(MicrosSince(start));
    }
    Print("(a) GetIntervalo no PostgreSQL, 1.000 faixas, uma conexão:", server,
          "SELECT preparado puro na libpq + eco TCP", baseline);
  }

  {
    AppServer large(Filled(postgres, "grande", big), log);
    auto toLarge = large.Connect();
    auto toSmall = thousand.Connect();
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> inLarge(0, big * 10.0), inSmall(0, 1000 * 10.0);
    Samples l, s;
    for (int i = 0; i < calls / 10; ++i) {
      toLarge->AppServer().Call(ped06900::kGetIntervalo, {inLarge(random)});
      toSmall->AppServer().Call(ped06900::kGetIntervalo, {inSmall(random)});
    }
    for (int i = 0; i < calls; ++i) {
      const double lv = inLarge(random), sv = inSmall(random);
      auto start = Clock::now();
      toLarge->AppServer().Call(ped06900::kGetIntervalo, {lv});
      l.Add(MicrosSince(start));
      start = Clock::now();
      toSmall->AppServer().Call(ped06900::kGetIntervalo, {sv});
      s.Add(MicrosSince(start));
    }
    char title[96];
    std::snprintf(title, sizeof title, "(b) GetIntervalo no PostgreSQL com %ld faixas:", big);
    Print(title, l, "com 1.000", s);
  }

  {
    const std::string url = Filled(postgres, "gravacao", 0);
    AppServer server(url, log);
    auto connection = server.Connect();
    BareConnection bare(url);
    bare.Exec("CREATE TABLE pura (LIKE rentabilidade INCLUDING ALL)");
    bare.Prepare("insert", "INSERT INTO pura VALUES ($1, $2, $3, 255, 'N')", 3);
    Samples set, baseline;
    const int inserts = quick ? 100 : 500;
    // One of each in turn, so that a change in the machine's load hits both alike.
    for (int i = 1; i <= inserts; ++i) {
      const rtl::Variant delta = InsertDelta(i, i * 10.0);
      auto start = Clock::now();
      Payload(connection->AppServer().Call(ped06900::kSetRentab, {delta}));
      set.Add(MicrosSince(start));
      start = Clock::now();
      bare.Exec("BEGIN");
      bare.Run("insert", {KeyOf(i), Number(i * 10.0), Number(i * 10.0 + 5)});
      bare.Exec("COMMIT");
      baseline.Add(MicrosSince(start));
    }
    Print("(c) SetRentab de uma inclusão no PostgreSQL:", set, "BEGIN/INSERT/COMMIT puro na libpq",
          baseline);
  }

  {
    std::printf(
        "(d) 64 conexões sem pausa, GetIntervalo e uma em dez um SetRentab (1.000 faixas):\n");
    AppServer second(thousandUrl, log);
    const double seconds = quick ? 2.0 : 5.0;
    std::atomic<long> next{1000000};
    std::atomic<int> failed{0};
    // A failed save is counted, not raised: it would end the program from a client's thread.
    const auto call = [&](net::TNetConnection& c, std::mt19937_64& random) {
      if (random() % 10 == 0) {
        const long key = next++;
        const rtl::Variant answer =
            c.AppServer().Call(ped06900::kSetRentab, {InsertDelta(key, key * 10.0)});
        if (answer.AsArray().at(0).AsInt32() != 0) ++failed;
      } else {
        c.AppServer().Call(ped06900::kGetIntervalo,
                           {std::uniform_real_distribution<double>(0, 1e4)(random)});
      }
    };
    bench_server::Saturate<net::TNetConnection>(
        "um servidor, 64 conexões", 64, seconds, [&](int) { return thousand.Connect(); }, call);
    bench_server::Saturate<net::TNetConnection>(
        "dois servidores, 32 conexões cada", 64, seconds,
        [&](int i) { return i % 2 ? second.Connect() : thousand.Connect(); }, call);
    std::printf("    gravações recusadas nas duas medidas: %d\n", failed.load());
  }

  {
    std::printf(
        "(e) a vez dos gravadores entre servidores (libpq pura, os comandos de um"
        " SetRentab):\n");
    const std::string url = Filled(postgres, "serial", 1000);
    const int each = quick ? 50 : 200;
    for (const int writers : {1, 2, 8}) {
      WritersTurn(url, false, writers, each);
      WritersTurn(url, true, writers, each);
    }
  }

  {
    const int rounds = quick ? 5 : 20;
    AppServer survivor(thousandUrl, log);
    Samples failover, fresh;
    for (int round = 0; round < rounds; ++round) {
      AppServer dying(thousandUrl, log);
      net::TNetConnection connection;
      connection.SetServerName(ped06900::kServerObjectName);
      connection.SetServers({{"127.0.0.1", dying.Port()}, {"127.0.0.1", survivor.Port()}});
      connection.Open();
      Payload(connection.AppServer().Call(ped06900::kGetIntervalo, {15.0}));
      dying.Kill();
      auto start = Clock::now();
      Payload(connection.AppServer().Call(ped06900::kGetIntervalo, {15.0}));
      failover.Add(MicrosSince(start));
      if (connection.Port() != survivor.Port()) throw std::runtime_error("no failover");
      start = Clock::now();
      Payload(survivor.Connect()->AppServer().Call(ped06900::kGetIntervalo, {15.0}));
      fresh.Add(MicrosSince(start));
    }
    Print("(f) da morte de um servidor (SIGKILL) à chamada seguinte atendida pelo outro:", failover,
          "conexão nova + chamada no outro", fresh);
  }
  return 0;
}

}  // namespace
}  // namespace bench_postgres

int main(int argc, char** argv) {
  try {
    return bench_postgres::Main(argc > 1 && std::string(argv[1]) == "--quick");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "postgres_bench: %s\n", e.what());
    return 1;
  }
}
