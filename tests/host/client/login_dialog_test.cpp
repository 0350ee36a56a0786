// The login at the host's start and its dialog, against a real object server that keeps named
// users; the user's part is played on the dialog's own widgets while it waits for them.

#include "client/login_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <functional>

#include "net/object_server.h"
#include "orv/valmora.h"
#include "support/fake_users.h"

namespace client {
namespace {

using namespace std::chrono_literals;

// A server that keeps the user ana (none when empty) and serves no object: the host's login
// check names none. The host's connections go to it.
class UsersServer {
 public:
  explicit UsersServer(bool withUsers = true) {
    if (withUsers) users_->Add("ana", "senha-da-ana", "escrita");
    net::ObjectServerOptions options;
    options.authenticator = users_;
    options.badTokenDelay = 0ms;
    options.logger = [](const std::string&) {};
    server_ = std::make_unique<net::ObjectServer>(options);
    server_->Start();
    orv::SetWebServers({{"127.0.0.1", server_->Port()}});
    orv::SetWebLogin(std::nullopt);
  }
  ~UsersServer() { server_->Stop(); }

 private:
  std::shared_ptr<test_support::FakeUsers> users_ = std::make_shared<test_support::FakeUsers>();
  std::unique_ptr<net::ObjectServer> server_;
};

// The login dialog's widgets, as the user finds them.
struct LoginWindow {
  explicit LoginWindow(QDialog& d)
      : dialog(d),
        user(d.findChild<QLineEdit*>("usuario")),
        password(d.findChild<QLineEdit*>("senha")),
        message(d.findChild<QLabel*>("mensagem")),
        enter(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)),
        cancel(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)) {}

  void Enter(const QString& name, const QString& secret) {
    user->setText(name);
    password->setText(secret);
    enter->click();
  }

  QDialog& dialog;
  QLineEdit* user;
  QLineEdit* password;
  QLabel* message;
  QPushButton* enter;
  QPushButton* cancel;
};

// Runs open, which may show the login dialog, and plays the user's part on the dialog once it
// shows; a dialog the part leaves open is cancelled. Returns whether a dialog showed.
bool PlayUser(const std::function<void()>& open, const std::function<void(LoginWindow&)>& part) {
  bool shown = false;
  QTimer timer;  // fires only inside the dialog's own event loop, if one runs
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QDialog*>(widget);
      if (!dialog || !dialog->isVisible()) continue;
      shown = true;
      LoginWindow window(*dialog);
      part(window);
      if (dialog->isVisible()) window.cancel->click();
      return;
    }
    ADD_FAILURE() << "no dialog shows";
  });
  timer.start(0);
  open();
  return shown;
}

TEST(LoginDialog, OffersTheUserNameAndHidesThePassword) {
  UsersServer server;
  PlayUser([] { AskLogin("ana"); },
           [](LoginWindow& window) {
             EXPECT_EQ(window.dialog.windowTitle(), "Rentabilidade - Entrar");
             EXPECT_EQ(window.user->text(), "ana");
             EXPECT_EQ(window.password->echoMode(), QLineEdit::Password);
             EXPECT_EQ(window.dialog.focusWidget(), window.password);
             EXPECT_FALSE(window.message->isVisible());
             EXPECT_EQ(window.enter->text(), "&Entrar");
             EXPECT_EQ(window.cancel->text(), "&Cancelar");
           });
}

// A refusal's text with the seconds it asks to wait written N, as they depend on the clock.
std::string WithoutSeconds(const QString& text) {
  return QString(text).replace(QRegularExpression("[0-9]+ s\\."), "N s.").toStdString();
}

