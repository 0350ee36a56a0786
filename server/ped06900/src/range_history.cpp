/*
 * Produces the UTC time, to the second, that stamps history entries, and checks that a history
 * filter date is real calendar date text in YYYY-MM-DD form.
 */
#include "ped06900/range_history.h"

#include <chrono>
#include <ctime>

namespace ped06900 {

std::string HistoryNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r is the POSIX reentrant form and writes into the local struct, not a shared static
  // one.
  gmtime_r(&now, &utc);
  char text[32];
  // The ISO-8601 text with its trailing Z takes 20 characters, so 32 leaves room.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

bool IsHistoryDate(const std::string& text) {
  // Dashes and digits are checked before std::stoi is called, so stoi always receives digits and
  // cannot throw.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const int year = std::stoi(text.substr(0, 4));
  const unsigned month = static_cast<unsigned>(std::stoi(text.substr(5, 2)));
  const unsigned day = static_cast<unsigned>(std::stoi(text.substr(8, 2)));
  // ok() rejects dates such as month 13, day 31 in a 30-day month, and 02-29 outside leap years.
  return std::chrono::year_month_day(std::chrono::year(year), std::chrono::month(month),
                                     std::chrono::day(day))
      .ok();
}

}  // namespace ped06900
