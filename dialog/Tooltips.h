// The options dialog's tooltips: one control of the platform's tooltip class
// carrying a short help text for every interactive control and for the area of
// each scale slider. The module does not initialise the common controls: when
// the host has not, the tooltip window cannot be created and the dialog works
// without tips, every registration silently skipped.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <memory>

class TooltipSet {
 public:
  TooltipSet(HWND owner, HINSTANCE instance);
  ~TooltipSet();
  TooltipSet(const TooltipSet&) = delete;
  TooltipSet& operator=(const TooltipSet&) = delete;

  // A tool for a child window of the owner; the tip follows the mouse over it
  // without any relaying by the dialog procedure.
  void addWindowTool(HWND control, const char* text, bool centred);
  // A tool for a rectangle of the owner's client area, told apart from other
  // areas only by the rectangle.
  void addAreaTool(const RECT& area, const char* text, bool centred);

  // Removes every area tool; the window tools stay.
  void removeAreaTools();

  bool created() const { return tipWindow != nullptr; }
  HWND window() const { return tipWindow; }

 private:
  void addTool(UINT flags, bool centred, const char* text);

  HWND tipWindow = nullptr;
  HWND ownerWindow;
  // Reused for every registration; its size is that of the record up to and
  // including lParam, which every tooltip version understands.
  TTTOOLINFOA toolInfo = {};
};

// The dialog's 18 tools in their fixed order; the texts of "Fore" and "Back"
// depend on whether the image has an alpha channel. Throws errNoMemory.
std::unique_ptr<TooltipSet> registerDialogTooltips(HWND dialog, HINSTANCE instance,
                                                   bool hasAlphaChannel,
                                                   const RECT& qualitySliderArea,
                                                   const RECT& smoothingSliderArea);

// The sliders' two tools again, for the sliders' new places after the dialog
// changed size.
void moveSliderTools(TooltipSet& tips, const RECT& qualitySliderArea,
                     const RECT& smoothingSliderArea);
