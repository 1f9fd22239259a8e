// The host's top-level window "Kestrel Host": the owner of every box and
// dialog a module shows. Hidden unless asked; it belongs to the thread that
// makes it, which must be the thread that calls the module.
#pragma once

#include <windows.h>

class HostWindow {
 public:
  explicit HostWindow(bool visible = false);
  ~HostWindow();
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};
