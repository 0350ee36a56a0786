// Figures of the range report and of the local cache, each against a baseline measured in the
// same run:
//  (a) the PDF of the PED069 report with 1,000 ranges (swatches, strip, coverage) against Qt
//      printing a plain 1,000-row text table of the same texts to PDF, two ways: the table of a
//      rich-text document printed on a PDF writer, and the bare minimum, each cell's text drawn
//      by a painter on the PDF writer, page after page; target: at most 2x.
//  (b) what AtualizaLocalCache costs the screen that calls it, against a server that answers
//      at once and one that takes a second per answer; target: under 1 ms either way.
// Run with QT_QPA_PLATFORM=offscreen on machines with no display.

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Cli_ped06901_report.h"
#include "frm/report_table.h"
#include "net/object_server.h"
#include "net/server_object.h"
#include "orv/local_cache.h"
#include "orv/valmora.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::vector<Cli_ped06901::Faixa> ThousandRanges() {
  std::vector<Cli_ped06901::Faixa> faixas;
  for (int i = 0; i < 1000; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%010d", i + 1);
    // Every tenth range leaves a gap after it; every fiftieth overlaps the next.
    const int64_t start = i * 100;
    const int64_t end = start + (i % 10 == 9 ? 89 : i % 50 == 49 ? 120 : 99);
    faixas.push_back(
        {key, start, end, static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFF), i % 3 == 0});
  }
  return faixas;
}

// The baseline: the same rows as plain text in a table of a rich-text document, printed to PDF.
double PlainTablePdf(const frm::ReportTable& report, const QString& path) {
  const auto start = Clock::now();
  QString html = "<h2>Faixas de rentabilidade</h2><table border=1 cellspacing=0 cellpadding=2>";
  for (const auto& row : report.rows) {
    html += "<tr>";
    for (const std::string& cell : row) html += "<td>" + QString::fromStdString(cell) + "</td>";
    html += "</tr>";
  }
  html += "</table>";
  QTextDocument document;
  document.setHtml(html);
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(96);
  document.print(&writer);
  return MillisecondsSince(start);
}

// The bare minimum: the same texts drawn cell by cell, 45 rows a page, no header or picture.
double PaintedTextPdf(const frm::ReportTable& report, const QString& path) {
  const auto start = Clock::now();
  QPdfWriter writer(path);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(96);
  QPainter painter(&writer);
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  painter.setFont(font);
  int y = 48;
  for (size_t row = 0; row < report.rows.size(); ++row) {
    if (row > 0 && row % 45 == 0) {
      writer.newPage();
      y = 48;
    }
    int x = 48;
    for (const std::string& cell : report.rows[row]) {
      painter.drawText(QRect(x, y, 130, 20), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(cell));
      x += 140;
    }
    y += 20;
  }
  painter.end();
  return MillisecondsSince(start);
}

double ReportPdf(const std::vector<Cli_ped06901::Faixa>& faixas, const std::string& path) {
  const auto start = Clock::now();
  frm::ExportReportPdf(Cli_ped06901::RangeReport(faixas, {}), path);
  return MillisecondsSince(start);
}

// A server object whose GetRentab waits `delay` before answering an empty range list.
class SlowRanges : public net::ServerObject {
 public:
  explicit SlowRanges(std::chrono::milliseconds delay) {
    Expose("GetRentab", {}, [delay](const rtl::VariantArray&) {
      std::this_thread::sleep_for(delay);
      db::DataPacket packet;
      packet.fields = {{"NRSEQRENT", db::FieldType::String, 10, {}}};
      return rtl::Variant(rtl::VariantArray{rtl::Variant(0), db::EncodePacketVariant(packet)});
    });
  }
};

struct CallFigures {
  double median;
  double worst;
};

// Times each AtualizaLocalCache call, as the screen makes it after a save, while refreshes
// against a server of that speed run aside.
CallFigures TimeRequests(std::chrono::milliseconds delay) {
  net::ObjectServer server;
  server.Register("ped06900.rdmRentab", [delay] { return std::make_unique<SlowRanges>(delay); });
  server.Start();
  orv::SetWebServer("127.0.0.1", server.Port());
  std::vector<double> calls;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    orv::AtualizaLocalCache({"RENTABILIDADE"});
    calls.push_back(MillisecondsSince(start));
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  while (orv::LocalCache().Busy()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  QCoreApplication::processEvents();
  return {Median(calls), *std::max_element(calls.begin(), calls.end())};
}

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir folder;
  ::setenv("XDG_CACHE_HOME", folder.path().toLocal8Bit().constData(), 1);
  QApplication app(argc, argv);

  const std::vector<Cli_ped06901::Faixa> faixas = ThousandRanges();
  const frm::ReportTable report = Cli_ped06901::RangeReport(faixas, {});
  std::vector<double> plain, painted, ours;
  for (int run = 0; run < 7; ++run) {
    plain.push_back(PlainTablePdf(report, folder.filePath("plain.pdf")));
    painted.push_back(PaintedTextPdf(report, folder.filePath("painted.pdf")));
    ours.push_back(ReportPdf(faixas, folder.filePath("report.pdf").toStdString()));
  }
  const double plainMs = Median(plain);
  const double paintedMs = Median(painted);
  const double oursMs = Median(ours);
  std::printf(
      "(a) PDF, 1000 ranges: report %.1f ms; rich-text table %.1f ms, ratio %.2f; "
      "cells painted as text %.1f ms, ratio %.2f (target <= 2)\n",
      oursMs, plainMs, oursMs / plainMs, paintedMs, oursMs / paintedMs);

  Cli_ped06901::RegisterWithHost();
  const CallFigures fast = TimeRequests(std::chrono::milliseconds(0));
  const CallFigures slow = TimeRequests(std::chrono::milliseconds(1000));
  std::printf(
      "(b) AtualizaLocalCache, 200 calls: fast server median %.4f ms worst %.4f ms; "
      "server taking 1 s median %.4f ms worst %.4f ms; ratio of medians %.2f "
      "(target < 1 ms)\n",
      fast.median, fast.worst, slow.median, slow.worst, slow.median / fast.median);
  Cli_ped06901::UnregisterFromHost();
  return 0;
}
