// The options dialog at a size the user drags it to: the panes take what the
// window gains, every control stays inside the window and none comes to lie
// over another, and the size is there again when the dialog next opens (a
// state without one opens at the template's size, the smallest).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "dialog/ControlIds.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/PersistedState.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "persist/RegistrySettings.h"

namespace {

Document gradientDocument(int32_t width, int32_t height) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
  for (int32_t y = 0; y < height; y++) {
    for (int32_t x = 0; x < width; x++) {
      uint8_t* p = document.pixel(x, y);
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(x + y);
    }
  }
  return document;
}

struct Child {
  HWND window;
  int id;
  RECT rect;  // in the dialog's client area
  std::string name;
};

std::string described(HWND window) {
  char className[32] = {}, text[40] = {};
  GetClassNameA(window, className, sizeof className);
  GetWindowTextA(window, text, sizeof text);
  RECT rect = {};
  GetWindowRect(window, &rect);
  return std::string(className) + " " + std::to_string(GetDlgCtrlID(window)) + " \"" + text +
         "\" at " + std::to_string(rect.left) + "," + std::to_string(rect.top) + "-" +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

// The visible children; a group box frames others and is left out.
std::vector<Child> visibleChildren(HWND dialog) {
  std::vector<Child> children;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    if (lstrcmpiA(className, "Button") == 0 && (style & 0x0F) == BS_GROUPBOX) continue;
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    children.push_back({child, GetDlgCtrlID(child), rect, described(child)});
  }
  return children;
}

std::vector<std::pair<std::string, std::string>> overlaps(const std::vector<Child>& children) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (size_t i = 0; i < children.size(); i++) {
    for (size_t j = i + 1; j < children.size(); j++) {
      RECT common;
      if (IntersectRect(&common, &children[i].rect, &children[j].rect))
        pairs.push_back({children[i].name, children[j].name});
    }
  }
  return pairs;
}

