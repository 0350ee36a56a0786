#pragma once
// Many connections calling flat out for a while, each on a thread of its own: calls per second
// and the 99th percentile of their latencies, printed on one line.

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "latency.h"

namespace bench_server {

// connections clients made by make(i), each calling call(client, random) for the given time.
// Returns the calls per second.
template <typename Client, typename MakeClient, typename CallOnce>
double Saturate(const char* label, int connections, double seconds, MakeClient make,
                CallOnce call) {
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < connections; ++i) clients.push_back(make(i));
  std::vector<Samples> samples(connections);
  std::atomic<bool> go{false}, stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < connections; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937_64 random(t);
      while (!go) std::this_thread::yield();
      while (!stop) {
        const auto start = Clock::now();
        call(*clients[t], random);
        samples[t].Add(MicrosSince(start));
      }
    });
  }
  const auto start = Clock::now();
  go = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : threads) thread.join();
  const double elapsed = MicrosSince(start) / 1e6;
  Samples all;
  for (auto& s : samples) all.Merge(s);
  std::printf("    %s: %.0f chamadas/s, p99 %.2f ms\n", label, all.Count() / elapsed,
              all.Percentile(0.99) / 1000);
  return all.Count() / elapsed;
}

}  // namespace bench_server
