// The options dialog's tooltips on a real tooltip control of the common
// controls: the 24 tools in order with their texts, flags and areas, and a
// dialog that goes on without tips when the tooltip class is missing.
#include <gtest/gtest.h>
#include <windows.h>

// After windows.h, which it needs.
#include <commctrl.h>

#include <iterator>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "dialog/Tooltips.h"
#include "helpers/TestDialog.h"

namespace {

// The host initialises the common controls; the module never does.
void initCommonControls() {
  // The control library reads the structure's size to tell which layout it was given.
  // ICC_WIN95_CLASSES includes the tooltip class.
  INITCOMMONCONTROLSEX init = {sizeof init, ICC_WIN95_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&init));
}

// The position here is also the tool's index in the control, so the order matters. Entries 0 to 12
// pair with leadingTexts; 13, 14 and 15 are the region buttons, whose texts the test picks itself.
const int windowToolIds[] = {
    IDC_SPEED_COMBO, IDC_PRESET_COMBO,  IDC_ADD_PRESET,     IDC_DELETE_PRESET,
    IDC_SHOW_JPEG,   IDC_SHOW_ORIGINAL, IDC_PROGRESSIVE,    IDC_BETTER_IMAGE,
    IDC_HUFFMAN,     IDC_QUALITY_EDIT,  IDC_SMOOTHING_EDIT, IDC_TARGET_EDIT,
    IDC_FIND,        IDC_FORE,          IDC_BACK,           IDC_BOTH};
// After the two slider areas.
const int trailingToolIds[] = {
    IDC_KEEP_METADATA, IDC_KEEP_PROFILE,   IDC_FIND_AT_MOST,     IDC_CURVE,
    IDC_SMALLER_FILE,  IDC_SAMPLING_COMBO, IDC_BACKGROUND_COMBO, IDC_LOSSLESS};

// Parallel to the first 13 entries of windowToolIds and compared byte for byte, so rewording a tip
// means changing it here too.
const char* const leadingTexts[] = {
    "Select the simulated download speed",
    "Available configuration presets",
    "Remember the current configuration for later use",
    "Delete the current configuration",
    "Toggle to show the JPEG as it will appear with the current configuration",
    "Toggle to show the original image",
    "Toggle to save the JPEG in a progressive format",
    "Toggle to increse image sampling",
    "Use Huffman optimization",
    "Quality scale (0 - 100)",
    "Smoothing scale (0 - 100)",
    "Enter a desired file size (in Kb) and press the 'Find' Button",
    "Changes JPEG settings to approximate desired final file size",
};

// A dialog with a child under every id that carries a tool.
class ToolsDialog {
 public:
  // The children must exist before the tools are registered, because a window tool is identified
  // by its control's handle. Plain buttons stand in for the combo and edit boxes too, since only
  // the handle and id count here.
  ToolsDialog() : dialog(0, 0, 500, 400) {
    std::vector<int> ids(std::begin(windowToolIds), std::end(windowToolIds));
    ids.insert(ids.end(), std::begin(trailingToolIds), std::end(trailingToolIds));
    for (int id : ids) {
      // For a child window the menu parameter carries the control id, which GetDlgItem later looks
      // up. The step through INT_PTR widens the int to pointer size first.
      CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE, 0, 0, 40, 20, dialog.get(),
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                      nullptr);
    }
  }
  HWND get() const { return dialog.get(); }

 private:
  TestDialog dialog;
};

// A copy of one tool as the control reports it. The text is an owned string, so it outlives the
// buffer it was read into.
struct Tool {
  UINT flags;
  HWND window;
  UINT_PTR id;
  RECT rect;
  std::string text;
};

