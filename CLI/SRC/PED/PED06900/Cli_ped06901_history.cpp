// The history report of PED069: the history rows read from the server, filtered to the period
// chosen, laid out a row per change.

#include "Cli_ped06901_history.h"

#include <cstdio>
#include <functional>

#include "net/connection.h"
#include "net/printable.h"
#include "orv/consiste.h"
#include "orv/valmora.h"
#include "ped06900/rentab_contract.h"
#include "rtl/exceptions.h"
#include "rtl/text.h"

namespace Cli_ped06901 {
namespace {

using std::chrono::sys_seconds;

// What the report quotes of a text the server sent.
constexpr size_t kQuotedText = 64;

// Finds the column of a history field by comparing each packet field's name with
// ped06900::HistoryFieldName using rtl::SameText, and the first match wins. A field the packet
// lacks raises rtl::Exception naming it, so a packet with other columns fails before any row is
// read.
size_t FieldIndex(const db::DataPacket& packet, ped06900::HistoryField field) {
  const char* name = ped06900::HistoryFieldName(field);
  for (size_t i = 0; i < packet.fields.size(); ++i) {
    if (rtl::SameText(packet.fields[i].name, name)) return i;
  }
  throw rtl::Exception(std::string("O histórico recebido não tem o campo ") + name + ".");
}

// A null value becomes an empty string; any other is passed through net::Printable with the limit
// kQuotedText before it reaches a cell.
std::string Text(const rtl::Variant& value) {
  return value.IsMissing() ? std::string() : net::Printable(value.AsString(), kQuotedText);
}

// The side of a change that a row carries, nothing when all of its values are null.
std::optional<Faixa> Side(const db::Row& row, const FaixaColumns& columns) {
  // Only the four value columns decide whether a side is present; the key is not looked at here,
  // since AlteracoesOf reads it separately from the before side's key column.
  for (size_t column : {columns.start, columns.end, columns.colour, columns.flag}) {
    if (!row[column].IsMissing()) return FaixaOf(row, columns);
  }
  return std::nullopt;
}

// "YYYY-MM-DD" of the UTC day in which instant lies.
std::string UtcDay(sys_seconds instant) {
  // floor rounds toward the past, so an instant before the epoch still falls in its own UTC day
  // and not the next one.
  const std::chrono::year_month_day day(std::chrono::floor<std::chrono::days>(instant));
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

using ValueText = std::function<std::string(const Faixa&)>;

// A value column's cell: the value the change left or removed; for a change of the value, the
// value before and after it.
std::string Cell(const Alteracao& change, const ValueText& text) {
  // With both sides, an unchanged value shows once and a changed one as before → after; e.g. a
  // start of 499 then 550 gives "4,99 → 5,50". With one side the cell shows that side, and with
  // none it is empty.
  if (change.before && change.after) {
    const std::string before = text(*change.before), after = text(*change.after);
    return before == after ? after : before + " → " + after;
  }
  if (change.after) return text(*change.after);
  if (change.before) return text(*change.before);
  return {};
}

}  // namespace

// Accepts only the exact 20-character form "YYYY-MM-DDTHH:MM:SSZ". The separators are checked by
// position first, then every digit position, so std::stoi below never meets a non-digit and cannot
// throw.
std::optional<sys_seconds> HistoryTime(const std::string& text) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  auto number = [&](size_t at, size_t length) { return std::stoi(text.substr(at, length)); };
  const std::chrono::year_month_day day(std::chrono::year(number(0, 4)),
                                        std::chrono::month(static_cast<unsigned>(number(5, 2))),
                                        std::chrono::day(static_cast<unsigned>(number(8, 2))));
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // year_month_day::ok rejects days a month lacks, such as day 30 of month 02, and these checks
  // reject hour 24, minute 60 and second 60. Each of these gives nothing rather than a normalised
  // time.
  if (!day.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return std::chrono::sys_days(day) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

// Column indices are looked up once per packet, so a missing field raises before any row is
// converted. The before and after sides use the range field names followed by the suffixes
// kHistoryBefore and kHistoryAfter.
std::vector<Alteracao> AlteracoesOf(const db::DataPacket& packet) {
  const size_t when = FieldIndex(packet, ped06900::kHistoryWhen);
  const size_t user = FieldIndex(packet, ped06900::kHistoryUser);
  const size_t origin = FieldIndex(packet, ped06900::kHistoryOrigin);
  const size_t kind = FieldIndex(packet, ped06900::kHistoryKind);
  const FaixaColumns before = FaixaColumnsOf(packet, ped06900::kHistoryBefore);
  const FaixaColumns after = FaixaColumnsOf(packet, ped06900::kHistoryAfter);
  std::vector<Alteracao> changes;
  changes.reserve(packet.rows.size());
  for (const db::Row& row : packet.rows) {
    const std::string whenText = Text(row[when]);
    const std::optional<sys_seconds> instant = HistoryTime(whenText);
    // A single unreadable time fails the whole packet, quoting the text as Text produced it,
    // instead of leaving that row out.
    if (!instant) {
      throw rtl::Exception("O histórico recebido tem uma data inválida: \"" + whenText + "\".");
    }
    // The key comes from the before side's key column, which FaixaColumnsOf finds by its bare name
    // whatever the suffix, so both sides share the same key.
    changes.push_back({*instant, Text(row[user]), Text(row[origin]), Text(row[kind]),
                       Text(row[before.key]), Side(row, before), Side(row, after)});
  }
  return changes;
}

frm::ReportTable HistoryReport(const std::vector<Alteracao>& changes,
                               const frm::ReportPeriod& period) {
  // InstantsOf turns the period of local days into instants; it also runs in BuildHistoryReport,
  // and HistoryReport can be called on its own.
  const frm::ReportInstants instants = frm::InstantsOf(period);
  frm::ReportTable table;
  table.title = kHistoryReportName;
  table.code = kReportCode;
  table.landscape = true;
  table.subtitle = "Período: de " + frm::ReportDateText(period.from) + " a " +
                   frm::ReportDateText(period.to) +
                   " (hora local). Numa alteração, o valor alterado aparece como antes → depois.";
  table.columns = {{"Data/hora", 132, ui::TAlignment::taLeftJustify},
                   {"Usuário", 110, ui::TAlignment::taLeftJustify},
                   {"Origem", 118, ui::TAlignment::taLeftJustify},
                   {"Operação", 76, ui::TAlignment::taLeftJustify},
                   {"Código", 84, ui::TAlignment::taLeftJustify},
                   {"Perc. inicial", 108, ui::TAlignment::taRightJustify},
                   {"Perc. final", 108, ui::TAlignment::taRightJustify},
                   {"Bloqueia", 82, ui::TAlignment::taCenter},
                   {"Cor", 130, ui::TAlignment::taLeftJustify}};
  const ValueText start = [](const Faixa& f) { return f.start ? PercentText(*f.start) : ""; };
  const ValueText end = [](const Faixa& f) { return f.end ? PercentText(*f.end) : ""; };
  const ValueText blocks = [](const Faixa& f) { return std::string(f.blocks ? "Sim" : "Não"); };
  const ValueText colour = [](const Faixa& f) {
    return f.colour ? RgbText(*f.colour) : std::string("sem cor");
  };
  for (const Alteracao& change : changes) {
    // Rows are kept only when begin <= when < end, so a change at exactly end is left out; the
    // vector's order is kept as given.
    if (change.when < instants.begin || change.when >= instants.end) continue;
    table.rows.push_back({frm::LocalTimeText(change.when), change.user, change.origin, change.kind,
                          change.key, Cell(change, start), Cell(change, end), Cell(change, blocks),
                          Cell(change, colour)});
  }
  // The footer counts only the rows kept: 1 gives "1 alteração no período" and 0 gives "0
  // alterações no período", with emptyText for the empty table.
  const size_t count = table.rows.size();
  table.footer =
      std::to_string(count) + (count == 1 ? " alteração" : " alterações") + " no período";
  table.emptyText = "Nenhuma alteração no período.";
  return table;
}

frm::ReportTable BuildHistoryReport(const frm::ReportPeriod& period) {
  // Runs before any connection is made, so a period InstantsOf refuses raises its own exception
  // instead of one wrapped as a server failure.
  const frm::ReportInstants instants = frm::InstantsOf(period);  // refuses a bad period first
  db::DataPacket packet;
  try {
    net::TNetConnection connection;
    connection.SetServerName(ped06900::kServerObjectName);
    // The before-connect hook prepares the connection with orv::PrepareConnection. The
    // after-connect hook records the host and port reached with orv::SetWebServerInUse.
    connection.SetBeforeConnect([](net::TNetConnection& c) { orv::PrepareConnection(c); });
    connection.SetAfterConnect([](net::TNetConnection& c) {
      orv::SetWebServerInUse({c.Host(), c.Port()});
    });
    connection.Open();
    // GetHistorico is asked from the UTC day that holds the period's start, with an empty Variant
    // as second argument. Rows from earlier in that day or after the period are dropped later by
    // HistoryReport.
    packet = db::DecodePacketVariant(orv::CheckResultServ(
        connection.AppServer().Call(ped06900::kGetHistorico,
                                    {rtl::Variant(UtcDay(instants.begin)), rtl::Variant()}),
        true, 0));
  } catch (const std::exception& failure) {
    // Any std::exception from opening, the call, the result check or decoding is rethrown as
    // rtl::Exception in Portuguese, with the original message appended.
    throw rtl::Exception(
        std::string("Não foi possível ler o histórico de alterações no servidor de aplicação: ") +
        failure.what());
  }
  // Conversion runs outside the try, so a missing field or a bad time raises AlteracoesOf's own
  // message without the server-failure wrapper.
  return HistoryReport(AlteracoesOf(packet), period);
}

}  // namespace Cli_ped06901
