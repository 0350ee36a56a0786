/*
 * Runs the host's login at start and shows the login dialog. LogInAtStart first checks with no
 * login; only a LoginRequired answer goes further, to the password file through LogInWith or else
 * to AskLogin. AskLogin's OK handler checks each try with CheckLogin itself and closes the dialog
 * only on acceptance. A dialog login is then set with orv::SetWebLogin without a second check, and
 * its user name kept through RememberUser.
 */
#include "client/login_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "client/login.h"
#include "orv/valmora.h"

namespace client {

std::optional<net::Credentials> AskLogin(const std::string& user) {
  QDialog dialog;
  dialog.setWindowTitle("Rentabilidade - Entrar");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("O servidor de aplicação exige usuário e senha."));
  auto* form = new QFormLayout;
  auto* userEdit = new QLineEdit(QString::fromStdString(user));
  userEdit->setObjectName("usuario");
  userEdit->setMaxLength(64);
  auto* passwordEdit = new QLineEdit;
  passwordEdit->setObjectName("senha");
  passwordEdit->setEchoMode(QLineEdit::Password);
  passwordEdit->setMaxLength(1024);
  form->addRow("&Usuário:", userEdit);
  form->addRow("&Senha:", passwordEdit);
  layout->addLayout(form);
  auto* message = new QLabel;
  message->setObjectName("mensagem");
  message->setTextFormat(Qt::PlainText);  // the server's words, never markup
  message->setWordWrap(true);
  message->setStyleSheet("color: #b42318;");
  message->hide();
  layout->addWidget(message);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText("&Entrar");
  buttons->button(QDialogButtonBox::Cancel)->setText("&Cancelar");
  layout->addWidget(buttons);
  (user.empty() ? userEdit : passwordEdit)->setFocus();

  std::optional<net::Credentials> accepted;
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // The OK button goes to this handler, not to QDialog::accept, so a refused try leaves the dialog
  // open; the by-reference captures stay valid because exec blocks until it closes.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    const net::Credentials login{userEdit->text().trimmed().toStdString(),
                                 passwordEdit->text().toStdString()};
    if (login.user.empty()) {
      message->setText("Informe o usuário.");
      message->show();
      userEdit->setFocus();
      return;
    }
    // CheckLogin is synchronous, with a ten-second connect timeout, so the wait cursor marks the
    // frozen window.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LoginCheck check = CheckLogin(login);
    QApplication::restoreOverrideCursor();
    if (check.result == LoginCheck::Result::Accepted) {
      accepted = login;
      dialog.accept();
      return;
    }
    message->setText(QString::fromStdString(check.message));
    message->show();
    // Only the password is cleared; the user name stays for the next try.
    passwordEdit->clear();
    passwordEdit->setFocus();
  });
  dialog.exec();
  return accepted;
}

bool LogInAtStart(const ClientSecurity& security, const std::string& configFile, int& exitCode,
                  std::string& refusal) {
  const LoginCheck first = CheckLogin(std::nullopt);
  // A server that refuses the link itself (TLS on one side only, a bad token) is told at once.
  if (first.result == LoginCheck::Result::Refused) refusal = first.message;
  // Accepted, Unreachable and Refused all let the program go on; a refusal is reported later
  // through refusal.
  if (first.result != LoginCheck::Result::LoginRequired) return true;
  if (security.password) {
    if (const auto failure = LogInWith({security.user, *security.password})) {
      std::fprintf(stderr, "hostclient: %s\n", failure->c_str());
      // A rejected password file ends the program with 2, with no dialog offered as fallback.
      exitCode = 2;
      return false;
    }
    return true;
  }
  const std::optional<net::Credentials> login = AskLogin(security.user);
  if (!login) {
    // Cancelling is not an error, so the exit code is 0.
    exitCode = 0;  // the user gave up
    return false;
  }
  orv::SetWebLogin(login);
  try {
    RememberUser(configFile, login->user);
  } catch (const std::exception&) {
    // Only a convenience for the next login: nothing is lost when it cannot be kept.
  }
  return true;
}

}  // namespace client
