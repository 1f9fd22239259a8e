// The name prompt, dialog 135 of the built module: its template as a real
// window, and promptForText driven by a second thread as a user would.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "dialog/ControlIds.h"
#include "dialog/NamePrompt.h"
#include "helpers/ModalDriver.h"
#include "helpers/TestDialog.h"
#include "resources/ResourceIds.h"

namespace {

// Looks at the prompt in two ways. The template test creates the dialog modeless with this
// do-nothing procedure, so the test's own thread can walk through the controls and compare them
// with a table in dialog units. The other tests call promptForText, which blocks while the prompt
// is open; a ModalDriver set up beforehand runs the action built by answer(), which records what
// it finds in a Seen, edits the text and presses a button. The test then reads the return value,
// the buffer and the Seen.
INT_PTR CALLBACK quietProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

std::string textOf(HWND window) {
  char text[512] = {};
  // Longer text is cut to 511 characters. The zeroed buffer yields an empty string if the call
  // fails.
  GetWindowTextA(window, text, sizeof text);
  return text;
}

std::string classOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// A rectangle given in dialog units as the dialog manager places it: corner
// and size converted each on their own.
RECT dialogUnitsOf(HWND dialog, int left, int top, int width, int height) {
  // Width and height travel in the right and bottom fields, which MapDialogRect scales like any
  // other coordinate. Converting the far edge instead could be a pixel off: at 1.5 pixels a unit,
  // left 1 and width 1 round to 2 + 2 = 4, but edge 2 gives 3.
  RECT corner = {left, top, width, height};
  MapDialogRect(dialog, &corner);
  return RECT{corner.left, corner.top, corner.left + corner.right, corner.top + corner.bottom};
}

RECT clientRectOf(HWND dialog, HWND control) {
  RECT rect;
  GetWindowRect(control, &rect);
  // The rectangle is passed as two points, hence the count of 2; a null source window means screen
  // coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void expectRect(const RECT& actual, const RECT& expected) {
  EXPECT_EQ(actual.left, expected.left);
  EXPECT_EQ(actual.top, expected.top);
  EXPECT_EQ(actual.right, expected.right);
  EXPECT_EQ(actual.bottom, expected.bottom);
}

TEST(NamePrompt, TemplateIsTheFixedLayout) {
  HWND dialog = CreateDialogParamA(kestrelInstance(), MAKEINTRESOURCEA(IDD_NAME_PROMPT), nullptr,
                                   quietProc, 0);
  ASSERT_NE(dialog, nullptr);
  const LONG style = GetWindowLongA(dialog, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so a plain truth test would pass for a
  // window with just a border.
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & DS_MODALFRAME);
  EXPECT_FALSE(style & WS_SYSMENU);
  EXPECT_EQ(textOf(dialog), "");
  RECT client;
  GetClientRect(dialog, &client);
  expectRect(client, dialogUnitsOf(dialog, 0, 0, 162, 76));

  LOGFONTA font = {};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_STREQ(font.lfFaceName, "MS Sans Serif");

  struct Control {
    int id;
    const char* className;
    const char* text;
    int left, top, width, height;
  } controls[] = {
      {IDC_PROMPT_TEXT, "Static", "Static", 10, 10, 144, 8},
      {IDC_PROMPT_EDIT, "Edit", "", 10, 25, 145, 14},
      {IDCANCEL, "Button", "Cancel", 45, 55, 50, 14},
      {IDOK, "Button", "OK", 105, 55, 50, 14},
  };
  // Template order is tab order.
  HWND child = GetWindow(dialog, GW_CHILD);
  for (const Control& c : controls) {
    SCOPED_TRACE(c.id);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), c.id);
    EXPECT_STRCASEEQ(classOf(child).c_str(), c.className);
    EXPECT_EQ(textOf(child), c.text);
    expectRect(clientRectOf(dialog, child),
               dialogUnitsOf(dialog, c.left, c.top, c.width, c.height));
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr);

  HWND edit = GetDlgItem(dialog, IDC_PROMPT_EDIT);
  const LONG editStyle = GetWindowLongA(edit, GWL_STYLE);
  EXPECT_EQ(editStyle & (WS_TABSTOP | ES_AUTOHSCROLL), WS_TABSTOP | ES_AUTOHSCROLL);
  // The dialog manager draws an edit's border as a sunken client edge.
  EXPECT_TRUE((editStyle & WS_BORDER) || (GetWindowLongA(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE));
  // The button type is a number in the low bits and not a set of flags, so it is masked out and
  // compared whole.
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDOK), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog, IDCANCEL), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
  DestroyWindow(dialog);
}

