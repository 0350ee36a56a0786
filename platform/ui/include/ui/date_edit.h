#pragma once
// TDateEdit: a date field shown and typed as dd/mm/aaaa (with or without the slashes); the
// calendar opens with Alt+Down or its button, and the arrow keys step the part under the
// cursor; Tab leaves the field. It always holds a real day: what cannot be one is not taken.

#include <chrono>

#include "ui/control.h"

namespace ui {

class TDateEdit : public TControl {
 public:
  explicit TDateEdit(TComponent* owner);
  std::chrono::year_month_day Date() const;
  // Ignores a date that is not a real day.
  void SetDate(const std::chrono::year_month_day& date);
};

}  // namespace ui
