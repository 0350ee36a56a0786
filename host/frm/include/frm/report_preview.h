#pragma once
// TfrmVisualizar: the modal preview of a report (report_table.h), the one preview of reports
// and listings. The pages stand one under the other in a scrolling view; the user moves from
// page to page (buttons, PgUp, PgDn), fits the page or its width to the window, zooms in and
// out, prints (print dialog through the dialog seam) or saves it as PDF (file name asked
// through the seam), and closes it with Fechar or Esc. Failures of printing or saving are
// shown as errors; the preview stays open.

#include <memory>
#include <string>

#include "frm/report_table.h"
#include "ui/form.h"

namespace ui {
class TLabel;
class TPanel;
class TPrintDialog;
class TSpeedButton;
}  // namespace ui

namespace frm {

class TReportPages;

class TfrmVisualizar : public ui::TForm {
 public:
  TfrmVisualizar(ui::TComponent* owner, ReportTable table);

  ui::TPanel* panBotoes;
  ui::TSpeedButton* sbtAnterior;
  ui::TSpeedButton* sbtProxima;
  ui::TLabel* lblPagina;
  ui::TSpeedButton* sbtAjustarPagina;
  ui::TSpeedButton* sbtAjustarLargura;
  ui::TSpeedButton* sbtReduzir;
  ui::TSpeedButton* sbtAmpliar;
  ui::TLabel* lblZoom;
  ui::TSpeedButton* sbtImprimir;
  ui::TSpeedButton* sbtSalvarPdf;
  ui::TSpeedButton* sbtFechar;
  TReportPages* pgsPaginas;
  ui::TPrintDialog* prdImprimir;

  const ReportTable& Table() const { return *table_; }
  // The page at the top of the view (0-based) and how many there are.
  int PageIndex() const;
  int PageCount() const;
  void ShowPage(int index);
  // The scale of the pages, 1 being their printed size at the screen's resolution.
  double Zoom() const;
  void FitPage();
  void FitWidth();
  void ZoomIn();
  void ZoomOut();
  // Asks for the printer, then prints. Returns whether it printed.
  bool Imprimir();
  // Asks for a file name, then writes the PDF (SaveReportPdf). Returns the path written,
  // empty when the user cancelled.
  std::string SalvarPdf();

 private:
  void UpdateState();
  std::shared_ptr<const ReportTable> table_;  // shared with the pages' view
};

// Shows the preview of `table` modally and returns when it is closed.
void ShowReportPreview(const ReportTable& table);

// Asks for the PDF's file name through the dialog seam ("Salvar PDF", PDF files, ".pdf" added
// when missing), offering <folder of the last PDF saved, else the home folder>/<code or
// title>.pdf, writes the report there and says where. Returns the path, empty when cancelled.
// Raises rtl::Exception when the file cannot be written.
std::string SaveReportPdf(const ReportTable& table);

// The path SaveReportPdf offers for `table`: "<code> <title>.pdf" in the folder of the last save
// (the home folder at first).
std::string SuggestedPdfPath(const ReportTable& table);

}  // namespace frm
