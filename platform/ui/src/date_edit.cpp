#include "ui/date_edit.h"

#include <QDate>
#include <QLineEdit>

#include "qt_convert.h"
#include "ui/application.h"

namespace ui {
namespace {

constexpr const char* kFormat = "dd/MM/yyyy";

}  // namespace

TDateEdit::TDateEdit(TComponent* owner) : TControl(owner, new QLineEdit()) {
  auto* edit = static_cast<QLineEdit*>(Widget());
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

std::optional<std::chrono::year_month_day> TDateEdit::Date() const {
  const QDate date = QDate::fromString(static_cast<QLineEdit*>(Widget())->text(), kFormat);
  if (!date.isValid()) return std::nullopt;
  return std::chrono::year_month_day(std::chrono::year(date.year()),
                                     std::chrono::month(static_cast<unsigned>(date.month())),
                                     std::chrono::day(static_cast<unsigned>(date.day())));
}

void TDateEdit::SetDate(const std::chrono::year_month_day& date) {
  if (!date.ok()) return;
  const QDate value(static_cast<int>(date.year()),
                    static_cast<int>(static_cast<unsigned>(date.month())),
                    static_cast<int>(static_cast<unsigned>(date.day())));
  static_cast<QLineEdit*>(Widget())->setText(value.toString(kFormat));
}

}  // namespace ui
