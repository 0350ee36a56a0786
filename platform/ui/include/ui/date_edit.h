#pragma once
// TDateEdit: a date field typed as dd/mm/aaaa over a mask that holds the slashes (typing them is
// optional). What is typed is kept as typed; Date() says whether it is a real day. Enter runs
// OnEnter (through CallSafely).

#include <chrono>
#include <optional>
#include <string>

#include "ui/control.h"

namespace ui {

class TDateEdit : public TControl {
 public:
  explicit TDateEdit(TComponent* owner);
  // The text as shown, the blanks not yet typed left out.
  std::string Text() const;
  // The day typed, nothing while the text is not a real day.
  std::optional<std::chrono::year_month_day> Date() const;
  // Shows date; ignores one that is not a real day.
  void SetDate(const std::chrono::year_month_day& date);

  TNotifyEvent OnEnter;
};

}  // namespace ui
