#pragma once
// IndexedRangeStore: a store whose answer to "which ranges hold this value" comes from a
// RangeIndex in memory, shared by all the stores of one server, instead of from the database.
// Everything else goes to the store it wraps.
//
// Why one structure answers both questions. A server asks it for every GetIntervalo and for
// each bound a save inserts or moves. A database read costs more than the rest of such a call,
// and the store's own lookup (a walk of the start index) grows with the table, so the reads
// come from memory. The checks of a save come from the same index, overlaid with the changes
// the open transaction has made so far (kept in a small index of their own), instead of from a
// second structure in the database (a spatial box table was kept once for this); so there is
// one structure to keep in step with the table, and nothing in the file besides it. "Which
// ranges start between two values" stays with the database: its start index, which GetRentab
// needs anyway, answers that in one seek and sees the open transaction.
//
// What keeps the index equal to the committed table, one guard per way it could drift:
//   - the index is loaded from the database when the shared state is made;
//   - one writer at a time per server (WriterTurn; the next waits up to the wait given, then
//     fails with StorageError as a busy database does), and a writer applies its changes to the
//     index, all at once, only after its commit returned, before the next writer may start:
//     SQLite's own write lock is given up at the commit, before the index is updated;
//   - nobody else writes the database while these stores live: whoever uses them must own the
//     database (the server holds DatabaseLock on it).
// The SQLite transaction remains what makes each write whole or nothing.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ped06900/range_index.h"
#include "ped06900/range_store.h"

namespace ped06900 {

// The turn of the one open write transaction of a server.
class WriterTurn {
 public:
  // Waits up to `wait` for the turn; false when another writer kept it that long.
  bool Take(std::chrono::milliseconds wait);
  // Hands the turn on to the next writer waiting, if any.
  void Give();

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool taken_ = false;
};

struct SharedRanges {
  // Loads the index from every range of the store.
  explicit SharedRanges(RangeStore& store) { index.Reset(store.All()); }

  RangeIndex index;
  WriterTurn writing;
};

class IndexedRangeStore : public RangeStore {
 public:
  IndexedRangeStore(std::unique_ptr<RangeStore> inner, std::shared_ptr<SharedRanges> shared,
                    std::chrono::milliseconds writerWait = std::chrono::seconds(10))
      : inner_(std::move(inner)), shared_(std::move(shared)), writerWait_(writerWait) {}

  // A store with an index of its own, for a single user of the database (an import).
  static std::unique_ptr<IndexedRangeStore> Alone(std::unique_ptr<RangeStore> inner) {
    auto shared = std::make_shared<SharedRanges>(*inner);
    return std::make_unique<IndexedRangeStore>(std::move(inner), std::move(shared));
  }

  std::vector<RangeRecord> All() override { return inner_->All(); }
  std::optional<std::string> HighestKey() override { return inner_->HighestKey(); }
  std::vector<std::string> KeysContaining(double value) override {
    return shared_->index.KeysContaining(value);
  }
  std::unique_ptr<RangeWriter> BeginWrite() override;
  std::vector<HistoryRow> History(const HistoryFilter& filter) override {
    return inner_->History(filter);
  }

 private:
  std::unique_ptr<RangeStore> inner_;
  std::shared_ptr<SharedRanges> shared_;
  std::chrono::milliseconds writerWait_;
};

}  // namespace ped06900
