#pragma once
// rdmRentab: the server object kServerObjectName, which keeps the range table. The names of
// the object, its methods and the range record's fields come from rentab_contract.h.
//
// Methods (each answers [status, payload]; status 0 is success):
//   GetRentab()          -> packet of the range record's fields (kRangeFields): every range by
//                           start, then key
//   SetRentab(delta)     -> Empty; the delta (a byte array) of those five fields, applied whole
//                           or not at all under the rules of range_rules.h; a delta of more
//                           than kMaxChanges changes is refused before it is decoded, so one
//                           call costs the server little more than its frame
//   GetSeq()             -> packet of kSequenceField: one row with the highest key, or none
//   GetIntervalo(double) -> packet of the key field: a row per range with start <= v <= end
//   GetHistorico(since, key) -> packet of the history rows (see range_history.h) from the day
//                           since ("YYYY-MM-DD" or Empty) on, of the key (ten digits or Empty),
//                           oldest first; refused when they are more than kMaxHistoryRows
// A caller whose role is kReadOnlyRole may call everything but SetRentab, which it is answered
// as a refused change naming the user. Every change stored writes its history row with the
// caller's user and address (net/caller.h).
// A failure answers status kRefused (a change that breaks a rule, or a delta that is not one of
// the range table) or kStorageFailed (the database failed; nothing was stored), with a message
// for the user in the payload, and writes one line to the log. Argument counts and types are
// checked by the object server before a method runs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/server_object.h"
#include "ped06900/range_store.h"
#include "ped06900/rentab_contract.h"

namespace ped06900 {

// The roles of named users: writers may call everything, readers only the reads.
inline constexpr const char* kWriteRole = "escrita";
inline constexpr const char* kReadOnlyRole = "leitura";

class rdmRentab : public net::ServerObject {
 public:
  using Logger = std::function<void(const std::string& line)>;

  static constexpr int kSuccess = 0;
  static constexpr int kRefused = 1;
  static constexpr int kStorageFailed = 2;
  // Far more than one save of the screen sends; a bulk load goes through an import.
  static constexpr uint64_t kMaxChanges = 10000;
  // The most history rows one GetHistorico answers (a few MB); asked for more, it refuses and
  // says to ask for less. The database keeps the history whole.
  static constexpr size_t kMaxHistoryRows = 50000;

  // The object uses store from the thread that calls its methods only. log may be empty.
  rdmRentab(std::unique_ptr<RangeStore> store, Logger log);

 private:
  rtl::Variant GetRentab();
  rtl::Variant SetRentab(const rtl::Variant& delta);
  rtl::Variant GetSeq();
  rtl::Variant GetIntervalo(double value);
  rtl::Variant GetHistorico(const rtl::Variant& since, const rtl::Variant& key);
  // Runs body and turns the failures a user should read into a failure answer.
  rtl::Variant Answer(const char* method, const std::function<rtl::Variant()>& body);

  std::unique_ptr<RangeStore> store_;
  Logger log_;
};

}  // namespace ped06900
