// hostclient: the desktop client that hosts the screen modules.
//   hostclient [--server HOST:PORT[,HOST:PORT...]] [--modules FILE] [--config FILE] [--open
//   CODE]...
//              [--screenshot FILE.png]
//   hostclient [--server HOST:PORT] [--modules FILE] --report CODE [--report-name NAME]
//              [--de dd/mm/aaaa] [--ate dd/mm/aaaa] --pdf FILE.pdf
// The server addresses come from --server, RENTAB_SERVER, the configuration file or the default
// (server_config.h); TLS and the user from --tls, --ca, --user, the environment or the
// configuration file (security_config.h). When the servers keep named users, the login comes
// from RENTAB_PASSFILE or a login dialog, before any screen opens; --report takes it from
// RENTAB_PASSFILE only, and without it stops (exit 1) saying so. --open opens modules at start;
// --screenshot then writes a PNG of the main window (with any modal window drawn over it) and
// exits. --report writes the PDF of a registered report without a window (report_command.h) and
// exits: 0 written, 1 failed. A bad command line or configuration exits with 2.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <optional>

#include "client/login.h"
#include "client/login_dialog.h"
#include "client/module_list.h"
#include "client/module_loader.h"
#include "client/security_config.h"
#include "client/server_config.h"
#include "main_window.h"
#include "orv/valmora.h"
#include "report_command.h"
#include "rtl/exceptions.h"
#include "ui/application.h"

namespace {

struct Options {
  std::optional<std::string> server;
  bool tls = false;
  std::optional<std::string> ca;
  std::optional<std::string> user;
  std::string modules;
  std::string config;
  QStringList open;
  QString screenshot;
  std::string report;
  std::optional<std::string> reportName;
  std::optional<frm::ReportPeriod> period;
  std::string pdf;
};

Options ParseOptions(const QApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription("Cliente de Rentabilidade");
  parser.addHelpOption();
  const QCommandLineOption server("server",
                                  "Servidores de aplicação do mesmo banco, em ordem de preferência "
                                  "(HOST:PORTA[,HOST:PORTA...]).",
                                  "HOST:PORTA");
  const QCommandLineOption modules("modules", "Lista de módulos (padrão: modules.conf).",
                                   "ARQUIVO");
  const QCommandLineOption config("config", "Arquivo de configuração.", "ARQUIVO");
  const QCommandLineOption open("open", "Abre o módulo ao iniciar.", "CÓDIGO");
  const QCommandLineOption screenshot("screenshot", "Grava a janela em PNG e sai.", "ARQUIVO");
  const QCommandLineOption tls("tls", "Conecta com criptografia (TLS).");
  const QCommandLineOption ca("ca", "Autoridades certificadoras aceitas (PEM; liga o TLS).",
                              "ARQUIVO");
  const QCommandLineOption user("user",
                                "Usuário do login (a senha vem de RENTAB_PASSFILE ou da "
                                "janela de login).",
                                "NOME");
  const QCommandLineOption report("report", "Gera o relatório do código, sem janela, e sai.",
                                  "CÓDIGO");
  const QCommandLineOption pdf("pdf", "Arquivo PDF do relatório de --report.", "ARQUIVO");
  const QCommandLineOption reportName(
      "report-name", "Nome do relatório de --report (padrão: o primeiro do código).", "NOME");
  const QCommandLineOption from(
      "de", "Primeiro dia do período do relatório (padrão: 29 dias antes de --ate).", "dd/mm/aaaa");
  const QCommandLineOption to("ate", "Último dia do período do relatório (padrão: hoje).",
                              "dd/mm/aaaa");
  parser.addOptions({server, tls, ca, user, modules, config, open, screenshot, report, reportName,
                     from, to, pdf});
  parser.process(app);

  Options options;
  if (parser.isSet(server)) options.server = parser.value(server).toStdString();
  options.tls = parser.isSet(tls);
  if (parser.isSet(ca)) options.ca = parser.value(ca).toStdString();
  if (parser.isSet(user)) options.user = parser.value(user).toStdString();
  options.modules = parser.isSet(modules)
                        ? parser.value(modules).toStdString()
                        : QDir(app.applicationDirPath()).filePath("modules.conf").toStdString();
  options.config =
      parser.isSet(config) ? parser.value(config).toStdString() : client::DefaultConfigFilePath();
  options.open = parser.values(open);
  options.screenshot = parser.value(screenshot);
  options.report = parser.value(report).toStdString();
  options.pdf = parser.value(pdf).toStdString();
  if (options.report.empty() != options.pdf.empty()) {
    throw rtl::Exception("--report e --pdf são usados juntos: o código do relatório e o arquivo.");
  }
  if (options.report.empty() &&
      (parser.isSet(reportName) || parser.isSet(from) || parser.isSet(to))) {
    throw rtl::Exception("--report-name, --de e --ate só valem com --report.");
  }
  auto optional = [&](const QCommandLineOption& option) {
    return parser.isSet(option) ? std::optional(parser.value(option).toStdString()) : std::nullopt;
  };
  options.reportName = optional(reportName);
  options.period = client::ReportPeriodOf(optional(from), optional(to));
  return options;
}

std::optional<std::string> Environment(const char* name) {
  const QByteArray value = qgetenv(name);
  return value.isEmpty() ? std::nullopt : std::optional<std::string>(value.toStdString());
}

// The main window as the user sees it, with the modal window in front drawn over it.
QImage Snapshot(QWidget* mainWindow) {
  QImage image = mainWindow->grab().toImage();
  QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal != mainWindow) {
    QPainter painter(&image);
    const QImage top = modal->grab().toImage();
    painter.drawImage((image.width() - top.width()) / 2, (image.height() - top.height()) / 2, top);
  }
  return image;
}

