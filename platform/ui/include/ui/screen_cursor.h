#pragma once
// TScreenCursor: the screen's cursor for the life of a block. It shows the given cursor when it
// is made and the default one when it goes, whichever way the block is left (a return or an
// exception), so a failure never leaves an hourglass over an idle client.

#include "ui/application.h"

namespace ui {

class TScreenCursor {
 public:
  explicit TScreenCursor(TCursor cursor) { Screen().SetCursor(cursor); }
  ~TScreenCursor() { Screen().SetCursor(crDefault); }
  TScreenCursor(const TScreenCursor&) = delete;
  TScreenCursor& operator=(const TScreenCursor&) = delete;
};

}  // namespace ui
