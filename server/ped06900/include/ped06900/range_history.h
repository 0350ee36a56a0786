#pragma once
// The history of the range table: one row for every change stored, written in the same
// transaction as the change, so that neither exists without the other. Rows are only ever
// added; the databases refuse to change or delete them. The kinds of change and the fields
// GetHistorico sends come from rentab_contract.h.

#include <cstdint>
#include <optional>
#include <string>

#include "ped06900/range_record.h"
#include "ped06900/rentab_contract.h"

namespace ped06900 {

struct HistoryRow {
  std::string when;     // the server's clock in UTC, "YYYY-MM-DDTHH:MM:SSZ"
  std::string user;     // the user name, "-" on a server without named users
  std::string address;  // where the change came from (the client's address)
  std::string kind;     // kHistoryInsert, kHistoryModify or kHistoryDelete
  std::string key;
  std::optional<RangeRecord> before;  // modify and delete
  std::optional<RangeRecord> after;   // insert and modify

  bool operator==(const HistoryRow&) const = default;
};

// Which rows to read: from a day on ("YYYY-MM-DD", UTC), of one key, at most `limit` of them
// (the oldest); each when given.
struct HistoryFilter {
  std::optional<std::string> since;
  std::optional<std::string> key;
  std::optional<int64_t> limit;
};

// Who makes a change, for its history rows.
struct ChangeAuthor {
  std::string user = "-";
  std::string address;
};

// The current time as a HistoryRow's when.
std::string HistoryNow();

// True for a valid "YYYY-MM-DD" date.
bool IsHistoryDate(const std::string& text);

}  // namespace ped06900
