#pragma once
// A report: a table with, optionally, a picture above it and sections of text below it, and
// the ways to put it on paper: preview pages, a PDF file and the shared printer. Pages are A4,
// portrait unless the report asks for landscape, drawn in page units (1/96 inch, 794 x 1123 a
// portrait page, 1123 x 794 a landscape one) whatever the device, so that
// preview, PDF and printer show the same layout. Each page carries the title, the code, the
// date and "Página n de m" at the top, the subtitle under them when there is one, and the
// footer at the bottom; a page that holds rows repeats the column titles. The picture comes
// first, on the first page; the rows follow; the sections start after the last row and go on
// to further pages as needed. Column widths are shared out over the page width in proportion
// to the widths given. An empty table still gives one page, which says so (emptyText).

#include <functional>
#include <string>
#include <vector>

#include "ui/graphics.h"
#include "ui/types.h"

class QPagedPaintDevice;

namespace frm {

struct ReportColumn {
  std::string title;
  int width = 100;  // relative
  ui::TAlignment alignment = ui::TAlignment::taLeftJustify;
};

// Draws a cell of a painted column itself, on the page's canvas in page units, inside `rect`
// (nothing clips it: clipping costs much on paper); the cell's text is not drawn then (the
// painter draws whatever the cell shows).
using ReportCellPainter =
    std::function<void(ui::TCanvas& canvas, const ui::TRect& rect, size_t row, size_t column)>;

// A picture above the rows: `height` page units over the page's printable width.
struct ReportPicture {
  int height = 0;
  std::function<void(ui::TCanvas& canvas, const ui::TRect& rect)> draw;
};

// A block of text under the rows: a heading in bold and its lines.
struct ReportSection {
  std::string heading;
  std::vector<std::string> lines;
};

struct ReportTable {
  std::string title;  // e.g. "Rentabilidade"
  std::string code;   // e.g. "PED06900", shown beside the title
  std::vector<ReportColumn> columns;
  std::vector<std::vector<std::string>> rows;  // one text per column
  // Optional parts.
  std::string subtitle;              // a line under the header of every page
  std::string footer;                // default: "<n> registro(s)"
  std::vector<bool> paintedColumns;  // true for a column whose cells `painter` draws
  ReportCellPainter painter;
  ReportPicture picture;
  std::vector<ReportSection> sections;
  bool landscape = false;                      // for a table that needs the width
  std::string emptyText = "Nenhum registro.";  // the line of a table without rows
};

// How many rows fit on a page that holds nothing else (no picture, no subtitle).
int ReportRowsPerPage();
int ReportPageCount(const ReportTable& table);

// The pages as pictures at 96 pixels an inch.
std::vector<ui::TBitmap> RenderReportPreview(const ReportTable& table);

// Draws every page on a paged device (a PDF writer, a printer, a preview's printer), one after
// the other. Raises rtl::Exception when the device cannot be drawn on.
void PaintReport(const ReportTable& table, QPagedPaintDevice& device);

// Writes the report to a PDF file. Raises rtl::Exception naming the file when it cannot be
// written.
void ExportReportPdf(const ReportTable& table, const std::string& path);

// Prints the report on ui::Printer() as it is set up. Raises rtl::Exception when the printer
// cannot be used.
void PrintReport(const ReportTable& table);

}  // namespace frm
