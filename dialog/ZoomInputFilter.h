// Ctrl+0, Ctrl+1, Ctrl+Plus and Ctrl+Minus from anywhere in the options
// dialog, and the wheel over either preview pane whatever control has the
// focus (the wheel goes to the focus window, not to the window under the
// pointer). Keys go to the control with the focus, so the dialog cannot see
// them in its own procedure: a message filter of the dialog's thread sees
// every message that the dialog's modal loop takes, before any control does.
#pragma once

#include <windows.h>

class ZoomInputFilter {
 public:
  // Installs the filter for the calling thread. Without it the keys and the
  // wheel simply do nothing.
  ZoomInputFilter();
  ~ZoomInputFilter();
  ZoomInputFilter(const ZoomInputFilter&) = delete;
  ZoomInputFilter& operator=(const ZoomInputFilter&) = delete;

 private:
  HHOOK hook_;
};
