#include "helpers/OptionsDialogDriver.h"

#include <string.h>

#include <vector>

namespace {

constexpr DWORD pollMilliseconds = 10;
// How long a script may leave the dialog open after it has returned.
constexpr DWORD lingerMilliseconds = 10000;
// How long the driver looks for the dialog before it gives up.
constexpr DWORD findMilliseconds = 60000;

struct Search {
  DWORD process;
  HWND found;
};

BOOL CALLBACK matchDialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != search->process || !IsWindowVisible(window)) return TRUE;
  char name[16] = "";
  GetClassNameA(window, name, sizeof name);
  char caption[128] = "";
  GetWindowTextA(window, caption, sizeof caption);
  // #32770 is the system's window class for dialogs. The caption is compared only over its fixed
  // part, so the text after it may vary.
  if (strcmp(name, "#32770") == 0 &&
      strncmp(caption, optionsDialogCaption, strlen(optionsDialogCaption)) == 0) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// A hook procedure receives no context argument, so it finds its log here.
TakenMessages* activeLog = nullptr;

}  // namespace

HWND findOptionsDialog() {
  Search search = {GetCurrentProcessId(), nullptr};
  EnumWindows(matchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

LRESULT DialogHand::send(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
  return SendMessageA(item(id), message, wParam, lParam);
}

std::string DialogHand::text(int id) const {
  char text[256] = "";
  send(id, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

std::string DialogHand::caption() const {
  char text[256] = "";
  SendMessageA(dialog_, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

bool DialogHand::ticked(int id) const { return send(id, BM_GETCHECK, 0, 0) == BST_CHECKED; }

void DialogHand::type(int id, const char* text) const {
  send(id, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

void DialogHand::click(int id) const { send(id, BM_CLICK, 0, 0); }

void DialogHand::choose(int id, int position) const {
  send(id, CB_SETCURSEL, position, 0);
  SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(item(id)));
}

int DialogHand::chosen(int id) const { return int(send(id, CB_GETCURSEL, 0, 0)); }

void DialogHand::drag(HWND window, POINT from, POINT to, int steps) const {
  // Sent, not posted: a sent message is handled before anything posted, so
  // posted input would not yet have arrived when the drag is read back.
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  for (int step = 1; step <= steps; step++) {
    // Multiplying before dividing makes the last move land exactly on `to`: from 10 to 30 in 4
    // steps gives 15, 20, 25, 30.
    const int x = from.x + (to.x - from.x) * step / steps;
    const int y = from.y + (to.y - from.y) * step / steps;
    SendMessageA(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
  }
  SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

RECT DialogHand::itemRect(int id) const {
  RECT rect = {};
  GetWindowRect(item(id), &rect);
  // A RECT is passed as two points, which turns both corners from screen into client coordinates.
  MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

namespace {

struct PaneSearch {
  RECT placeholder;
  HWND found;
};

BOOL CALLBACK matchPane(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<PaneSearch*>(context);
  char name[16] = "";
  GetClassNameA(window, name, sizeof name);
  RECT rect = {};
  GetWindowRect(window, &rect);
  if (strcmp(name, "#32770") == 0 && EqualRect(&rect, &search->placeholder)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND DialogHand::paneOver(int placeholderId) const {
  PaneSearch search = {{}, nullptr};
  GetWindowRect(item(placeholderId), &search.placeholder);
  EnumChildWindows(dialog_, matchPane, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool DialogHand::waitFor(const std::function<bool()>& condition, DWORD milliseconds) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to 0 during
    // the wait.
    if (GetTickCount() - start > milliseconds) return false;
    Sleep(pollMilliseconds);
  }
  return true;
}

OptionsDialogDriver::OptionsDialogDriver(Script script, bool cleanSlate)
    : script_(std::move(script)), thread_([this] { drive(); }) {
  if (cleanSlate) clearPersistedState();
}

OptionsDialogDriver::~OptionsDialogDriver() {
  // Ends either wait in drive() early, but not a running script: the join lasts until that
  // returns.
  stopping_ = true;
  thread_.join();
}

void OptionsDialogDriver::drive() {
  HWND dialog = nullptr;
  const bool found = DialogHand::waitFor(
      [&] { return stopping_ || (dialog = findOptionsDialog()) != nullptr; }, findMilliseconds);
  // A wait ended by stopping_ also reports success, but leaves the dialog null.
  if (!found || !dialog) return;
  sawDialog_ = true;
  // The real pointer stays out of the way of the posted mouse input.
  SetCursorPos(0, 0);
  DialogHand hand(dialog);
  script_(hand);
  if (!DialogHand::waitFor([&] { return stopping_ || !hand.exists(); }, lingerMilliseconds)) {
    hadToCancel_ = true;
    // Posted rather than sent, so this thread can finish without waiting for the dialog to handle
    // it.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}

TakenMessages::TakenMessages() {
  activeLog = this;
  hook_ = SetWindowsHookExA(WH_GETMESSAGE, hook, nullptr, GetCurrentThreadId());
}

TakenMessages::~TakenMessages() {
  if (hook_) UnhookWindowsHookEx(hook_);
  activeLog = nullptr;
}

int TakenMessages::count(UINT message) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = counts_.find(message);
  return found == counts_.end() ? 0 : found->second;
}

LRESULT CALLBACK TakenMessages::hook(int code, WPARAM wParam, LPARAM lParam) {
  TakenMessages* log = activeLog;
  // The hook also runs for messages that are merely peeked at and stay queued; counting removals
  // alone avoids counting those twice.
  if (code == HC_ACTION && wParam == PM_REMOVE && log) {
    const MSG& message = *reinterpret_cast<const MSG*>(lParam);
    {
      std::lock_guard<std::mutex> lock(log->mutex_);
      log->counts_[message.message]++;
    }
    // Called with the mutex released, so the callback may itself call count() without deadlock.
    if (log->onTaken) log->onTaken(message);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
