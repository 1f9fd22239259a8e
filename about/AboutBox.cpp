#include "about/AboutBox.h"

#include <stdint.h>

#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "about/CreditsScroller.h"
#include "about/CreditsText.h"
#include "api/Owners.h"
#include "dialog/BitmapPicture.h"
#include "resources/ResourceIds.h"
#include "support/ErrorCodes.h"
#include "support/PromptClose.h"

namespace {

constexpr int clientWidth = 472;
constexpr int clientHeight = 318;
constexpr UINT_PTR tickTimer = 66;
constexpr UINT tickMilliseconds = 100;
// Ticks 1 to 41 only count: the credits stand still for 4.1 seconds.
constexpr int delayTicks = 41;
// The text moves on the even phases of seven: four rows every 700 ms.
constexpr int phaseCount = 7;

struct Panel {
  int left, top, width, bitmapHeight, viewHeight;
};
constexpr Panel creditsPanel = {230, 182, 220, 550, 100};
constexpr uint8_t panelGrey = 192;

// One About box exists at a time.
struct AboutBoxState {
  bool closing = false;
  std::unique_ptr<BitmapPicture> picture;
  std::unique_ptr<CreditsScroller> scroller;
  std::optional<WindowTimer> timer;
  HINSTANCE instance = nullptr;
  int delayCount = 0;
  int phase = 0;
};
AboutBoxState box;

template <typename T, typename... Args>
std::unique_ptr<T> createPart(Args&&... args) {
  T* part = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!part) throw errNoMemory;
  return std::unique_ptr<T>(part);
}

void freeParts() {
  box.timer.reset();
  box.scroller.reset();
  box.picture.reset();
}

// Keeps the top-left corner and the z-order.
void resizeClientArea(HWND window, int width, int height) {
  RECT frame, client;
  GetWindowRect(window, &frame);
  GetClientRect(window, &client);
  const int frameWidth = (frame.right - frame.left) - (client.right - client.left);
  const int frameHeight = (frame.bottom - frame.top) - (client.bottom - client.top);
  SetWindowPos(window, nullptr, 0, 0, frameWidth + width, frameHeight + height,
               SWP_NOMOVE | SWP_NOZORDER);
}

INT_PTR initDialog(HWND window) {
  box.closing = false;
  resizeClientArea(window, clientWidth, clientHeight);
  box.delayCount = 0;
  try {
    box.picture = createPart<BitmapPicture>(window, 1, 1, box.instance, IDB_ABOUT);
    box.scroller = createPart<CreditsScroller>(
        window, creditsPanel.left, creditsPanel.top, creditsPanel.width, creditsPanel.bitmapHeight,
        creditsText, creditsPanel.viewHeight, panelGrey, panelGrey, panelGrey);
  } catch (ErrorCode) {
    // Nothing is reported: the box just goes away.
    closeAboutBox(window);
    return FALSE;
  }
  box.phase = 0;
  box.timer.emplace(window, tickTimer, tickMilliseconds);
  return FALSE;  // no focus to set: the box has no controls
}

// The parts draw through the window's own DC, so the background must be
// erased before they draw, not after: inside the paint cycle. The default
// processing then finds nothing left to paint.
INT_PTR paint(HWND window) {
  if (box.closing) return TRUE;
  PaintScope cycle(window);
  box.picture->draw();
  box.scroller->draw();
  return FALSE;
}

void tick() {
  if (box.closing) return;
  box.phase = (box.phase + 1) % phaseCount;
  if (box.delayCount < delayTicks)
    ++box.delayCount;
  else if (box.phase % 2 == 0)
    box.scroller->scrollBy(1);
}

INT_PTR CALLBACK aboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return initDialog(window);
    case WM_PAINT: return paint(window);
    case WM_TIMER:
      if (wParam == tickTimer) tick();
      return TRUE;
    case WM_LBUTTONDOWN: closeAboutBox(window); return TRUE;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) closeAboutBox(window);
      return TRUE;
    case WM_COMMAND:
      // Enter arrives as IDOK with notification 0 and no control; Escape's
      // IDCANCEL leaves the box open.
      if (wParam == IDOK && lParam == 0) closeAboutBox(window);
      return TRUE;
    default: return FALSE;
  }
}

}  // namespace

void closeAboutBox(HWND window) {
  box.closing = true;
  freeParts();
  endDialogPromptly(window, 1);
}

INT_PTR showAboutBox(HWND parent, HINSTANCE instance) {
  box.instance = instance;
  const INT_PTR result =
      DialogBoxParamA(instance, MAKEINTRESOURCEA(IDD_ABOUT), parent, aboutDialogProc, 0);
  // Should the window have gone without closeAboutBox (its owner destroyed),
  // nothing of it outlives the call.
  freeParts();
  return result;
}
