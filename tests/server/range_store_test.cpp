// The storage interface's contract, run against every store.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <thread>

#include "store_fixture.h"

namespace ped06900 {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace test_support;

// Parameterised over StoreKind, so every test below runs once for each store AllStores yields.
class RangeStoreTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  // Built in the member initializer, where GetParam already works; each Open on it gives another
  // handle on the same stored data.
  std::unique_ptr<TestDatabase> db_ = MakeTestDatabase(GetParam());
};

TEST_P(RangeStoreTest, DoublesComeBackBitExact) {
  // Each value would show a lossy path: 1e-310 is subnormal, 1e300 is near the top of the range,
  // 0.1 and 1/3 have no exact binary form, and the nextafter value differs from 10.0 only in its
  // last bit.
  const double awkward[] = {0.1,   10.005, 1.0 / 3.0,  1e-310,
                            1e300, -2.5,   16777215.0, std::nextafter(10.0, 11.0)};
  std::vector<RangeRecord> ranges;
  for (size_t i = 0; i < std::size(awkward); ++i) {
    // Keys are "00000000" plus 10+i, so the eight values get "0000000010" to "0000000017", all ten
    // characters; the end is the next double above the start, and the colour repeats the start.
    ranges.push_back(Range("00000000" + std::to_string(10 + i), awkward[i],
                           std::nextafter(awkward[i], INFINITY), awkward[i]));
  }
  // Written through one Open and read back through a second.
  Store(*db_->Open(), ranges);
  for (const RangeRecord& back : db_->Open()->All()) {
    // Recovers the case index from the key, e.g. "0000000013" gives 13 - 10 = 3.
    const size_t i = std::stoul(back.key) - 10;
    // Bit patterns are compared, not values, so a changed last bit or a subnormal flushed to zero
    // fails; the streamed index names the entry.
    EXPECT_EQ(std::bit_cast<uint64_t>(back.start), std::bit_cast<uint64_t>(awkward[i])) << i;
    EXPECT_EQ(std::bit_cast<uint64_t>(back.end),
              std::bit_cast<uint64_t>(std::nextafter(awkward[i], INFINITY)))
        << i;
    EXPECT_EQ(std::bit_cast<uint64_t>(back.colour), std::bit_cast<uint64_t>(awkward[i])) << i;
  }
}

TEST_P(RangeStoreTest, ListsByStartThenKeyAndKnowsTheHighestKey) {
  auto store = db_->Open();
  // An empty store answers no rows and no highest key.
  EXPECT_THAT(store->All(), IsEmpty());
  EXPECT_EQ(store->HighestKey(), std::nullopt);
  Store(*store, {Range("0000000003", 5, 6), Range("0000000010", 1, 2), Range("0000000002", 5, 7)});
  std::vector<std::string> keys;
  for (const auto& r : store->All()) keys.push_back(r.key);
  // "0000000010" starts at 1 and comes first; the two starting at 5 tie and fall back to key
  // order.
  EXPECT_THAT(keys, ElementsAre("0000000010", "0000000002", "0000000003"));
  // HighestKey follows the key strings, not insertion or start order.
  EXPECT_EQ(store->HighestKey(), "0000000010");
}

// Values at a range's very bounds are found, values one double outside it are not.
TEST_P(RangeStoreTest, ContainmentIsExactOnTheStoredDoubles) {
  auto store = db_->Open();
  // A store that narrowed these to float would move both bounds, and the one-double-outside cases
  // below would then fail.
  const double lo = 0.1, hi = 10.3;  // neither is a float
  Store(*store, {Range("0000000001", lo, hi), Range("0000000002", 0, 100),
                 Range("0000000003", 1e300, 1.5e300), Range("0000000004", -1e300, -1e299)});
  // Expected keys are listed in key order; 100.00000000000001 rounds to the double just above 100,
  // and NaN must match no range.
  const struct {
    double value;
    std::vector<std::string> keys;
  } cases[] = {
      {lo, {"0000000001", "0000000002"}},
      {hi, {"0000000001", "0000000002"}},
      {std::nextafter(lo, 0.0), {"0000000002"}},
      {std::nextafter(hi, 100.0), {"0000000002"}},
      {5, {"0000000001", "0000000002"}},
      {100, {"0000000002"}},
      {100.00000000000001, {}},
      {-1, {}},
      {1.2e300, {"0000000003"}},
      {-1e300, {"0000000004"}},
      {std::numeric_limits<double>::quiet_NaN(), {}},
  };
  // The streamed value names the failing case.
  for (const auto& c : cases) EXPECT_EQ(store->KeysContaining(c.value), c.keys) << c.value;
}

TEST_P(RangeStoreTest, UpdateAndRemoveChangeWhatLookupsFind) {
  auto store = db_->Open();
  Store(*store, {Range("0000000001", 0, 10), Range("0000000002", 20, 30)});
  {
    auto writer = store->BeginWrite();
    // Update replaces the whole record by key: the range moves from 0–10 to 40–50 and colour and
    // flag change too.
    writer->Update(Range("0000000001", 40, 50, 7, "N"));
    writer->Remove("0000000002");
    EXPECT_THAT(writer->KeysContaining(45), ElementsAre("0000000001"));  // sees its own writes
    writer->Commit();
  }
  // After the commit, the old span and the removed range both find nothing.
  EXPECT_THAT(store->KeysContaining(5), IsEmpty());
  EXPECT_THAT(store->KeysContaining(25), IsEmpty());
  EXPECT_THAT(store->KeysContaining(45), ElementsAre("0000000001"));
  // Comparing whole records checks that colour and flag were kept as well.
  EXPECT_EQ(store->All(), std::vector{Range("0000000001", 40, 50, 7, "N")});
}