// Reads a tool by its position in the order of adding. This also reaches the slider areas, which a
// lookup by window and id could not tell apart. A bad index records a failure and yields a zeroed
// tool.
Tool toolAt(HWND tips, int index) {
  char text[256] = {};
  TTTOOLINFOA info = {};
  // The V2 size leaves out the trailing reserved member, which version 5 of the common controls
  // does not accept.
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  // The control copies the text into this buffer and is told no length, so the buffer must stay
  // larger than the longest tip.
  info.lpszText = text;
  EXPECT_TRUE(SendMessageA(tips, TTM_ENUMTOOLSA, index, reinterpret_cast<LPARAM>(&info)));
  return Tool{info.uFlags, info.hwnd, info.uId, info.rect, text};
}

// The text the control hands out for a tool, asked by its window and id.
std::string textOf(HWND tips, HWND owner, UINT_PTR id) {
  char text[256] = {};
  TTTOOLINFOA info = {};
  info.cbSize = TTTOOLINFOA_V2_SIZE;
  info.hwnd = owner;
  info.uId = id;
  info.lpszText = text;
  // Here the buffer size does go along, as wParam. An unknown tool leaves the zeroed buffer alone,
  // so the caller gets an empty string and its comparison fails.
  SendMessageA(tips, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&info));
  return text;
}

bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Left, top, right, bottom: 22 + 351 gives a right edge of 373, and 326 + 25 a bottom of 351.
const RECT qualityArea = {22, 326, 22 + 351, 326 + 25};
const RECT smoothingArea = {22, 369, 22 + 351, 369 + 25};

TEST(Tooltips, TwentySixToolsInOrderWithTheirTexts) {
  initCommonControls();
  // The alpha flag changes the texts of the foreground and background buttons only; everything
  // else must be the same in both rounds.
  for (bool alpha : {true, false}) {
    SCOPED_TRACE(alpha ? "with an alpha channel" : "without an alpha channel");
    ToolsDialog dialog;
    auto tips = registerDialogTooltips(dialog.get(), GetModuleHandleA(nullptr), alpha, qualityArea,
                                       smoothingArea);
    ASSERT_TRUE(tips->created());
    HWND tip = tips->window();
    char className[64] = {};
    GetClassNameA(tip, className, sizeof className);
    EXPECT_STREQ(className, "tooltips_class32");
    EXPECT_TRUE(GetWindowLongA(tip, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongA(tip, GWL_STYLE) & TTS_ALWAYSTIP);
    // For a popup window GetParent gives the owner. Without one, destroying the dialog would not
    // take the tip window along, so the set has to do it, as the end of the round checks.
    EXPECT_EQ(GetParent(tip), nullptr);
    // 16 window tools, 2 slider areas and 8 trailing tools. The fixed indices below rely on this
    // count, hence the assertion.
    ASSERT_EQ(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0), 26);

    const char* fore = alpha
                           ? "Smoothing only alters areas that are foreground in the alpha channel"
                           : "Availible only for images with alpha channels";
    const char* back = alpha
                           ? "Smoothing only alters areas that are background in the alpha channel"
                           : "Availible only for images with alpha channels";
    for (int i = 0; i < 16; i++) {
      SCOPED_TRACE(windowToolIds[i]);
      const char* expected = i < 13    ? leadingTexts[i]
                             : i == 13 ? fore
                             : i == 14 ? back
                                       : "Smoothing alters the entire image";
      const Tool tool = toolAt(tip, i);
      HWND control = GetDlgItem(dialog.get(), windowToolIds[i]);
      // TTF_CENTERTIP is in the mask but not in the expected value, so this also checks that the
      // tip is not centred.
      EXPECT_EQ(tool.flags & (TTF_IDISHWND | TTF_SUBCLASS | TTF_CENTERTIP),
                UINT(TTF_IDISHWND | TTF_SUBCLASS));
      EXPECT_EQ(tool.window, dialog.get());
      // With TTF_IDISHWND the id field holds the control's window handle, not its dialog id.
      EXPECT_EQ(tool.id, reinterpret_cast<UINT_PTR>(control));
      EXPECT_EQ(tool.text, expected);
      EXPECT_EQ(textOf(tip, dialog.get(), reinterpret_cast<UINT_PTR>(control)), expected);
    }
    // The two slider areas share the owner and id 0; only their rectangles differ.
    const Tool quality = toolAt(tip, 16);
    const Tool smoothing = toolAt(tip, 17);
    for (const Tool* area : {&quality, &smoothing}) {
      EXPECT_EQ(area->flags & (TTF_IDISHWND | TTF_SUBCLASS | TTF_CENTERTIP), UINT(TTF_SUBCLASS));
      EXPECT_EQ(area->window, dialog.get());
      EXPECT_EQ(area->id, 0u);
    }
    EXPECT_TRUE(sameRect(quality.rect, qualityArea));
    EXPECT_TRUE(sameRect(smoothing.rect, smoothingArea));
    EXPECT_EQ(quality.text, "Adjust quality factor");
    EXPECT_EQ(smoothing.text, "Adjust smoothing factor");
    // The metadata boxes, "at most", "Curve", "Smaller file", "Sampling:",
    // "Background:" and "Without re-compressing" come last.
    const char* const trailingTexts[] = {
        "Keep the photograph's EXIF, XMP and IPTC data and comments",
        "Keep the colour profile: without it the colours change",
        "Find the largest file that is not above the desired size",
        "Show the file size and SSIM at every quality; click to choose one",
        "Toggle to save a smaller file that looks the same",
        "Select the colour sampling: 4:2:0, 4:2:2 (half width) or 4:4:4",
        "A JPEG file keeps no transparency: the colour to lay a transparent image over",
        "Save the opened file's compressed image as it is, without loss"};
    // The trailing tools follow 16 window tools and 2 areas, so entry i sits at index 18 + i, from
    // 18 to 25.
    for (int i = 0; i < 8; i++) {
      SCOPED_TRACE(trailingToolIds[i]);
      const Tool tool = toolAt(tip, 18 + i);
      HWND control = GetDlgItem(dialog.get(), trailingToolIds[i]);
      // Without this a control that was not created would give a null handle, which an id of 0
      // would match.
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(tool.id, reinterpret_cast<UINT_PTR>(control));
      EXPECT_EQ(tool.text, trailingTexts[i]);
    }

    // Releasing the set must destroy the tip window; the handle was copied earlier so that it can
    // still be asked about.
    tips.reset();
    EXPECT_FALSE(IsWindow(tip));
  }
}

