// Every way the server answers "which ranges hold this value" gives the same answer: the SQLite
// store alone (its start index), the shared in-memory index of a server, and, inside a write
// transaction, each of them with the transaction's own changes. The same random changes, some
// committed, some rolled back, some refused, drive both stores and a plain model.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ped06900/indexed_range_store.h"
#include "range_fixture.h"

namespace ped06900 {
namespace {

using test_support::TempDatabase;
using Model = std::map<std::string, std::pair<double, double>>;

std::vector<std::string> Holding(const Model& model, double value) {
  std::vector<std::string> keys;  // the map walks keys in order
  for (const auto& [key, bounds] : model) {
    if (bounds.first <= value && value <= bounds.second) keys.push_back(key);
  }
  return keys;
}

class LookupPaths {
 public:
  explicit LookupPaths(unsigned seed) : random_(seed) {}

  // Bounds on a coarse grid, so that ranges touch, share bounds and enclose one another.
  double Value() { return std::uniform_int_distribution<int>(-4, 40)(random_) * 0.5; }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Key() {
    char key[16];
    std::snprintf(key, sizeof key, "%010d", Below(24) + 1);
    return key;
  }
  RangeRecord Range(const std::string& key) {
    const double start = Value();
    return {key, start, start + Below(12) * 0.5, 255, "N"};
  }

 private:
  std::mt19937 random_;
};

TEST(RangeLookupPathsTest, EveryPathAgreesThroughRandomChanges) {
  const unsigned seed = 20261213;
  SCOPED_TRACE("seed " + std::to_string(seed));
  LookupPaths paths(seed);
  TempDatabase aloneFile, indexedFile;
  auto alone = aloneFile.Open();
  auto shared = std::make_shared<SharedRanges>(*indexedFile.Open());
  IndexedRangeStore indexed(indexedFile.Open(), shared);
  IndexedRangeStore otherWorker(indexedFile.Open(), shared);
  Model committed;

  const auto expectSame = [&](const char* where, RangeWriter* a, RangeWriter* b,
                              const Model& model) {
    for (int probe = 0; probe < 6; ++probe) {
      const double value = paths.Value();
      const std::vector<std::string> want = Holding(model, value);
      SCOPED_TRACE(std::string(where) + ", valor " + std::to_string(value));
      if (a) {
        EXPECT_EQ(a->KeysContaining(value), want);
        EXPECT_EQ(b->KeysContaining(value), want);
      } else {
        EXPECT_EQ(alone->KeysContaining(value), want);
        EXPECT_EQ(indexed.KeysContaining(value), want);
        EXPECT_EQ(otherWorker.KeysContaining(value), want);
      }
    }
  };

  for (int round = 0; round < 150 && !::testing::Test::HasFailure(); ++round) {
    Model model = committed;
    auto a = alone->BeginWrite();
    auto b = indexed.BeginWrite();
    for (int change = 1 + paths.Below(6); change > 0; --change) {
      const std::string key = paths.Key();
      const bool stored = model.contains(key);
      const RangeRecord range = paths.Range(key);
      switch (paths.Below(4)) {
        case 0:  // an insert, refused by both stores when the key is there
        case 1:
          if (stored) {
            EXPECT_THROW(a->Insert(range), StorageError);
            EXPECT_THROW(b->Insert(range), StorageError);
          } else {
            a->Insert(range);
            b->Insert(range);
            model[key] = {range.start, range.end};
          }
          break;
        case 2:  // a move, refused when the key is missing
          if (stored) {
            a->Update(range);
            b->Update(range);
            model[key] = {range.start, range.end};
          } else {
            EXPECT_THROW(a->Update(range), StorageError);
            EXPECT_THROW(b->Update(range), StorageError);
          }
          break;
        default:
          if (stored) {
            a->Remove(key);
            b->Remove(key);
            model.erase(key);
          } else {
            EXPECT_THROW(a->Remove(key), StorageError);
            EXPECT_THROW(b->Remove(key), StorageError);
          }
      }
      expectSame("na transação", a.get(), b.get(), model);
    }
    if (paths.Below(5) > 0) {
      a->Commit();
      b->Commit();
      committed = model;
    }  // else both roll back as the writers go
    a.reset();
    b.reset();
    expectSame("confirmado", nullptr, nullptr, committed);
  }

  // An index loaded afresh from the file equals the one kept in step.
  auto reloaded = std::make_shared<SharedRanges>(*indexedFile.Open());
  EXPECT_EQ(reloaded->index.Size(), shared->index.Size());
  EXPECT_EQ(shared->index.Size(), committed.size());
}

}  // namespace
}  // namespace ped06900
