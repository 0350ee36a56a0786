/*
 * A one-line date field with a dd/mm/aaaa input mask; pressing Enter fires OnEnter, and anything
 * the handler raises goes to the application's exception handling instead of into Qt's event loop.
 */
#include "ui/date_edit.h"

#include <QLineEdit>

#include "qt_convert.h"
#include "ui/application.h"

namespace ui {
TDateEdit::TDateEdit(TComponent* owner) : TControl(owner, new QLineEdit()) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  // The mask takes a digit in each of the eight positions and shows '_' where none is typed yet.
  edit->setInputMask("99/99/9999;_");
  edit->setPlaceholderText("dd/mm/aaaa");
  QObject::connect(edit, &QLineEdit::returnPressed, edit, [this] {
    CallSafely([this] {
      if (OnEnter) OnEnter(this);
    });
  });
}

std::string TDateEdit::Text() const {
  return FromQString(static_cast<QLineEdit*>(Widget())->text());
}

void TDateEdit::SetText(const std::string& text) {
  static_cast<QLineEdit*>(Widget())->setText(ToQString(text));
}

}  // namespace ui
