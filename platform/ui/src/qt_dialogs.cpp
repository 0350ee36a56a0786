/*
 * Implements the dialog service with modal Qt dialogs. Each method builds its dialog on the stack,
 * parents it to the focused window, runs it with exec() and turns the outcome into the service's
 * return type. Message boxes start with no standard buttons and get their own labelled ones, plus
 * a title chosen from the prompt kind. Cancelling a colour or text dialog gives nullopt, and
 * cancelling a printer dialog gives false.
 */
#include "qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPushButton>

#include "qt_convert.h"
#include "ui/application.h"
#include "ui/printers.h"

namespace ui {
namespace {

// activeWindow() is null when no window of the application has focus, and the dialog then opens as
// a top-level window.
QWidget* DialogParent() {
  return QApplication::activeWindow();
}

QString TitleFor(PromptKind kind) {
  switch (kind) {
    case PromptKind::Error:
      return QStringLiteral("Erro");
    case PromptKind::Warning:
      return QStringLiteral("Atenção");
    case PromptKind::Confirmation:
      return QStringLiteral("Confirmação");
    default:
      break;
  }
  // Information, and any kind not listed above, takes the application's title, with a fixed word
  // when that title is empty.
  QString title = ToQString(Application().Title());
  return title.isEmpty() ? QStringLiteral("Informação") : title;
}

}  // namespace

void QtDialogs::Message(PromptKind kind, const std::string& text) {
  // Every kind other than Error and Warning, Confirmation included, shows the information icon.
  QMessageBox::Icon icon = kind == PromptKind::Error     ? QMessageBox::Critical
                           : kind == PromptKind::Warning ? QMessageBox::Warning
                                                         : QMessageBox::Information;
  // NoButton so that the box shows only the button added next.
  QMessageBox box(icon, TitleFor(kind), ToQString(text), QMessageBox::NoButton, DialogParent());
  box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.exec();
}

bool QtDialogs::Confirm(const std::string& text) {
  QMessageBox box(QMessageBox::Question, TitleFor(PromptKind::Confirmation), ToQString(text),
                  QMessageBox::NoButton, DialogParent());
  QPushButton* yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
  // Enter and Esc both choose No, and closing the window leaves clickedButton() different from
  // yes, so every way out but Yes returns false.
  box.setDefaultButton(no);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

TAnswer QtDialogs::AskYesNoCancel(const std::string& text) {
  QMessageBox box(QMessageBox::Question, TitleFor(PromptKind::Confirmation), ToQString(text),
                  QMessageBox::NoButton, DialogParent());
  QPushButton* yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(cancel);
  box.exec();
  // Esc maps to the cancel button, so anything other than Yes or No, closing the window included,
  // becomes Cancel.
  return box.clickedButton() == yes  ? TAnswer::Yes
         : box.clickedButton() == no ? TAnswer::No
                                     : TAnswer::Cancel;
}

std::optional<TColor> QtDialogs::PickColor(TColor initial) {
  QColorDialog dialog(ToQColor(initial), DialogParent());
  dialog.setWindowTitle(QStringLiteral("Cor"));
  // A rejected dialog gives nullopt rather than the initial colour, so callers can tell a cancel
  // from an unchanged pick.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQColor(dialog.selectedColor());
}

std::optional<std::string> QtDialogs::InputText(const std::string& caption,
                                                const std::string& prompt,
                                                const std::string& initial) {
  QInputDialog dialog(DialogParent());
  dialog.setWindowTitle(ToQString(caption));
  dialog.setLabelText(ToQString(prompt));
  dialog.setTextValue(ToQString(initial));
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Cancelar"));
  // Accepting empty text returns an empty string, which differs from nullopt on cancel.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return FromQString(dialog.textValue());
}

bool QtDialogs::PrinterSetup() {
  // The dialog edits the shared Printer() in place; the result only says whether the user
  // accepted.
  QPageSetupDialog dialog(&Printer(), DialogParent());
  return dialog.exec() == QDialog::Accepted;
}

bool QtDialogs::PrintSetup() {
  QPrintDialog dialog(&Printer(), DialogParent());
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace ui
