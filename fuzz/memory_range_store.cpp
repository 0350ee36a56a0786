/*
 * An in-memory range store for the fuzz targets: a table of range records found by key, plus a
 * list of history rows. Writes go through a writer from BeginWrite, which works on its own copy of
 * the table and gathers history rows apart. Commit copies that table back and appends the gathered
 * rows, so a writer dropped without Commit leaves the store as it was. The store's own reads see
 * only the committed table and history.
 */
#include "memory_range_store.h"

#include <algorithm>
#include <tuple>

namespace fuzzing {
namespace {

using ped06900::HistoryRow;
using ped06900::RangeRecord;
using ped06900::StorageError;

// Both bounds are inclusive: a range from 0 to 10 contains 10. A NaN value matches no range, since
// every comparison with it is false.
std::vector<std::string> Containing(const RangeTable& table, double value) {
  std::vector<std::string> keys;
  for (const auto& [key, range] : table) {
    if (range.start <= value && value <= range.end) keys.push_back(key);
  }
  return keys;
}

class MemoryRangeWriter : public ped06900::RangeWriter {
 public:
  // table_ starts as a copy of the committed table, and every change goes to that copy until
  // Commit. The writer keeps references to the store's table and history, so it must not outlive
  // the store.
  MemoryRangeWriter(RangeTable& committed, std::vector<HistoryRow>& history)
      : committed_(committed), table_(committed), history_(history) {}

  std::optional<RangeRecord> Find(const std::string& key) override {
    const auto it = table_.find(key);
    if (it == table_.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> KeysContaining(double value) override {
    return Containing(table_, value);
  }
  // Both bounds are inclusive. When low is greater than high, no key is returned.
  std::vector<std::string> KeysStartingWithin(double low, double high) override {
    std::vector<std::string> keys;
    for (const auto& [key, range] : table_) {
      if (low <= range.start && range.start <= high) keys.push_back(key);
    }
    return keys;
  }
  void Insert(const RangeRecord& range) override {
    // A duplicate key throws and leaves the working copy unchanged.
    if (!table_.emplace(range.key, range).second) throw StorageError("chave repetida");
  }
  void Update(const RangeRecord& range) override { Existing(range.key) = range; }
  void Remove(const std::string& key) override {
    // Looked up first so that a missing key throws instead of being ignored by erase.
    Existing(key);
    table_.erase(key);
  }
  void Record(const HistoryRow& row) override { recorded_.push_back(row); }
  // Replaces the committed table whole, then appends the rows recorded since the writer began.
  void Commit() override {
    committed_ = table_;
    history_.insert(history_.end(), recorded_.begin(), recorded_.end());
  }

 private:
  RangeRecord& Existing(const std::string& key) {
    const auto it = table_.find(key);
    if (it == table_.end()) throw StorageError("chave inexistente");
    return it->second;
  }

  RangeTable& committed_;
  RangeTable table_;
  std::vector<HistoryRow>& history_;
  std::vector<HistoryRow> recorded_;
};

}  // namespace

// Sorted by start, then by key, so two stores holding the same ranges compare equal whatever order
// they were filled in. The CSV fuzzer relies on this when it compares a store with its reimport.
std::vector<RangeRecord> MemoryRangeStore::All() {
  std::vector<RangeRecord> all;
  for (const auto& entry : table_) all.push_back(entry.second);
  std::sort(all.begin(), all.end(), [](const RangeRecord& a, const RangeRecord& b) {
    return std::tie(a.start, a.key) < std::tie(b.start, b.key);
  });
  return all;
}

// Takes the last key in the table's iteration order. An empty table gives no key.
std::optional<std::string> MemoryRangeStore::HighestKey() {
  if (table_.empty()) return std::nullopt;
  return table_.rbegin()->first;
}

std::vector<std::string> MemoryRangeStore::KeysContaining(double value) {
  return Containing(table_, value);
}

std::unique_ptr<ped06900::RangeWriter> MemoryRangeStore::BeginWrite() {
  return std::make_unique<MemoryRangeWriter>(table_, history_);
}

// A row is skipped if it is earlier than since or belongs to another key. With neither filter set,
// every row comes back in stored order.
std::vector<HistoryRow> MemoryRangeStore::History(const ped06900::HistoryFilter& filter) {
  std::vector<HistoryRow> rows;
  for (const HistoryRow& row : history_) {
    if (filter.since && row.when < *filter.since) continue;
    if (filter.key && row.key != *filter.key) continue;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace fuzzing