// A report written from a script needs no display: without a chosen platform it draws
// offscreen. Its standard error carries only its own line: the toolkit's notices about the
// session it runs in (no runtime folder under a scheduler...) are left out.
void PrepareForReport(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument != "--report" && !argument.starts_with("--report=")) continue;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
      if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "hostclient: %s\n", text.toLocal8Bit().constData());
      }
    });
    return;
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  PrepareForReport(argc, argv);
  QApplication app(argc, argv);
  // The user's settings (the screens' column widths) go beside host.conf:
  // ~/.config/rentabilidade/rentabilidade.conf.
  QApplication::setOrganizationName("rentabilidade");
  QApplication::setApplicationName("rentabilidade");
  if (!ui::InstallQtTranslations()) {
    std::fprintf(stderr,
                 "hostclient: tradução do Qt para o português não encontrada; os diálogos do Qt "
                 "ficam em inglês (instale qt6-translations-l10n)\n");
  }

  Options options;
  std::vector<client::ModuleEntry> modules;
  client::ClientSecurity security;
  try {
    options = ParseOptions(app);
    const QByteArray environment = qgetenv(client::kServerEnvironmentVariable);
    std::vector<net::ServerAddress> servers;
    for (const client::ServerAddress& address : client::ResolveServerAddresses(
             {options.server,
              environment.isEmpty() ? std::nullopt
                                    : std::optional<std::string>(environment.toStdString()),
              options.config})) {
      servers.push_back({address.host, address.port});
    }
    orv::SetWebServers(servers);
    security = client::ResolveSecurity(
        {options.tls, options.ca, options.user, Environment(client::kTlsEnvironmentVariable),
         Environment(client::kCaEnvironmentVariable), Environment(client::kUserEnvironmentVariable),
         Environment(client::kPassFileEnvironmentVariable), options.config});
    orv::SetWebTls(security.tls);
    modules = client::ReadModuleList(options.modules);
  } catch (const rtl::Exception& error) {
    std::fprintf(stderr, "hostclient: %s\n", error.what());
    return 2;
  }
  if (!options.report.empty()) {
    // The report reads as the user: logged in first, from the password file alone.
    if (const auto failure = client::LogInWithoutDialog(security)) {
      std::fprintf(stderr, "hostclient: %s\n", failure->c_str());
      return 1;
    }
    return client::RunReportCommand(
        {options.report, options.reportName, options.period, options.pdf}, modules);
  }

  int exitCode = 0;
  std::string refusal;
  if (!client::LogInAtStart(security, options.config, exitCode, refusal)) return exitCode;
  {
    client::ModuleLoader loader(client::HostPackages());
    auto* window = ui::Application().CreateForm<client::MainWindow>(nullptr, &loader, modules);
    ui::Application().SetMainForm(window);
    window->Show();
    window->StartServerProbe();
    if (!refusal.empty()) {
      std::fprintf(stderr, "hostclient: %s\n", refusal.c_str());
      window->ShowRefusal(refusal);
    }

    QTimer::singleShot(0, [&] {
      for (const QString& code : options.open) {
        if (!window->OpenModuleSafely(code.toStdString())) exitCode = 1;
      }
    });
    if (!options.screenshot.isEmpty()) {
      // Taken once the screens opened at start have shown and painted.
      QTimer::singleShot(400, [&] {
        QWidget* top = window->Widget()->window();
        if (!Snapshot(top).save(options.screenshot, "PNG")) {
          std::fprintf(stderr, "hostclient: não foi possível gravar %s\n",
                       options.screenshot.toLocal8Bit().constData());
          exitCode = 1;
        }
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != top) {
          modal->close();
        }
        QTimer::singleShot(0, [] { ui::Application().Terminate(); });
      });
    }
    ui::Application().Run();
    // Screens belong to the modules' code: destroy them before the modules are unloaded.
    ui::Application().Shutdown();
  }
  return exitCode;
}