// What the driver saw of the prompt while it was open.
struct Seen {
  std::string prompt;
  std::string initialText;
  LRESULT limit = 0;
  std::string typed;
};

ModalDriver::Action answer(Seen* seen, const char* typing, const char* setText, int button) {
  // Copies the pointers, not what they point to: the Seen and the strings must outlive the driver
  // that runs this.
  return [=](HWND dialog) {
    HWND edit = GetDlgItem(dialog, IDC_PROMPT_EDIT);
    seen->prompt = textOf(GetDlgItem(dialog, IDC_PROMPT_TEXT));
    seen->initialText = textOf(edit);
    seen->limit = SendMessageA(edit, EM_GETLIMITTEXT, 0, 0);
    // An edit control's text limit holds back typing but not SetWindowTextA, so this route hands
    // promptForText more text than the buffer can take.
    if (setText) SetWindowTextA(edit, setText);
    if (typing) {
      // Selects everything, so that the typed text replaces the initial text and is not added to
      // it.
      SendMessageA(edit, EM_SETSEL, 0, -1);
      typeInto(edit, typing);
    }
    // Read before the click, because the button closes the dialog and the edit goes with it.
    seen->typed = textOf(edit);
    clickButton(dialog, button);
  };
}

TEST(NamePrompt, OkCopiesTheTextWithinTheCapacity) {
  struct Case {
    const char* what;
    const char* typing;
    const char* setText;
    const char* expected;
  } cases[] = {
      {"typed", "Portraits", nullptr, "Portraits"},
      {"typed beyond the limit", "abcdefghijkl", nullptr, "abcdefghi"},
      {"set beyond the limit", nullptr, "0123456789abc", "012345678"},
      {"the text it started with", nullptr, nullptr, "start"},
      {"emptied", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char buffer[16] = "start";
    Seen seen;
    ModalDriver driver("Caption X", answer(&seen, c.typing, c.setText, IDOK));
    // The capacity of 10 counts the terminating zero, which leaves 9 characters: "abcdefghijkl"
    // comes back as "abcdefghi". The driver has to exist before this call, which returns only once
    // the prompt is closed.
    EXPECT_TRUE(promptForText(nullptr, kestrelInstance(), buffer, 10, "Prompt X", "Caption X"));
    // Comes before the checks on seen, which the driver's thread fills in.
    driver.finish();
    ASSERT_TRUE(driver.acted());
    EXPECT_EQ(seen.prompt, "Prompt X");
    EXPECT_EQ(seen.initialText, "start");
    EXPECT_EQ(seen.limit, 9);
    EXPECT_STREQ(buffer, c.expected);
  }
}

TEST(NamePrompt, CancelLeavesTheBufferUntouched) {
  char buffer[16] = "kept";
  Seen seen;
  ModalDriver driver("Name", answer(&seen, "other", nullptr, IDCANCEL));
  EXPECT_FALSE(promptForText(nullptr, kestrelInstance(), buffer, 16, "Prompt", "Name"));
  driver.finish();
  EXPECT_TRUE(driver.acted());
  // Shows that the edit really held other text when Cancel was pressed; without that, an unchanged
  // buffer would prove little.
  EXPECT_EQ(seen.typed, "other");
  EXPECT_STREQ(buffer, "kept");
}

TEST(NamePrompt, NoDialogCountsAsCancel) {
  char buffer[16] = "kept";
  // This test program carries no dialog 135.
  EXPECT_FALSE(promptForText(nullptr, GetModuleHandleA(nullptr), buffer, 16, "Prompt", "Name"));
  // A capacity of 0 has no room even for the terminating zero. No driver is waiting here, so a
  // prompt that did open would leave the test hanging.
  EXPECT_FALSE(promptForText(nullptr, kestrelInstance(), buffer, 0, "Prompt", "Name"));
  EXPECT_STREQ(buffer, "kept");
}

}  // namespace
