/*
 * Builds the application's MDI main frame and keeps its status bar current. The constructor
 * creates the menus and the bottom panel with two labels. It shows the server as not yet checked
 * and registers two orv listeners: one for a change of server and one for local cache news. The
 * destructor removes both listeners. StartServerProbe must be called separately before the server
 * label can say whether the server answers. lblMensagem is shared by cache events, refusals and
 * module openings; statusMessage_ lets a cache timer clear only its own text, and a stored refusal
 * stops module openings from overwriting it.
 */
#include "main_window.h"

#include <QMdiArea>
#include <QTimer>
#include <QWidget>

#include "client/server_probe.h"
#include "orv/valmora.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/label.h"
#include "ui/menus.h"
#include "ui/panel.h"

namespace client {

MainWindow::MainWindow(ui::TComponent* owner, ModuleLoader* loader,
                       std::vector<ModuleEntry> modules)
    : ui::TForm(owner), loader_(loader), modules_(std::move(modules)) {
  SetName("frmPrincipal");
  SetCaption("Rentabilidade - Cliente");
  SetFormStyle(ui::TFormStyle::fsMDIForm);
  SetBounds(40, 40, 1000, 640);

  mnuPrincipal = new ui::TMainMenu(this);
  mnuModulos = new ui::TMenuItem(this);
  mnuModulos->SetCaption("&Módulos");
  for (const ModuleEntry& entry : modules_) {
    auto* item = new ui::TMenuItem(this);
    item->SetName("mnu" + entry.code);
    item->SetCaption(entry.code + " - " + entry.caption);
    // The item copies its code, and OpenModule looks the entry up again in modules_ by that code
    // at each click.
    item->OnClick = [this, code = entry.code](ui::TComponent*) { OpenModule(code); };
    mnuModulos->Add(item);
  }
  // With no modules the menu would hold only Sair, so a disabled line says the list is empty.
  if (modules_.empty()) {
    auto* none = new ui::TMenuItem(this);
    none->SetCaption("(nenhum módulo na lista)");
    none->SetEnabled(false);
    mnuModulos->Add(none);
  }
  auto* sair = new ui::TMenuItem(this);
  sair->SetCaption("&Sair");
  sair->OnClick = [this](ui::TComponent*) { Close(); };
  mnuModulos->Add(sair);
  mnuPrincipal->Add(mnuModulos);

  auto* janela = new ui::TMenuItem(this);
  janela->SetCaption("&Janela");
  auto* cascata = new ui::TMenuItem(this);
  cascata->SetCaption("&Cascata");
  auto* ladoALado = new ui::TMenuItem(this);
  ladoALado->SetCaption("&Lado a lado");
  janela->Add(cascata);
  janela->Add(ladoALado);
  mnuPrincipal->Add(janela);
  // The MDI area is looked up at each click; when none is found, the click does nothing.
  auto mdiArea = [this] { return ClientWidget()->findChild<QMdiArea*>(); };
  cascata->OnClick = [mdiArea](ui::TComponent*) {
    if (QMdiArea* area = mdiArea()) area->cascadeSubWindows();
  };
  ladoALado->OnClick = [mdiArea](ui::TComponent*) {
    if (QMdiArea* area = mdiArea()) area->tileSubWindows();
  };

  auto* ajuda = new ui::TMenuItem(this);
  ajuda->SetCaption("A&juda");
  auto* sobre = new ui::TMenuItem(this);
  sobre->SetCaption("&Sobre...");
  sobre->OnClick = [](ui::TComponent*) {
    // The address is read at click time, so it names the server in use now rather than the one at
    // startup.
    ui::ShowInformation("Rentabilidade - Cliente\nServidor de aplicação: " + orv::WebURL() + ":" +
                        std::to_string(orv::WebPort()));
  };
  ajuda->Add(sobre);
  mnuPrincipal->Add(ajuda);
  SetMenu(mnuPrincipal);

  panStatus = new ui::TPanel(this);
  panStatus->SetName("panStatus");
  panStatus->SetParent(this);
  panStatus->SetAlign(ui::TAlign::alBottom);
  panStatus->SetHeight(24);
  lblServidor = new ui::TLabel(this);
  lblServidor->SetName("lblServidor");
  lblServidor->SetParent(panStatus);
  lblServidor->SetBounds(8, 4, 500, 16);
  lblMensagem = new ui::TLabel(this);
  lblMensagem->SetName("lblMensagem");
  lblMensagem->SetParent(panStatus);
  lblMensagem->SetBounds(520, 4, 460, 16);
  // Starts as "verificando..." in the default colour, until the probe or the server listener
  // reports.
  ShowServerState(false, false);

  // A screen's connection moved to another server: name it, and ask it at once.
  serverListener_ = orv::AddWebServerListener([this] {
    ShowServerState(false, false);
    // probe_ is null until StartServerProbe runs, so before that only the label is reset.
    if (probe_) probe_->Restart();
  });
  cacheListener_ = orv::AddLocalCacheListener(
      [this](const orv::LocalCacheEvent& event) { ShowCacheEvent(event); });
}

// Both callbacks capture this, so they are removed before the window goes.
MainWindow::~MainWindow() {
  orv::RemoveWebServerListener(serverListener_);
  orv::RemoveLocalCacheListener(cacheListener_);
}

void MainWindow::StartServerProbe() {
  probe_ = std::make_unique<ServerProbe>();
  // probe_ is also the context object, so the connection ends with the probe. ServerProbe emits
  // Changed only when its answer differs from the last one.
  QObject::connect(probe_.get(), &ServerProbe::Changed, probe_.get(),
                   [this](bool answering) { ShowServerState(true, answering); });
  probe_->Start();
}

void MainWindow::ShowRefusal(const std::string& message) {
  // Once set, later module openings leave lblMensagem alone (see OpenModule). A cache event can
  // still replace the text.
  refusal_ = message;
  lblMensagem->SetCaption(message);
  if (QWidget* widget = lblMensagem->Widget()) {
    widget->setStyleSheet("color: #b42318;");
    widget->setToolTip(QString::fromStdString(message));  // the whole text, however long
  }
}

void MainWindow::ShowServerState(bool known, bool answering) {
  // For example, host srv on port 2111 gives "srv:2111". The label then reads "Servidor srv:2111
  // (TLS, user): respondendo", or "(sem TLS)" when no login is set.
  const std::string address = orv::WebURL() + ":" + std::to_string(orv::WebPort());
  const char* state = !known ? "verificando..." : answering ? "respondendo" : "sem resposta";
  // Whether the link is encrypted (a TLS client never falls back to plain text), and who.
  std::string access = orv::WebTls().enabled ? " (TLS" : " (sem TLS";
  access += orv::WebLogin() ? ", " + orv::WebLogin()->user + ")" : ")";
  lblServidor->SetCaption("Servidor " + address + access + ": " + state);
  if (QWidget* widget = lblServidor->Widget()) {
    // The empty style sheet restores the default colour while the state is unknown.
    widget->setStyleSheet(!known ? "" : answering ? "color: #1a7f37;" : "color: #b42318;");
  }
}

void MainWindow::ShowCacheEvent(const orv::LocalCacheEvent& event) {
  using Kind = orv::LocalCacheEvent::Kind;
  const std::string& name = event.caption;
  std::string text;
  // Five seconds applies to Refreshed; Queued and Failed set their own times.
  std::chrono::seconds shown{5};
  switch (event.kind) {
    case Kind::Queued:
      text = "Atualizando a cópia local de " + name + "...";
      shown = std::chrono::seconds(30);  // the refresh's end replaces it sooner
      break;
    case Kind::Refreshed:
      text = "Cópia local de " + name + " atualizada.";
      break;
    case Kind::Failed:
      // The next request tries again; the reason is in the hint.
      text = "Não foi possível atualizar a cópia local de " + name + ".";
      shown = std::chrono::seconds(12);
      break;
  }
  lblMensagem->SetCaption(text);
  lblMensagem->SetHint(event.detail);  // the technical reason, for whoever looks closer
  // The line goes away by itself, unless another message took its place meanwhile.
  const int shownMessage = ++statusMessage_;
  // The label's widget is the timer's context, so the callback is dropped if that widget is
  // destroyed first.
  QTimer::singleShot(shown, lblMensagem->Widget(), [this, shownMessage] {
    ui::CallSafely([&] {
      if (shownMessage != statusMessage_) return;
      lblMensagem->SetCaption("");
      lblMensagem->SetHint("");
    });
  });
}

void MainWindow::OpenModule(const std::string& code) {
  auto entry = std::find_if(modules_.begin(), modules_.end(),
                            [&](const ModuleEntry& e) { return e.code == code; });
  // A code missing from the list, such as a stale caller's code, raises ModuleError before
  // anything is loaded.
  if (entry == modules_.end()) {
    throw ModuleError("Módulo " + code + " não consta na lista de módulos.");
  }
  // The reference returned is held by loader_, not by this window.
  LoadedModule& module = loader_->Load(entry->library);
  module.IniProc(rtl::Variant(code));
  // Bumping the counter keeps a pending cache timer from blanking the module caption written
  // below.
  ++statusMessage_;
  // A refusal of the server stays in view: the screen cannot work until it is dealt with.
  if (refusal_.empty())
    lblMensagem->SetCaption(entry->caption + " (" + module.Name() + " " + module.VersionText() +
                            ")");
}

bool MainWindow::OpenModuleSafely(const std::string& code) noexcept {
  try {
    OpenModule(code);
    return true;
  } catch (...) {
    // The caught failure goes to the application's handler, and the window stays open.
    ui::Application().HandleCurrentException();
    return false;
  }
}

}  // namespace client
