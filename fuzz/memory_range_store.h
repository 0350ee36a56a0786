#pragma once
// A range store held in memory, for driving the import and the range rules without a database.
// A writer works on a copy of the table and replaces the store's table when it commits, adding
// the history rows it recorded.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ped06900/range_store.h"

namespace fuzzing {

using RangeTable = std::map<std::string, ped06900::RangeRecord>;  // by key

class MemoryRangeStore : public ped06900::RangeStore {
 public:
  std::vector<ped06900::RangeRecord> All() override;
  std::optional<std::string> HighestKey() override;
  std::vector<std::string> KeysContaining(double value) override;
  std::unique_ptr<ped06900::RangeWriter> BeginWrite() override;
  std::vector<ped06900::HistoryRow> History(const ped06900::HistoryFilter& filter) override;

 private:
  RangeTable table_;
  std::vector<ped06900::HistoryRow> history_;
};

}  // namespace fuzzing
