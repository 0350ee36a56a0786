#include "ui/date_edit.h"

#include <QDateEdit>
#include <QKeyEvent>

namespace ui {
namespace {

// The date field of the screens. A full day or month moves the cursor to the next part by itself;
// the separator the user types next, as in "01/03/2026", is then taken as already typed instead of
// skipping another part.
class DateField : public QDateEdit {
 protected:
  // Tab leaves the field, as it leaves any other, rather than stepping through its parts.
  bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }

  void keyPressEvent(QKeyEvent* event) override {
    const bool separator = event->text() == "/";
    if (separator && advanced_) {
      advanced_ = false;
      event->accept();
      return;
    }
    const Section before = currentSection();
    QDateEdit::keyPressEvent(event);
    advanced_ = !separator && !event->text().isEmpty() && event->text()[0].isDigit() &&
                currentSection() != before;
  }

 private:
  bool advanced_ = false;
};

}  // namespace

TDateEdit::TDateEdit(TComponent* owner) : TControl(owner, new DateField()) {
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
