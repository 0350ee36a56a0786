#include "ui/date_edit.h"

#include <QDateEdit>

namespace ui {

TDateEdit::TDateEdit(TComponent* owner) : TControl(owner, new QDateEdit()) {
  auto* edit = static_cast<QDateEdit*>(Widget());
  edit->setDisplayFormat("dd/MM/yyyy");
  edit->setCalendarPopup(true);
  edit->setFocusPolicy(Qt::StrongFocus);
}

std::chrono::year_month_day TDateEdit::Date() const {
  const QDate date = static_cast<QDateEdit*>(Widget())->date();
  return std::chrono::year_month_day(std::chrono::year(date.year()),
                                     std::chrono::month(static_cast<unsigned>(date.month())),
                                     std::chrono::day(static_cast<unsigned>(date.day())));
}

void TDateEdit::SetDate(const std::chrono::year_month_day& date) {
  if (!date.ok()) return;
  static_cast<QDateEdit*>(Widget())->setDate(
      QDate(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day()))));
}

}  // namespace ui