SIZE windowSize(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

SIZE clientSize(HWND window) {
  RECT rect = {};
  GetClientRect(window, &rect);
  return {rect.right, rect.bottom};
}

bool panesPainted(const DialogHand& hand) {
  return DialogHand::waitFor([&] {
    return !GetUpdateRect(hand.paneOver(IDC_SOURCE_PANE), nullptr, FALSE) &&
           !GetUpdateRect(hand.paneOver(IDC_JPEG_PANE), nullptr, FALSE);
  });
}

struct Opened {
  SIZE window = {};
  SIZE minimumTrack = {};
  SIZE sourcePane = {}, jpegPane = {};
  std::vector<Child> children;
  std::vector<std::pair<std::string, std::string>> overlapping;
  SIZE grownWindow = {}, grownSource = {}, grownJpeg = {};
  RECT grownClient = {};
  std::vector<Child> grownChildren;
  std::vector<std::pair<std::string, std::string>> grownOverlapping;
};

class DialogResize : public PersistedStateTest {
 protected:
  // Opens the dialog over the document, reads it, grows it by (dx, dy) when
  // either is not 0 and reads it again, then presses OK.
  Opened open(int dx, int dy, bool cleanSlate, const char* shotName) {
    HostSession session(kestrelModule(), window.handle());
    const Document document = gradientDocument(900, 700);
    session.serveDocument(&document);
    EXPECT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
    Opened seen;
    OptionsDialogDriver driver(
        [&](DialogHand& hand) {
          EXPECT_TRUE(panesPainted(hand));
          // The costs' texts are made as their set comes in, a moment after
          // the first run: both pictures of the children hold them.
          EXPECT_TRUE(DialogHand::waitFor([&] { return !hand.text(IDC_COST_FIRST + 4).empty(); }));
          HWND dialog = hand.dialog();
          seen.window = windowSize(dialog);
          MINMAXINFO limits = {};
          SendMessageA(dialog, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
          seen.minimumTrack = {limits.ptMinTrackSize.x, limits.ptMinTrackSize.y};
          seen.sourcePane = clientSize(hand.paneOver(IDC_SOURCE_PANE));
          seen.jpegPane = clientSize(hand.paneOver(IDC_JPEG_PANE));
          seen.children = visibleChildren(dialog);
          seen.overlapping = overlaps(seen.children);
          if (shotName) holdForScreenshot((std::string(shotName) + "-before").c_str());
          if (dx || dy) {
            // To the screen's corner, so that a picture shows it whole.
            SetWindowPos(dialog, nullptr, 0, 0, seen.window.cx + dx, seen.window.cy + dy,
                         SWP_NOZORDER);
            EXPECT_TRUE(panesPainted(hand));
            seen.grownWindow = windowSize(dialog);
            seen.grownSource = clientSize(hand.paneOver(IDC_SOURCE_PANE));
            seen.grownJpeg = clientSize(hand.paneOver(IDC_JPEG_PANE));
            GetClientRect(dialog, &seen.grownClient);
            seen.grownChildren = visibleChildren(dialog);
            seen.grownOverlapping = overlaps(seen.grownChildren);
          }
          if (shotName) {
            holdForScreenshot(shotName);
            hand.click(IDC_SHOW_DIFFERENCE);
            panesPainted(hand);
            holdForScreenshot((std::string(shotName) + "-difference").c_str());
            hand.click(IDC_SHOW_DIFFERENCE);
          }
          hand.click(IDOK);
        },
        cleanSlate);
    EXPECT_EQ(session.call(formatSelectorOptionsStart), noErr);
    EXPECT_TRUE(driver.sawDialog());
    return seen;
  }

  HostWindow window;
  AlertWatcher alerts;
};

TEST_F(DialogResize, PanesGrowControlsStayInsideAndTheSizeIsRemembered) {
  const int dx = 400, dy = 250;
  const Opened first = open(dx, dy, true, "dialog-resize");
  // A first run opens at the template's size, which is also the smallest.
  EXPECT_EQ(first.minimumTrack.cx, first.window.cx);
  EXPECT_EQ(first.minimumTrack.cy, first.window.cy);
  for (const auto& pair : first.overlapping)
    ADD_FAILURE() << pair.first << " overlaps " << pair.second;

  ASSERT_EQ(first.grownWindow.cx, first.window.cx + dx);
  ASSERT_EQ(first.grownWindow.cy, first.window.cy + dy);
  // The panes share the width and both take the height.
  EXPECT_EQ(first.grownSource.cx + first.grownJpeg.cx,
            first.sourcePane.cx + first.jpegPane.cx + dx);
  EXPECT_EQ(first.grownSource.cy, first.sourcePane.cy + dy);
  EXPECT_EQ(first.grownJpeg.cy, first.jpegPane.cy + dy);
  EXPECT_LE(abs(first.grownSource.cx - first.grownJpeg.cx), 1);
  EXPECT_EQ(first.grownChildren.size(), first.children.size());
  for (const Child& child : first.grownChildren) {
    SCOPED_TRACE(child.id);
    RECT inside;
    IntersectRect(&inside, &child.rect, &first.grownClient);
    EXPECT_TRUE(EqualRect(&inside, &child.rect)) << "outside the window";
  }
  for (const auto& pair : first.grownOverlapping) {
    ADD_FAILURE() << pair.first << " overlaps " << pair.second;
  }
  // "OK" keeps its place in the bottom-right corner.
  auto rectOf = [](const std::vector<Child>& children, int id) {
    for (const Child& child : children)
      if (child.id == id) return child.rect;
    return RECT{};
  };
  const RECT okBefore = rectOf(first.children, IDOK), okAfter = rectOf(first.grownChildren, IDOK);
  EXPECT_EQ(okAfter.left, okBefore.left + dx);
  EXPECT_EQ(okAfter.top, okBefore.top + dy);

  const DialogMemory stored = loadRegistrySettings();
  EXPECT_EQ(stored.dialogWidth, first.grownWindow.cx);
  EXPECT_EQ(stored.dialogHeight, first.grownWindow.cy);

  const Opened second = open(0, 0, false, nullptr);
  EXPECT_EQ(second.window.cx, first.grownWindow.cx);
  EXPECT_EQ(second.window.cy, first.grownWindow.cy);
  EXPECT_EQ(second.sourcePane.cx, first.grownSource.cx);
  EXPECT_EQ(second.jpegPane.cy, first.grownJpeg.cy);
  // Still no smaller than the template.
  EXPECT_EQ(second.minimumTrack.cx, first.window.cx);
}

}  // namespace
