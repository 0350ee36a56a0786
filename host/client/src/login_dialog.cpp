#include "login_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/login.h"

namespace client {

std::optional<net::Credentials> AskLogin(const std::string& user) {
  QDialog dialog;
  dialog.setWindowTitle("Rentabilidade - Entrar");
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel("O servidor de aplicação exige usuário e senha."));
  auto* form = new QFormLayout;
  auto* userEdit = new QLineEdit(QString::fromStdString(user));
  userEdit->setMaxLength(64);
  auto* passwordEdit = new QLineEdit;
  passwordEdit->setEchoMode(QLineEdit::Password);
  passwordEdit->setMaxLength(1024);
  form->addRow("&Usuário:", userEdit);
  form->addRow("&Senha:", passwordEdit);
  layout->addLayout(form);
  auto* message = new QLabel;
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
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    const net::Credentials login{userEdit->text().trimmed().toStdString(),
                                 passwordEdit->text().toStdString()};
    if (login.user.empty()) {
      message->setText("Informe o usuário.");
      message->show();
      return;
    }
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
    passwordEdit->clear();
    passwordEdit->setFocus();
  });
  dialog.exec();
  return accepted;
}

}  // namespace client
