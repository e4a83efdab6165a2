/*
 * The wait cursor of the exports that talk to the server at length: the hourglass goes up
 * when the guard is made and the cursor it replaced comes back when the guard goes, on every
 * way out of the export.
 */
#ifndef XO_DRIVER_INTERFACE_WAIT_CURSOR_H
#define XO_DRIVER_INTERFACE_WAIT_CURSOR_H

#include <windows.h>

namespace xo {

class WaitCursor {
 public:
  WaitCursor() noexcept : previous_(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

}  // namespace xo

#endif
