#include "ped06900/indexed_range_store.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace ped06900 {

bool WriterTurn::Take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  if (!free_.wait_for(lock, wait, [this] { return !taken_; })) return false;
  taken_ = true;
  return true;
}

void WriterTurn::Give() {
  {
    std::lock_guard lock(mutex_);
    taken_ = false;
  }
  free_.notify_one();
}

namespace {

// A turn taken, given back once: on commit, or else when the writer goes.
class HeldTurn {
 public:
  explicit HeldTurn(WriterTurn& turn) : turn_(&turn) {}
  HeldTurn(HeldTurn&& other) noexcept : turn_(std::exchange(other.turn_, nullptr)) {}
  ~HeldTurn() { GiveBack(); }
  HeldTurn& operator=(HeldTurn&&) = delete;
  void GiveBack() {
    if (turn_) turn_->Give();
    turn_ = nullptr;
  }

 private:
  WriterTurn* turn_;
};

// Passes every call to the database's writer and answers the lookups by value from the shared
// index, overlaid with what this transaction has written: a key it has touched is answered from
// `own_` (its range as it now stands), every other key from the shared index.
class IndexedRangeWriter : public RangeWriter {
 public:
  IndexedRangeWriter(HeldTurn turn, std::unique_ptr<RangeWriter> inner, RangeIndex& index)
      : turn_(std::move(turn)), inner_(std::move(inner)), index_(index) {}

  std::optional<RangeRecord> Find(const std::string& key) override { return inner_->Find(key); }
  std::vector<std::string> KeysContaining(double value) override {
    std::vector<std::string> committed = index_.KeysContaining(value);
    std::erase_if(committed, [this](const std::string& key) { return touched_.contains(key); });
    const std::vector<std::string> own = own_.KeysContaining(value);
    std::vector<std::string> keys;
    keys.reserve(committed.size() + own.size());
    std::merge(committed.begin(), committed.end(), own.begin(), own.end(),
               std::back_inserter(keys));
    return keys;
  }
  std::vector<std::string> KeysStartingWithin(double low, double high) override {
    return inner_->KeysStartingWithin(low, high);
  }
  void Insert(const RangeRecord& range) override {
    Touched& touched = Touch(range.key);
    inner_->Insert(range);
    Now(range.key, touched, Bounds(range.start, range.end));
  }
  void Update(const RangeRecord& range) override {
    Touched& touched = Touch(range.key);
    inner_->Update(range);
    Now(range.key, touched, Bounds(range.start, range.end));
  }
  void Remove(const std::string& key) override {
    Touched& touched = Touch(key);
    inner_->Remove(key);
    Now(key, touched, std::nullopt);
  }
  void Record(const HistoryRow& row) override { inner_->Record(row); }
  void Commit() override {
    inner_->Commit();
    std::vector<RangeIndex::Change> changes;
    changes.reserve(touched_.size());
    for (const auto& [key, touched] : touched_) {
      changes.push_back({key, touched.committedStart, touched.now});
    }
    index_.Apply(changes);
    touched_.clear();
    turn_.GiveBack();  // the next writer may go as soon as the index is in step
  }

 private:
  using Bounds = std::pair<double, double>;  // start, end
  struct Touched {
    std::optional<double> committedStart;  // the key's range in the shared index, if any
    std::optional<Bounds> now;             // its range after this transaction's changes
  };

  // The entry of a key about to be written. On its first write the key's range is read from
  // the database, which still holds the committed one then, as the shared index does. A write
  // the database refuses leaves `now` as it was.
  Touched& Touch(const std::string& key) {
    auto found = touched_.find(key);
    if (found != touched_.end()) return found->second;
    Touched touched;
    if (const std::optional<RangeRecord> old = inner_->Find(key)) {
      touched.committedStart = old->start;
      touched.now = Bounds(old->start, old->end);
    }
    if (touched.now) own_.Apply({{key, std::nullopt, touched.now}});
    return touched_.emplace(key, touched).first->second;
  }

  void Now(const std::string& key, Touched& touched, std::optional<Bounds> now) {
    own_.Apply({{key, touched.now ? std::optional(touched.now->first) : std::nullopt, now}});
    touched.now = now;
  }

  HeldTurn turn_;  // until committed, or else until rolled back
  std::unique_ptr<RangeWriter> inner_;
  RangeIndex& index_;
  std::map<std::string, Touched> touched_;
  RangeIndex own_;
};

}  // namespace

std::unique_ptr<RangeWriter> IndexedRangeStore::BeginWrite() {
  if (!shared_->writing.Take(writerWait_))
    throw StorageError("O banco de dados está ocupado por outra gravação; tente novamente.");
  HeldTurn turn(shared_->writing);
  std::unique_ptr<RangeWriter> inner = inner_->BeginWrite();
  return std::make_unique<IndexedRangeWriter>(std::move(turn), std::move(inner), shared_->index);
}

}  // namespace ped06900
