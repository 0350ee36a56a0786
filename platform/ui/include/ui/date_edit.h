#pragma once
// TDateEdit: a date field typed as dd/mm/aaaa over a mask that holds the slashes (typing them is
// optional). What is typed is kept as typed; whether it is a real day is for the caller to say.
// Enter runs OnEnter (through CallSafely).

#include <string>

#include "ui/control.h"

namespace ui {

class TDateEdit : public TControl {
 public:
  explicit TDateEdit(TComponent* owner);
  // The text as shown, the blanks not yet typed left out.
  std::string Text() const;
  void SetText(const std::string& text);

  TNotifyEvent OnEnter;
};

}  // namespace ui
