/*
 * Shows a report in a modal preview window with page navigation, zoom, printing and PDF saving.
 * The form keeps the report as one shared, immutable table. The page view paints that table
 * through PaintReport each time Qt's print preview widget asks for it. Every button, key and
 * preview change ends in UpdateState, which rewrites the page and zoom labels and enables or
 * disables the arrows. Saving to PDF asks for a path, suggests a name in the folder last used
 * during this process, and remembers that folder only after the export succeeds.
 */
#include "frm/report_preview.h"

#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QShortcut>

#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/panel.h"
#include "ui/printers.h"
#include "ui/speed_button.h"

namespace frm {
namespace {

// Each zoom step multiplies or divides the factor by 1.25, so two steps in from 100% give about
// 156%.
constexpr double kZoomStep = 1.25;

// The printer the preview draws on holds no printer of the system: it only measures the page.
struct PreviewPrinter {
  // Screen resolution with a full page and no margins makes the preview sheet a whole A4 page with
  // nothing reserved, and PaintReport's painting fills it edge to edge.
  PreviewPrinter() : printer(QPrinter::ScreenResolution) {
    printer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    printer.setFullPage(true);
  }
  QPrinter printer;
};

// The preview widget with its printer, which must outlive it.
class PagesWidget : private PreviewPrinter, public QPrintPreviewWidget {
 public:
  PagesWidget() : QPrintPreviewWidget(&printer) {}
};

ui::TSpeedButton* AddButton(ui::TWinControl* parent, const char* name, const char* caption,
                            const char* hint, int left, int width) {
  // The button belongs to the panel's owner, which frees it, and is parented to the panel for
  // display. It is 26 high at top 4, which fits inside the 34-high button panel.
  auto* button = new ui::TSpeedButton(parent->Owner());
  button->SetName(name);
  button->SetParent(parent);
  button->SetCaption(caption);
  button->SetHint(hint);
  button->SetBounds(left, 4, width, 26);
  return button;
}

ui::TLabel* AddLabel(ui::TWinControl* parent, const char* name, int left, int width) {
  auto* label = new ui::TLabel(parent->Owner());
  label->SetName(name);
  label->SetParent(parent);
  label->SetBounds(left, 9, width, 18);
  return label;
}

// This is a function-local static, so the folder lasts across previews for the life of the
// process. An empty value means no PDF has been saved yet.
std::string& LastPdfFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

// The pages of the report, one under the other, drawn by the report's own painting.
class TReportPages : public ui::TControl {
 public:
  // The control holds a share of the table, so the paint callback can read it for as long as the
  // widget may repaint.
  TReportPages(ui::TComponent* owner, std::shared_ptr<const ReportTable> table)
      : ui::TControl(owner, new PagesWidget), table_(std::move(table)) {
    View()->setViewMode(QPrintPreviewWidget::SinglePageView);
    View()->setOrientation(table_->landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    // paintRequested fires each time the widget rebuilds its pages. The report is painted again
    // onto the printer the widget supplies, and the call goes through ui::CallSafely.
    QObject::connect(
        View(), &QPrintPreviewWidget::paintRequested, View(),
        [this](QPrinter* printer) { ui::CallSafely([&] { PaintReport(*table_, *printer); }); });
  }
  // Widget() is the PagesWidget passed to TControl in the constructor, so this downcast always
  // matches.
  QPrintPreviewWidget* View() const { return static_cast<QPrintPreviewWidget*>(Widget()); }

 private:
  std::shared_ptr<const ReportTable> table_;
};

// The table is moved into one shared const copy. The page view, printing and PDF export all read
// that same copy.
TfrmVisualizar::TfrmVisualizar(ui::TComponent* owner, ReportTable table)
    : ui::TForm(owner), table_(std::make_shared<const ReportTable>(std::move(table))) {
  SetName("frmVisualizar");
  SetCaption("Visualizar - " + table_->title);
  SetBounds(120, 40, 900, 720);

  panBotoes = new ui::TPanel(this);
  panBotoes->SetName("panBotoes");
  panBotoes->SetParent(this);
  panBotoes->SetAlign(ui::TAlign::alTop);
  panBotoes->SetHeight(34);
  sbtAnterior = AddButton(panBotoes, "sbtAnterior", "◀", "Página anterior (PgUp)", 4, 30);
  sbtProxima = AddButton(panBotoes, "sbtProxima", "▶", "Próxima página (PgDn)", 36, 30);
  lblPagina = AddLabel(panBotoes, "lblPagina", 72, 110);
  sbtAjustarPagina =
      AddButton(panBotoes, "sbtAjustarPagina", "Página", "Ajustar a página à janela", 186, 60);
  sbtAjustarLargura =
      AddButton(panBotoes, "sbtAjustarLargura", "Largura", "Ajustar a largura à janela", 248, 64);
  sbtReduzir = AddButton(panBotoes, "sbtReduzir", "−", "Reduzir (-)", 316, 30);
  sbtAmpliar = AddButton(panBotoes, "sbtAmpliar", "+", "Ampliar (+)", 348, 30);
  lblZoom = AddLabel(panBotoes, "lblZoom", 384, 50);
  sbtImprimir = AddButton(panBotoes, "sbtImprimir", "Imprimir...", "Imprimir (Ctrl+P)", 440, 90);
  sbtSalvarPdf =
      AddButton(panBotoes, "sbtSalvarPdf", "Salvar PDF...", "Salvar como PDF (Ctrl+S)", 534, 100);
  sbtFechar = AddButton(panBotoes, "sbtFechar", "Fechar", "Fechar (Esc)", 638, 70);

  pgsPaginas = new TReportPages(this, table_);
  pgsPaginas->SetName("pgsPaginas");
  pgsPaginas->SetParent(this);
  pgsPaginas->SetAlign(ui::TAlign::alClient);

  prdImprimir = new ui::TPrintDialog(this);
  prdImprimir->SetName("prdImprimir");

  // The arrows ask for the page before or after the current one without checking bounds, because
  // ShowPage clamps the index.
  sbtAnterior->OnClick = [this](ui::TComponent*) { ShowPage(PageIndex() - 1); };
  sbtProxima->OnClick = [this](ui::TComponent*) { ShowPage(PageIndex() + 1); };
  sbtAjustarPagina->OnClick = [this](ui::TComponent*) { FitPage(); };
  sbtAjustarLargura->OnClick = [this](ui::TComponent*) { FitWidth(); };
  sbtReduzir->OnClick = [this](ui::TComponent*) { ZoomOut(); };
  sbtAmpliar->OnClick = [this](ui::TComponent*) { ZoomIn(); };
  sbtImprimir->OnClick = [this](ui::TComponent*) { Imprimir(); };
  sbtSalvarPdf->OnClick = [this](ui::TComponent*) { SalvarPdf(); };
  sbtFechar->OnClick = [this](ui::TComponent*) { Close(); };

  // The keys work wherever the focus is inside the preview.
  const std::pair<QKeySequence, std::function<void()>> keys[] = {
      {QKeySequence(Qt::Key_Escape), [this] { Close(); }},
      {QKeySequence(Qt::Key_PageUp), [this] { ShowPage(PageIndex() - 1); }},
      {QKeySequence(Qt::Key_PageDown), [this] { ShowPage(PageIndex() + 1); }},
      {QKeySequence(Qt::Key_Plus), [this] { ZoomIn(); }},
      {QKeySequence(Qt::Key_Minus), [this] { ZoomOut(); }},
      {QKeySequence(QKeySequence::Print), [this] { Imprimir(); }},
      {QKeySequence(QKeySequence::Save), [this] { SalvarPdf(); }},
  };
  // Each shortcut is a child of the form's widget and uses WindowShortcut, so it fires wherever
  // the focus is in that window. The action is captured by value because the keys array ends with
  // the constructor.
  for (const auto& [key, action] : keys) {
    auto* shortcut = new QShortcut(key, Widget());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, shortcut,
                     [action] { ui::CallSafely(action); });
  }
  // previewChanged also covers changes the widget makes by itself, which keeps the labels in step
  // with it.
  QObject::connect(pgsPaginas->View(), &QPrintPreviewWidget::previewChanged, pgsPaginas->View(),
                   [this] { ui::CallSafely([this] { UpdateState(); }); });