TEST(Tooltips, CentredToolsAskForACentredTip) {
  initCommonControls();
  ToolsDialog dialog;
  // Built directly, without the dialog's own tools, so the two added here have indices 0 and 1.
  TooltipSet tips(dialog.get(), GetModuleHandleA(nullptr));
  tips.addWindowTool(GetDlgItem(dialog.get(), IDC_FIND), "centred", true);
  tips.addAreaTool(qualityArea, "area", true);
  EXPECT_TRUE(toolAt(tips.window(), 0).flags & TTF_CENTERTIP);
  EXPECT_TRUE(toolAt(tips.window(), 1).flags & TTF_CENTERTIP);
}

// A host that never initialised the common controls has no tooltip class:
// the dialog still gets its set, which registers nothing and fails nothing.
TEST(Tooltips, WithoutTheTooltipClassTheDialogGoesOnWithoutTips) {
  initCommonControls();
  // The class has to be registered for this to succeed, hence the initialisation just before, and
  // no tooltip window may still be open. It belongs to the control library's module, so that
  // handle is passed.
  ASSERT_TRUE(UnregisterClassA(TOOLTIPS_CLASSA, GetModuleHandleA("comctl32.dll")));
  ToolsDialog dialog;
  auto tips = registerDialogTooltips(dialog.get(), GetModuleHandleA(nullptr), true, qualityArea,
                                     smoothingArea);
  ASSERT_NE(tips, nullptr);
  EXPECT_FALSE(tips->created());
  EXPECT_EQ(tips->window(), nullptr);
  // Adding to a set without a window must simply return; the test passes by getting through both
  // calls.
  tips->addWindowTool(GetDlgItem(dialog.get(), IDC_FIND), "more", false);
  tips->addAreaTool(qualityArea, "more", false);
}

}  // namespace
