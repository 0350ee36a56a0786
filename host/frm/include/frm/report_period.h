#pragma once
// The period a report covers: whole days of the user's local time (the process's time zone,
// TZ), both included, as the report screen and `hostclient --report` ask for it. Dates are
// written and typed the Brazilian way, dd/mm/aaaa.

#include <chrono>
#include <optional>
#include <string>

namespace frm {

struct ReportPeriod {
  std::chrono::year_month_day from;  // "De"
  std::chrono::year_month_day to;    // "Até"

  bool operator==(const ReportPeriod&) const = default;
};

// The 30 days that end on `to`.
ReportPeriod PeriodEndingOn(const std::chrono::year_month_day& to);
// The period offered until the user chooses another: the 30 days that end today (local time).
ReportPeriod DefaultReportPeriod();
// The local date of today.
std::chrono::year_month_day LocalToday();

// "dd/mm/aaaa" for a date.
std::string ReportDateText(const std::chrono::year_month_day& date);
// The date of "dd/mm/aaaa" (exactly so: two digits, two digits, four digits), nothing when
// the text is not such a date of a real day.
std::optional<std::chrono::year_month_day> ParseReportDate(const std::string& text);

// Raises rtl::Exception, with a message for the user, when a date is not a real day or "Até"
// comes before "De".
void CheckReportPeriod(const ReportPeriod& period);

// The instants that bound the period: the first second of its first day and the first second
// after its last day, in local time. An instant t lies in the period when begin <= t < end.
struct ReportInstants {
  std::chrono::sys_seconds begin;
  std::chrono::sys_seconds end;
};
ReportInstants InstantsOf(const ReportPeriod& period);

// "dd/mm/aaaa hh:mm:ss" in local time.
std::string LocalTimeText(std::chrono::sys_seconds instant);

}  // namespace frm