  // Building the preview now means the page count is known before FitWidth calls UpdateState to
  // write the labels.
  pgsPaginas->View()->updatePreview();
  FitWidth();
}

// The widget numbers pages from 1. This turns that into a 0-based index, and the floor at 0 makes
// an empty preview read as the first page.
int TfrmVisualizar::PageIndex() const {
  return std::max(0, pgsPaginas->View()->currentPage() - 1);
}

int TfrmVisualizar::PageCount() const {
  return pgsPaginas->View()->pageCount();
}

void TfrmVisualizar::ShowPage(int index) {
  // With 5 pages, index -1 becomes 0 and index 7 becomes 4, then 1 is added for the widget's
  // numbering. With 0 pages the upper bound is also 0.
  pgsPaginas->View()->setCurrentPage(std::clamp(index, 0, std::max(0, PageCount() - 1)) + 1);
  UpdateState();
}

double TfrmVisualizar::Zoom() const {
  return pgsPaginas->View()->zoomFactor();
}

void TfrmVisualizar::FitPage() {
  pgsPaginas->View()->fitInView();
  UpdateState();
}

void TfrmVisualizar::FitWidth() {
  pgsPaginas->View()->fitToWidth();
  UpdateState();
}

void TfrmVisualizar::ZoomIn() {
  pgsPaginas->View()->zoomIn(kZoomStep);
  UpdateState();
}

void TfrmVisualizar::ZoomOut() {
  pgsPaginas->View()->zoomOut(kZoomStep);
  UpdateState();
}

void TfrmVisualizar::UpdateState() {
  const int page = PageIndex();
  lblPagina->SetCaption("Página " + std::to_string(page + 1) + " de " +
                        std::to_string(PageCount()));
  // A zoom factor of 1.5625 shows as "156%".
  lblZoom->SetCaption(std::to_string(qRound(Zoom() * 100)) + "%");
  sbtAnterior->SetEnabled(page > 0);
  // With no pages, or on the last page, the next-page arrow is disabled.
  sbtProxima->SetEnabled(page + 1 < PageCount());
}

bool TfrmVisualizar::Imprimir() {
  // A cancelled dialog returns false and prints nothing.
  if (!prdImprimir->Execute()) return false;
  PrintReport(*table_);
  return true;
}

std::string TfrmVisualizar::SalvarPdf() {
  return SaveReportPdf(*table_);
}

// The form is created without an owner. Its OnClose asks for caFree so the form is freed once
// closed, and ShowModal blocks until then.
void ShowReportPreview(const ReportTable& table) {
  auto* preview = ui::Application().CreateForm<TfrmVisualizar>(nullptr, table);
  preview->OnClose = [](ui::TComponent*, ui::TCloseAction& action) {
    action = ui::TCloseAction::caFree;
  };
  preview->ShowModal();
}

std::string SuggestedPdfPath(const ReportTable& table) {
  // Code and title, so that two reports of one code saved in one folder do not overwrite each
  // other.
  std::string base = table.code;
  // For example, code "R01" and title "Vendas" give "R01 Vendas.pdf", a title alone gives
  // "Vendas.pdf", and neither gives "relatorio.pdf".
  if (!table.title.empty()) base += (base.empty() ? "" : " ") + table.title;
  if (base.empty()) base = "relatorio";
  const QDir folder(LastPdfFolder().empty() ? QDir::homePath()
                                            : QString::fromStdString(LastPdfFolder()));
  return folder.filePath(QString::fromStdString(base + ".pdf")).toStdString();
}

std::string SaveReportPdf(const ReportTable& table) {
  const std::optional<std::string> path =
      ui::PromptSaveFile("Salvar PDF", SuggestedPdfPath(table), "Arquivos PDF (*.pdf)", "pdf");
  // A cancelled prompt or an empty path returns an empty string, meaning nothing was saved.
  if (!path || path->empty()) return {};
  ExportReportPdf(table, *path);
  // ExportReportPdf throws when writing fails, so the folder is remembered and the message shown
  // only after a successful write.
  LastPdfFolder() = QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString();
  ui::ShowInformation("Relatório salvo em " + *path + ".");
  return *path;
}

}  // namespace frm
