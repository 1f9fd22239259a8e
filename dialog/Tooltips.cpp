#include "dialog/Tooltips.h"

#include <stddef.h>

#include <new>

#include "dialog/ControlIds.h"
#include "engine/settings/SettingsTable.h"
#include "support/ErrorCodes.h"

namespace {

// TTTOOLINFOA_V2_SIZE: the record up to and including lParam, without the
// reserved field that only version 6 of the common controls knows.
static_assert(offsetof(TTTOOLINFOA, lParam) + sizeof(LPARAM) == 44,
              "the tool record up to and including lParam is 44 bytes");

constexpr char qualitySliderText[] = "Adjust quality factor";
constexpr char smoothingSliderText[] = "Adjust smoothing factor";
constexpr char alphaOnlyText[] = "Availible only for images with alpha channels";

struct WindowToolText {
  int controlId;
  const char* text;  // null: the settings table's tooltip of the control
};

// Tools 1 to 13 in registration order; the texts are the dialog's own, shown
// exactly as written here, misspellings included (the settings' texts are
// their rows').
constexpr WindowToolText leadingTools[] = {
    {IDC_SPEED_COMBO, "Select the simulated download speed"},
    {IDC_PRESET_COMBO, "Available configuration presets"},
    {IDC_ADD_PRESET, "Remember the current configuration for later use"},
    {IDC_DELETE_PRESET, "Delete the current configuration"},
    {IDC_SHOW_JPEG, "Toggle to show the JPEG as it will appear with the current configuration"},
    {IDC_SHOW_ORIGINAL, "Toggle to show the original image"},
    {IDC_PROGRESSIVE, nullptr},
    {IDC_BETTER_IMAGE, nullptr},
    {IDC_HUFFMAN, nullptr},
    {IDC_QUALITY_EDIT, nullptr},
    {IDC_SMOOTHING_EDIT, nullptr},
    {IDC_TARGET_EDIT, "Enter a desired file size (in Kb) and press the 'Find' Button"},
    {IDC_FIND, "Changes JPEG settings to approximate desired final file size"},
};

}  // namespace

TooltipSet::TooltipSet(HWND owner, HINSTANCE instance) : ownerWindow(owner) {
  // TTS_ALWAYSTIP: the tip shows even while the dialog is not the active window.
  // WS_POPUP, as the documentation's own examples create a tooltip: the class
  // adds it only during creation, after Wine has already taken the window for
  // an overlapped one and handed it to the window manager, and every hide of
  // a managed window then waits up to 2 s for a window manager to withdraw it
  // (there is none on an unattended display).
  tipWindow = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                              nullptr, instance, nullptr);
  if (!tipWindow) return;
  SendMessageA(tipWindow, TTM_ACTIVATE, TRUE, 0);
  toolInfo.cbSize = TTTOOLINFOA_V2_SIZE;
  toolInfo.hinst = instance;
}

// The tooltip window was created without an owner window, so it does not go when the dialog does.
// It must be destroyed here, on the thread that created it.
TooltipSet::~TooltipSet() {
  if (tipWindow) DestroyWindow(tipWindow);
}

void TooltipSet::addTool(UINT flags, bool centred, const char* text) {
  toolInfo.uFlags = flags | (centred ? TTF_CENTERTIP : 0);
  // The tooltip copies the text; the record's field is merely not const.
  toolInfo.lpszText = const_cast<char*>(text);
  toolInfo.hwnd = ownerWindow;
  SendMessageA(tipWindow, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&toolInfo));
}

void TooltipSet::addWindowTool(HWND control, const char* text, bool centred) {
  if (!tipWindow) return;
  // With TTF_IDISHWND the id is the control's handle and the record's rectangle is ignored, so one
  // left over from an earlier area tool does no harm.
  toolInfo.uId = reinterpret_cast<UINT_PTR>(control);
  addTool(TTF_IDISHWND | TTF_SUBCLASS, centred, text);
}

