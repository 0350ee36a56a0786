/*
 * Converts between the calendar dates of a report period and local-time instants, and between
 * dates and the dd/mm/yyyy text users see and type. A period is two inclusive dates. InstantsOf
 * checks the period and turns it into a half-open range running from the local midnight of the
 * first day to the local midnight after the last day. The default period is the thirty days ending
 * today, in local time.
 */
#include "frm/report_period.h"

#include <cstdio>
#include <ctime>

#include "rtl/exceptions.h"

namespace frm {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// localtime_r writes into the caller's struct rather than into shared static storage, so this is
// safe to call from several threads.
std::tm LocalTm(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  return local;
}

// The first second of the local day `date`. On a day whose midnight the clock skips (a change
// to summer time at 00:00) that is the first second the day has.
std::chrono::sys_seconds LocalMidnight(const year_month_day& date) {
  std::tm local{};
  local.tm_year = static_cast<int>(date.year()) - 1900;
  local.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  local.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  // A value of -1 lets mktime decide whether summer time is in force on that date, so the offset
  // used is the one the zone has on that day and not the current one.
  local.tm_isdst = -1;
  const std::time_t time = std::mktime(&local);
  // mktime returns -1 for a date it cannot represent, and that case becomes an exception naming
  // the date.
  if (time == static_cast<std::time_t>(-1)) {
    throw rtl::Exception("Data fora do calendário aceito: " + ReportDateText(date) + ".");
  }
  return std::chrono::sys_seconds(std::chrono::seconds(time));
}

}  // namespace

year_month_day LocalToday() {
  const std::tm local = LocalTm(std::time(nullptr));
  return year_month_day(std::chrono::year(local.tm_year + 1900),
                        std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                        std::chrono::day(static_cast<unsigned>(local.tm_mday)));
}

// Both ends are inclusive, so stepping back 29 days gives 30 days: to = 30/04 gives from = 01/04.
ReportPeriod PeriodEndingOn(const year_month_day& to) {
  return {year_month_day(sys_days(to) - days(29)), to};
}

ReportPeriod DefaultReportPeriod() {
  return PeriodEndingOn(LocalToday());
}

std::string ReportDateText(const year_month_day& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  return text;
}

std::optional<year_month_day> ParseReportDate(const std::string& text) {
  // Only the exact shape of two digits, two digits and four digits is accepted, so "1/2/2024" or
  // "01-02-2024" returns nullopt.
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return std::nullopt;
  // Every digit position is checked first, so stoi below never meets a non-digit and cannot throw.
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  auto number = [&](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
  const year_month_day date(std::chrono::year(number(6, 4)),
                            std::chrono::month(static_cast<unsigned>(number(3, 2))),
                            std::chrono::day(static_cast<unsigned>(number(0, 2))));
  // ok() rejects dates that do not exist, such as 31/04 or 29/02/2023.
  if (!date.ok()) return std::nullopt;
  return date;
}

void CheckReportPeriod(const ReportPeriod& period) {
  if (!period.from.ok() || !period.to.ok()) throw rtl::Exception("Período inválido.");
  // Equal dates pass, giving a one-day period.
  if (sys_days(period.to) < sys_days(period.from)) {
    throw rtl::Exception("A data final (Até, " + ReportDateText(period.to) +
                         ") não pode ser anterior à data inicial (De, " +
                         ReportDateText(period.from) + ").");
  }
}

ReportInstants InstantsOf(const ReportPeriod& period) {
  CheckReportPeriod(period);
  // The end is the midnight after the last day, so the last day is covered whole. On a 23- or
  // 25-hour day the range follows the clock rather than counting 24 hours.
  return {LocalMidnight(period.from), LocalMidnight(year_month_day(sys_days(period.to) + days(1)))};
}

std::string LocalTimeText(std::chrono::sys_seconds instant) {
  const std::tm local = LocalTm(static_cast<std::time_t>(instant.time_since_epoch().count()));
  char text[32];
  std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &local);
  return text;
}

}  // namespace frm