// Each try is typed and sent; a refused one leaves the dialog open with its reason, the user
// name kept and the password cleared.
TEST(LoginDialog, ShowsWhyALoginIsRefusedAndLetsTheUserTryAgain) {
  struct Try {
    const char* user;
    const char* password;
    const char* refusal;                                      // nullptr: accepted
    QLineEdit* LoginWindow::*focus = &LoginWindow::password;  // where the user types next
  };
  const Try wrong = {"ana", "errada", "Senha incorreta para o usuário ana."};
  const struct {
    const char* what;
    std::string offered;
    std::vector<Try> tries;
    std::optional<net::Credentials> result;
  } cases[] = {
      {"the right password", "ana", {{"ana", "senha-da-ana", nullptr}}, {{"ana", "senha-da-ana"}}},
      {"a name typed with spaces",
       "",
       {{" ana ", "senha-da-ana", nullptr}},
       {{"ana", "senha-da-ana"}}},
      {"a wrong password, then the right one",
       "ana",
       {wrong, {"ana", "senha-da-ana", nullptr}},
       {{"ana", "senha-da-ana"}}},
      {"an unknown user",
       "",
       {{"ivo", "senha-do-ivo", "Usuário desconhecido: ivo."}},
       std::nullopt},
      {"the offered name erased",
       "ana",
       {{"", "senha-da-ana", "Informe o usuário.", &LoginWindow::user}},
       std::nullopt},
      {"locked after five wrong passwords",
       "ana",
       {wrong,
        wrong,
        wrong,
        wrong,
        wrong,
        {"ana", "senha-da-ana",
         "Muitas tentativas de acesso malsucedidas a partir deste endereço; tente de novo em N "
         "s."}},
       std::nullopt},
      {"cancelled", "ana", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    UsersServer server;
    std::optional<net::Credentials> result;
    const bool shown = PlayUser(
        [&] { result = AskLogin(c.offered); },
        [&](LoginWindow& window) {
          for (const Try& t : c.tries) {
            window.Enter(t.user, t.password);
            if (!t.refusal) {
              EXPECT_FALSE(window.dialog.isVisible()) << c.what;
              return;
            }
            ASSERT_TRUE(window.dialog.isVisible()) << c.what;
            EXPECT_TRUE(window.message->isVisible()) << c.what;
            EXPECT_EQ(WithoutSeconds(window.message->text()), t.refusal) << c.what;
            EXPECT_EQ(window.user->text(), t.user) << c.what;
            // A refusal of the server clears the password; one before anything was sent keeps it.
            EXPECT_EQ(window.password->text(), t.focus == &LoginWindow::user ? t.password : "")
                << c.what;
            EXPECT_EQ(window.dialog.focusWidget(), window.*t.focus) << c.what;
          }
        });
    EXPECT_TRUE(shown) << c.what;
    ASSERT_EQ(result.has_value(), c.result.has_value()) << c.what;
    if (result) {
      EXPECT_EQ(result->user, c.result->user) << c.what;
      EXPECT_EQ(result->password, c.result->password) << c.what;
    }
  }
}

// The whole login at the start: when it asks, what it ends with, and what it keeps.
TEST(LoginAtStart, AsksOnlyWhenNeededAndKeepsTheUserNameButNeverThePassword) {
  const struct {
    const char* what;
    bool withUsers;
    std::optional<std::string> passwordFile;  // the password read from RENTAB_PASSFILE
    std::optional<std::string> typed;         // the password typed in the dialog, if it shows
    bool dialog;
    bool goesOn;
    int exitCode;
    const char* remembered;  // the user name kept in the configuration afterwards
  } cases[] = {
      {"no users", false, std::nullopt, std::nullopt, false, true, 0, nullptr},
      {"the password file", true, "senha-da-ana", std::nullopt, false, true, 0, nullptr},
      {"a wrong password file", true, "errada", std::nullopt, false, false, 2, nullptr},
      {"the dialog", true, std::nullopt, "senha-da-ana", true, true, 0, "ana"},
      {"the dialog given up", true, std::nullopt, std::nullopt, true, false, 0, nullptr},
  };
  for (const auto& c : cases) {
    UsersServer server(c.withUsers);
    QTemporaryDir dir;
    const QString config = dir.filePath("host.conf");
    std::ofstream(config.toStdString()) << "[tls]\nenabled=0\n";
    ClientSecurity security;
    security.user = "ana";
    security.password = c.passwordFile;
    bool goesOn = false;
    int exitCode = -1;
    std::string refusal;
    const bool shown =
        PlayUser([&] { goesOn = LogInAtStart(security, config.toStdString(), exitCode, refusal); },
                 [&](LoginWindow& window) {
                   if (c.typed) window.Enter("ana", QString::fromStdString(*c.typed));
                 });
    EXPECT_EQ(shown, c.dialog) << c.what;
    EXPECT_EQ(goesOn, c.goesOn) << c.what;
    if (!c.goesOn) {
      EXPECT_EQ(exitCode, c.exitCode) << c.what;
    }
    EXPECT_EQ(refusal, "") << c.what;

    const QSettings settings(config, QSettings::IniFormat);
    EXPECT_EQ(settings.value("tls/enabled").toString(), "0") << c.what;
    EXPECT_EQ(settings.value("login/user").toString(), c.remembered ? c.remembered : "") << c.what;
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("senha")) << c.what;
  }
}

}  // namespace
}  // namespace client