TEST_P(RangeStoreTest, AWriterFindsTheRangesStartingWithinTwoValuesBothIncluded) {
  auto store = db_->Open();
  Store(*store,
        {Range("0000000003", 0.1, 1), Range("0000000001", 5, 6), Range("0000000002", 10, 11)});
  auto writer = store->BeginWrite();
  // Both bounds are included, and keys come back in key order, not by start.
  EXPECT_THAT(writer->KeysStartingWithin(0.1, 5), ElementsAre("0000000001", "0000000003"));
  // One double above 0.1 drops "0000000003", while the upper bound 10 still takes "0000000002".
  EXPECT_THAT(writer->KeysStartingWithin(std::nextafter(0.1, 1.0), 10),
              ElementsAre("0000000001", "0000000002"));
  // 5.5 lies inside 5–6, yet no range starts between 5.5 and 9.9: only starts count.
  EXPECT_THAT(writer->KeysStartingWithin(5.5, 9.9), IsEmpty());
}

TEST_P(RangeStoreTest, AnUncommittedWriterLeavesNothing) {
  auto store = db_->Open();
  {
    auto writer = store->BeginWrite();
    // The writer goes out of scope without Commit, so its insert must be rolled back.
    writer->Insert(Range("0000000001", 0, 10));
  }
  EXPECT_THAT(store->All(), IsEmpty());
  EXPECT_THAT(store->KeysContaining(5), IsEmpty());
}

TEST_P(RangeStoreTest, WritesFailLoudlyOnMissingOrDuplicateKeys) {
  auto store = db_->Open();
  Store(*store, {Range("0000000001", 0, 10)});
  // Each in a writer of its own: a failed statement may end its transaction.
  EXPECT_THROW(store->BeginWrite()->Insert(Range("0000000001", 20, 30)), StorageError);
  EXPECT_THROW(store->BeginWrite()->Update(Range("0000000002", 20, 30)), StorageError);
  EXPECT_THROW(store->BeginWrite()->Remove("0000000002"), StorageError);
  // None of the failed writes changed the stored range.
  EXPECT_EQ(store->All(), std::vector{Range("0000000001", 0, 10)});
}

TEST_P(RangeStoreTest, ASecondWriterWaitsThenGivesUpWithAClearError) {
  auto first = db_->Open();
  // The second handle waits only 50 ms for the write lock, so its BeginWrite gives up while the
  // first writer still holds it.
  auto second = db_->Open(std::chrono::milliseconds(50));
  auto writer = first->BeginWrite();
  try {
    second->BeginWrite();
    // Reached only if BeginWrite returned; FAIL ends the test.
    FAIL() << "a second writer got in";
  } catch (const StorageError& e) {
    EXPECT_THAT(e.Message(), ::testing::HasSubstr("ocupado"));
  }
  EXPECT_THAT(second->All(), IsEmpty());  // readers are never blocked
}

TEST_P(RangeStoreTest, ACommittedWriterLeavesTheNextWritersTransactionAlone) {
  const auto reader = db_->Open();
  auto store = db_->Open();
  auto writer = store->BeginWrite();
  writer->Insert(Range("0000000001", 0, 10));
  writer->Commit();
  // Destroying the committed writer during this assignment must not end the new transaction, which
  // the count of 2 at the end checks.
  writer = store->BeginWrite();  // the next begins before the committed one is gone
  writer->Insert(Range("0000000002", 20, 30));
  // The reader sees the first commit but not the insert still pending in the new writer.
  EXPECT_EQ(reader->All().size(), 1u);  // still inside its transaction
  writer->Commit();
  EXPECT_EQ(store->All().size(), 2u);
}

TEST_P(RangeStoreTest, StoresFromSeveralThreadsEachWithItsOwnStore) {
  // Done on the main thread before any worker starts.
  db_->Open();  // schema
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      auto store = db_->Open();
      for (int i = 0; i < 5; ++i) {
        // n runs 1–5, 11–15, 21–25 and 31–35, so keys never repeat and ranges n*100 to n*100+50
        // never overlap across threads.
        const int n = t * 10 + i + 1;
        char key[16];
        // %010d pads to ten digits, e.g. 23 becomes "0000000023"; 16 bytes hold that and the
        // terminator.
        std::snprintf(key, sizeof key, "%010d", n);
        Store(*store, {Range(key, n * 100.0, n * 100.0 + 50)});
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // 4 threads times 5 ranges is 20; a write lost under concurrency shows as fewer.
  EXPECT_EQ(db_->Open()->All().size(), 20u);
}

// StoreKindName names each instantiation, so a failure tells which store broke.
INSTANTIATE_TEST_SUITE_P(Stores, RangeStoreTest, AllStores, StoreKindName);

}  // namespace
}  // namespace ped06900
