#pragma once
// A throw-away range table in a temporary folder, and short ways to write rows and changes.

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "ped06900/range_rules.h"
#include "ped06900/sqlite_range_store.h"
#include "rtl/variant.h"

namespace test_support {

using ped06900::RangeChange;
using ped06900::RangeRecord;
using ped06900::SqliteRangeStore;

inline RangeRecord Range(const std::string& key, double start, double end, double colour = 0,
                         const std::string& flag = "S") {
  return RangeRecord{key, start, end, colour, flag};
}

// Writes the ranges in one transaction.
inline void Store(ped06900::RangeStore& store, const std::vector<RangeRecord>& ranges) {
  auto writer = store.BeginWrite();
  for (const auto& r : ranges) writer->Insert(r);
  writer->Commit();
}

inline rtl::VariantArray Row(rtl::Variant key, rtl::Variant start, rtl::Variant end,
                             rtl::Variant colour = 255.0, rtl::Variant flag = "N") {
  return {key, start, end, colour, flag};
}

inline rtl::VariantArray Row(const RangeRecord& r) {
  return {r.key, r.start, r.end, r.colour, r.flag};
}

inline RangeChange Insert(rtl::VariantArray row) {
  return {RangeChange::Kind::Insert, {}, std::move(row)};
}
inline RangeChange Modify(rtl::VariantArray oldRow, rtl::VariantArray newRow) {
  return {RangeChange::Kind::Modify, std::move(oldRow), std::move(newRow)};
}
inline RangeChange Delete(rtl::VariantArray oldRow) {
  return {RangeChange::Kind::Delete, std::move(oldRow), {}};
}

class TempDatabase {
 public:
  TempDatabase() : path_(dir_.filePath("rentab.db").toStdString()) {}
  const std::string& Path() const { return path_; }
  std::unique_ptr<SqliteRangeStore> Open() const {
    return std::make_unique<SqliteRangeStore>(path_);
  }

 private:
  QTemporaryDir dir_;
  std::string path_;
};

}  // namespace test_support