void TooltipSet::addAreaTool(const RECT& area, const char* text, bool centred) {
  if (!tipWindow) return;
  // Without TTF_IDISHWND the id is a plain number and the rectangle counts, in ownerWindow's
  // client coordinates.
  toolInfo.uId = 0;
  toolInfo.rect = area;
  addTool(TTF_SUBCLASS, centred, text);
}

// Area tools are told apart by their rectangles only: a deletion takes the
// first with the owner and id 0, until none is left.
void TooltipSet::removeAreaTools() {
  if (!tipWindow) return;
  TTTOOLINFOA area = {};
  area.cbSize = toolInfo.cbSize;
  area.hwnd = ownerWindow;
  area.uId = 0;
  for (;;) {
    const LRESULT before = SendMessageA(tipWindow, TTM_GETTOOLCOUNT, 0, 0);
    SendMessageA(tipWindow, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&area));
    if (SendMessageA(tipWindow, TTM_GETTOOLCOUNT, 0, 0) >= before) return;
  }
}

void moveSliderTools(TooltipSet& tips, const RECT& qualitySliderArea,
                     const RECT& smoothingSliderArea) {
  tips.removeAreaTools();
  tips.addAreaTool(qualitySliderArea, qualitySliderText, false);
  tips.addAreaTool(smoothingSliderArea, smoothingSliderText, false);
}

std::unique_ptr<TooltipSet> registerDialogTooltips(HWND dialog, HINSTANCE instance,
                                                   bool hasAlphaChannel,
                                                   const RECT& qualitySliderArea,
                                                   const RECT& smoothingSliderArea) {
  std::unique_ptr<TooltipSet> tips(new (std::nothrow) TooltipSet(dialog, instance));
  if (!tips) throw errNoMemory;
  auto addControl = [&](int id, const char* text) {
    tips->addWindowTool(GetDlgItem(dialog, id), text, false);
  };
  for (const WindowToolText& tool : leadingTools) {
    const SettingRow* setting = settingRowOfControl(tool.controlId);
    addControl(tool.controlId, tool.text ? tool.text : setting ? setting->tooltip : "");
  }
  // Without an alpha channel the region buttons are disabled; their tips say why.
  addControl(IDC_FORE, hasAlphaChannel
                           ? "Smoothing only alters areas that are foreground in the alpha channel"
                           : alphaOnlyText);
  addControl(IDC_BACK, hasAlphaChannel
                           ? "Smoothing only alters areas that are background in the alpha channel"
                           : alphaOnlyText);
  addControl(IDC_BOTH, "Smoothing alters the entire image");
  tips->addAreaTool(qualitySliderArea, qualitySliderText, false);
  tips->addAreaTool(smoothingSliderArea, smoothingSliderText, false);
  addControl(IDC_KEEP_METADATA, "Keep the photograph's EXIF, XMP and IPTC data and comments");
  addControl(IDC_KEEP_PROFILE, "Keep the colour profile: without it the colours change");
  addControl(IDC_FIND_AT_MOST, "Find the largest file that is not above the desired size");
  addControl(IDC_CURVE, "Show the file size and SSIM at every quality; click to choose one");
  // The settings' controls not named above, in the table's order.
  const SettingRow* rows = settingRows();
  for (size_t i = 0; i < settingCount; i++) {
    const SettingRow& row = rows[i];
    if (!row.controlId || !row.tooltip) continue;
    bool named = false;
    for (const WindowToolText& tool : leadingTools) named |= tool.controlId == row.controlId;
    if (!named) addControl(row.controlId, row.tooltip);
  }
  addControl(IDC_BACKGROUND_COMBO,
             "A JPEG file keeps no transparency: the colour to lay a transparent image over");
  addControl(IDC_LOSSLESS, "Save the opened file's compressed image as it is, without loss");
  return tips;
}
