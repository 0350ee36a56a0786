/*
 * Lays out and draws a report table on A4 pages, for bitmaps, the print preview, printers and PDF
 * files. Layout places, page by page, the optional picture, then the rows with the column titles
 * repeated on each page that has rows, then the sections with their lines. It decides each item's
 * page and top in fixed page units. DrawPage maps those units onto the device it is given, keeping
 * the aspect ratio, and paints the header, the items and the footer. Each output path calls Layout
 * first and then DrawPage once per page, so the page count and "Página x de n" come from the same
 * layout.
 */
#include "frm/report_table.h"

#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <algorithm>
#include <numeric>

#include "rtl/exceptions.h"
#include "ui/printers.h"

namespace frm {
namespace {

// An A4 sheet's sides.
constexpr int kShortSide = 794;
constexpr int kLongSide = 1123;
// Every length from here on is in the page units that DrawPage maps onto the device.
constexpr int kMargin = 48;
constexpr int kHeaderHeight = 72;
constexpr int kSubtitleHeight = 20;
constexpr int kTitleRowHeight = 24;
constexpr int kRowHeight = 20;
constexpr int kFooterHeight = 24;
constexpr int kGap = 12;  // between the picture, the rows and the sections
constexpr int kHeadingHeight = 22;
constexpr int kLineHeight = 18;

int PageWidth(const ReportTable& table) {
  return table.landscape ? kLongSide : kShortSide;
}
int PageHeight(const ReportTable& table) {
  return table.landscape ? kShortSide : kLongSide;
}
int BodyWidth(const ReportTable& table) {
  return PageWidth(table) - 2 * kMargin;
}
// Bottom of the usable body, where the footer line is drawn: a portrait page gives 1123 − 48 − 24
// = 1051.
int BodyBottom(const ReportTable& table) {
  return PageHeight(table) - kMargin - kFooterHeight;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

Qt::Alignment AlignmentOf(ui::TAlignment alignment) {
  switch (alignment) {
    case ui::TAlignment::taRightJustify:
      return Qt::AlignRight | Qt::AlignVCenter;
    case ui::TAlignment::taCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case ui::TAlignment::taLeftJustify:
      break;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Each column gets a share of the body width in proportion to its width, and any width below 1
// counts as 1. A portrait body is 794 − 96 = 698, so widths 1 and 3 give 174 and 523, and integer
// division leaves 1 unit unused at the right.
std::vector<int> ColumnWidths(const ReportTable& table) {
  const int total =
      std::accumulate(table.columns.begin(), table.columns.end(), 0,
                      [](int sum, const ReportColumn& c) { return sum + std::max(c.width, 1); });
  std::vector<int> widths;
  for (const ReportColumn& column : table.columns) {
    widths.push_back(total > 0 ? BodyWidth(table) * std::max(column.width, 1) / total
                               : BodyWidth(table));
  }
  return widths;
}

// The body starts at 48 + 72 = 120, or at 140 when there is a subtitle.
int BodyTop(const ReportTable& table) {
  return kMargin + kHeaderHeight + (table.subtitle.empty() ? 0 : kSubtitleHeight);
}

// One thing placed on a page, at `top`.
struct Placed {
  enum class Kind { Picture, Titles, Row, NoRows, Heading, Line };
  Kind kind;
  int top;
  size_t index = 0;  // the row, or the section
  size_t line = 0;   // the line of the section
};
using Page = std::vector<Placed>;

// Where everything goes, page by page.
std::vector<Page> Layout(const ReportTable& table) {
  const int top = BodyTop(table);
  std::vector<Page> pages(1);
  int y = top;
  // An item fits when it would end on or above the body bottom.
  auto fits = [&](int height) { return y + height <= BodyBottom(table); };
  auto place = [&](Placed::Kind kind, int height, size_t index = 0, size_t line = 0) {
    pages.back().push_back({kind, y, index, line});
    y += height;
  };
  auto newPage = [&] {
    pages.emplace_back();
    y = top;
  };

  if (table.picture.draw && table.picture.height > 0) {
    // The space reserved for the picture is capped at one whole body, so y never passes the
    // bottom. DrawPage still hands the callback the picture's full height.
    place(Placed::Kind::Picture, std::min(table.picture.height, BodyBottom(table) - top));
    y += kGap;
  }
  if (!table.columns.empty()) {
    size_t titledPage = 0;  // 1 + the page whose column titles are placed
    // The loop runs at least once, so a table without rows still shows its titles and one NoRows
    // line with emptyText.
    for (size_t row = 0; row < std::max<size_t>(table.rows.size(), 1); ++row) {
      // On a page without titles yet, there must be room for the titles and one row, so titles
      // never end a page by themselves. Once titles are placed, each further row needs only its
      // own height.
      if (titledPage != pages.size() && !fits(kTitleRowHeight + kRowHeight)) newPage();
      if (titledPage == pages.size() && !fits(kRowHeight)) newPage();
      if (titledPage != pages.size()) {
        place(Placed::Kind::Titles, kTitleRowHeight);
        titledPage = pages.size();
      }
      place(table.rows.empty() ? Placed::Kind::NoRows : Placed::Kind::Row, kRowHeight, row);
    }
  }
  for (size_t s = 0; s < table.sections.size(); ++s) {
    // The gap is added before the check. If the check then starts a new page, y is reset to top
    // and the gap is dropped.
    y += kGap;
    // The heading is kept on the same page as its first line. A section without lines needs room
    // only for the heading.
    const int firstLine = table.sections[s].lines.empty() ? 0 : kLineHeight;
    if (!fits(kHeadingHeight + firstLine)) newPage();
    place(Placed::Kind::Heading, kHeadingHeight, s);
    for (size_t l = 0; l < table.sections[s].lines.size(); ++l) {
      if (!fits(kLineHeight)) newPage();
      place(Placed::Kind::Line, kLineHeight, s, l);
    }
  }
  return pages;
}

void DrawHeader(QPainter& painter, const ReportTable& table, int page, int pageCount,
                const QString& printedAt) {
  QFont font("DejaVu Sans");
  font.setPixelSize(18);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(QRect(kMargin, kMargin, BodyWidth(table), 28), Qt::AlignLeft | Qt::AlignVCenter,
                   Q(table.title));
  font.setPixelSize(11);
  font.setBold(false);
  painter.setFont(font);
  painter.drawText(QRect(kMargin, kMargin, BodyWidth(table), 28), Qt::AlignRight | Qt::AlignVCenter,
                   Q(table.code));
  painter.drawText(QRect(kMargin, kMargin + 30, BodyWidth(table), 18),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8("Emitido em ") + printedAt);
  painter.drawText(QRect(kMargin, kMargin + 30, BodyWidth(table), 18),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromUtf8("Página %1 de %2").arg(page + 1).arg(pageCount));
  if (!table.subtitle.empty()) {
    painter.drawText(QRect(kMargin, kMargin + kHeaderHeight - 4, BodyWidth(table), 18),
                     Qt::AlignLeft | Qt::AlignVCenter, Q(table.subtitle));
  }
}

void DrawFooter(QPainter& painter, const ReportTable& table) {
  painter.drawLine(kMargin, BodyBottom(table), kMargin + BodyWidth(table), BodyBottom(table));
  const QString footer = table.footer.empty()
                             ? QString::fromUtf8("%1 registro(s)").arg(table.rows.size())
                             : Q(table.footer);
  painter.drawText(QRect(kMargin, BodyBottom(table), BodyWidth(table), kFooterHeight),
                   Qt::AlignRight | Qt::AlignVCenter, footer);
}

void DrawRow(QPainter& painter, const ReportTable& table, const std::vector<int>& widths,
             size_t row, int y) {
  // Shading goes by row index across the whole table, so the stripes continue unbroken from one
  // page to the next.
  if (row % 2 == 1)
    painter.fillRect(QRect(kMargin, y, BodyWidth(table), kRowHeight), QColor(245, 246, 248));
  int x = kMargin;
  for (size_t c = 0; c < table.columns.size(); ++c) {
    // A cell is custom-painted only when the table has a painter and that column's flag is set.
    // Columns beyond the flag list are drawn as text.
    const bool painted =
        table.painter && c < table.paintedColumns.size() && table.paintedColumns[c];
    if (painted) {
      ui::TCanvas canvas(&painter);  // which keeps the painter's state as it found it
      table.painter(canvas, ui::Bounds(x, y, widths[c], kRowHeight), row, c);
    } else {
      // A row shorter than the column list leaves its remaining cells blank.
      const std::string& text = c < table.rows[row].size() ? table.rows[row][c] : std::string();
      painter.drawText(QRect(x + 4, y, widths[c] - 8, kRowHeight),
                       AlignmentOf(table.columns[c].alignment), Q(text));
    }
    x += widths[c];
  }
}

void DrawPage(QPainter& painter, const ReportTable& table, const Page& page, int index,
              int pageCount, const QString& printedAt) {
  // The page in page units, as large as the device allows without distorting it.
  const QRect device = painter.viewport();
  // For a portrait page, a 1588 × 2246 device gives scale 2. On a device with a wider aspect the
  // height limits the scale and the right side stays unused.
  const double scale = std::min(device.width() / double(PageWidth(table)),
                                device.height() / double(PageHeight(table)));
  painter.setViewport(device.x(), device.y(), qRound(PageWidth(table) * scale),
                      qRound(PageHeight(table) * scale));
  // From here on every coordinate is in page units, whatever the device resolution.
  painter.setWindow(0, 0, PageWidth(table), PageHeight(table));
  painter.fillRect(QRect(0, 0, PageWidth(table), PageHeight(table)), Qt::white);
  painter.setPen(Qt::black);
  DrawHeader(painter, table, index, pageCount, printedAt);

  const std::vector<int> widths = ColumnWidths(table);
  QFont font = painter.font();
  for (const Placed& item : page) {
    const bool bold = item.kind == Placed::Kind::Titles || item.kind == Placed::Kind::Heading;
    // The font is set again only when boldness changes, which happens for titles and headings.
    if (bold != font.bold()) {
      font.setBold(bold);
      painter.setFont(font);
    }
    switch (item.kind) {
      case Placed::Kind::Picture: {
        // save and restore around the callback keep any pen, brush or transform it changes from
        // affecting later items.
        painter.save();
        ui::TCanvas canvas(&painter);
        table.picture.draw(canvas,
                           ui::Bounds(kMargin, item.top, BodyWidth(table), table.picture.height));
        painter.restore();
        break;
      }
      case Placed::Kind::Titles: {
        painter.fillRect(QRect(kMargin, item.top, BodyWidth(table), kTitleRowHeight),
                         QColor(225, 228, 235));
        int x = kMargin;
        for (size_t c = 0; c < table.columns.size(); ++c) {
          painter.drawText(QRect(x + 4, item.top, widths[c] - 8, kTitleRowHeight),
                           AlignmentOf(table.columns[c].alignment), Q(table.columns[c].title));
          x += widths[c];
        }
        painter.drawLine(kMargin, item.top + kTitleRowHeight, kMargin + BodyWidth(table),
                         item.top + kTitleRowHeight);
        break;
      }
      case Placed::Kind::Row:
        DrawRow(painter, table, widths, item.index, item.top);
        break;
      case Placed::Kind::NoRows:
        painter.drawText(QRect(kMargin + 4, item.top, BodyWidth(table) - 8, kRowHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, Q(table.emptyText));
        break;
      case Placed::Kind::Heading:
        painter.drawText(QRect(kMargin, item.top, BodyWidth(table), kHeadingHeight),
                         Qt::AlignLeft | Qt::AlignBottom, Q(table.sections[item.index].heading));
        break;
      case Placed::Kind::Line:
        painter.drawText(QRect(kMargin + 12, item.top, BodyWidth(table) - 12, kLineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         Q(table.sections[item.index].lines[item.line]));
        break;
    }
  }
  // The last item may have been bold, so boldness is cleared before drawing the footer.
  font.setBold(false);
  painter.setFont(font);
  DrawFooter(painter, table);
}

QString PrintedAt() {
  return QDateTime::currentDateTime().toString("dd/MM/yyyy HH:mm");
}

QPageLayout::Orientation OrientationOf(const ReportTable& table) {
  return table.landscape ? QPageLayout::Landscape : QPageLayout::Portrait;
}

}  // namespace

int ReportRowsPerPage() {
  // Rows on a full page of a portrait table with no subtitle or picture: (1051 − 48 − 72 − 24) /
  // 20 = 45, the same count Layout reaches from top 120 after the 24-unit titles.
  return (BodyBottom(ReportTable()) - kMargin - kHeaderHeight - kTitleRowHeight) / kRowHeight;
}

int ReportPageCount(const ReportTable& table) {
  return static_cast<int>(Layout(table).size());
}

std::vector<ui::TBitmap> RenderReportPreview(const ReportTable& table) {
  const std::vector<Page> pages = Layout(table);
  const QString printedAt = PrintedAt();
  std::vector<ui::TBitmap> pictures;
  for (size_t page = 0; page < pages.size(); ++page) {
    ui::TBitmap bitmap(PageWidth(table), PageHeight(table));
    QPainter painter(&bitmap.Image());
    painter.setRenderHint(QPainter::TextAntialiasing);
    DrawPage(painter, table, pages[page], static_cast<int>(page), static_cast<int>(pages.size()),
             printedAt);
    painter.end();
    pictures.push_back(std::move(bitmap));
  }
  return pictures;
}

void PaintReport(const ReportTable& table, QPagedPaintDevice& device) {
  const std::vector<Page> pages = Layout(table);
  QPainter painter;
  if (!painter.begin(&device)) throw rtl::Exception("Não foi possível iniciar a impressão.");
  const QString printedAt = PrintedAt();
  // DrawPage replaces the viewport and window for each page. Saving the first viewport and
  // resetting the transform before each page makes every page start from the same mapping.
  const QRect viewport = painter.viewport();
  for (size_t page = 0; page < pages.size(); ++page) {
    // begin() already opened the first page, so newPage is called only between pages.
    if (page > 0) device.newPage();
    painter.resetTransform();
    painter.setViewport(viewport);
    DrawPage(painter, table, pages[page], static_cast<int>(page), static_cast<int>(pages.size()),
             printedAt);
  }
  painter.end();
}

void ExportReportPdf(const ReportTable& table, const std::string& path) {
  QFile file(Q(path));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw rtl::Exception("Não foi possível gravar o arquivo " + path + ": " +
                         file.errorString().toStdString());
  }
  {
    // The writer lives in its own scope, so its destruction finishes the PDF in the file before
    // the error check below.
    QPdfWriter writer(&file);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), OrientationOf(table), QMarginsF()));
    writer.setResolution(96);
    writer.setTitle(Q(table.title));
    writer.setCreator("Rentabilidade");
    PaintReport(table, writer);
  }
  // A write failure can appear only once the writer has flushed, so the file error is checked
  // after the scope ends.
  if (file.error() != QFileDevice::NoError) {
    throw rtl::Exception("Não foi possível gravar o arquivo " + path + ": " +
                         file.errorString().toStdString());
  }
}

void PrintReport(const ReportTable& table) {
  QPrinter& printer = ui::Printer();
  if (!printer.isValid()) throw rtl::Exception("Nenhuma impressora disponível.");
  // The orientation is set on the shared printer and stays set for whatever prints on it next.
  printer.setPageOrientation(OrientationOf(table));
  PaintReport(table, printer);
}

}  // namespace frm
