#include "host/AlertWatcher.h"

#include <algorithm>
#include <iterator>

#include "host/WindowText.h"

namespace {

constexpr DWORD pollMilliseconds = 20;
// A message box can be visible a moment before its caption and text are set;
// it is read once they are, or after this many looks in any case (a dialog may
// have no caption of its own).
constexpr int mostLooksBeforeReading = 50;
// The static control that holds a message box's text.
constexpr int messageTextId = 0xFFFF;

bool startsWith(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

struct ButtonSearch {
  std::vector<HWND> buttons;
};

BOOL CALLBACK collectButton(HWND window, LPARAM context) {
  if (windowClassName(window) == "Button")
    reinterpret_cast<ButtonSearch*>(context)->buttons.push_back(window);
  return TRUE;
}

std::vector<HWND> buttonsOf(HWND dialog) {
  ButtonSearch search;
  EnumChildWindows(dialog, collectButton, reinterpret_cast<LPARAM>(&search));
  return search.buttons;
}

// The OK button, else the dialog's default push button, else none.
HWND closingButton(HWND dialog, const std::vector<HWND>& buttons) {
  for (HWND button : buttons)
    if (GetDlgCtrlID(button) == IDOK) return button;
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutA(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, watcherMessageTimeout,
                          &answer) &&
      HIWORD(answer) == DC_HASDEFID)
    return GetDlgItem(dialog, LOWORD(answer));
  return nullptr;
}

// True once the dialog shows a caption and, for a message box, its text.
bool looksComplete(HWND dialog) {
  if (windowText(dialog).empty()) return false;
  HWND text = GetDlgItem(dialog, messageTextId);
  return !text || !windowText(text).empty();
}

}  // namespace

SeenDialog describeDialog(HWND dialog) {
  SeenDialog seen;
  seen.caption = windowText(dialog);
  seen.owner = GetWindow(dialog, GW_OWNER);
  if (HWND text = GetDlgItem(dialog, messageTextId)) seen.text = windowText(text);
  for (HWND button : buttonsOf(dialog)) seen.buttons.push_back(windowText(button));
  return seen;
}

AlertWatcher::AlertWatcher(std::string caption, std::function<void(const SeenDialog&)> onSeen,
                           WatchAction action, std::string ignoredPrefix)
    : caption_(std::move(caption)),
      onSeen_(std::move(onSeen)),
      action_(action),
      ignoredPrefix_(std::move(ignoredPrefix)) {
  thread_ = std::thread([this] { watch(); });
}

AlertWatcher::~AlertWatcher() {
  SetEvent(stop_.get());
  thread_.join();
}

std::vector<SeenDialog> AlertWatcher::seen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_;
}

size_t AlertWatcher::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return seen_.size();
}

void AlertWatcher::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  seen_.clear();
}

void AlertWatcher::watch() {
  while (WaitForSingleObject(stop_.get(), 0) == WAIT_TIMEOUT) {
    // Forget dialogs that are gone, so that a reused handle counts as new.
    handled_.erase(std::remove_if(handled_.begin(), handled_.end(),
                                  [](HWND window) { return !IsWindow(window); }),
                   handled_.end());
    for (auto it = looks_.begin(); it != looks_.end();)
      it = IsWindow(it->first) ? std::next(it) : looks_.erase(it);
    // A dialog that a nested box has disabled waits until that box is gone.
    for (HWND dialog : visibleDialogsOfThisProcess())
      if (IsWindowEnabled(dialog) &&
          std::find(handled_.begin(), handled_.end(), dialog) == handled_.end() &&
          (looksComplete(dialog) || ++looks_[dialog] >= mostLooksBeforeReading))
        handle(dialog);
    WaitForSingleObject(stop_.get(), pollMilliseconds);
  }
}

namespace {

// DestroyWindow hides a window before it tears it down.
bool stillShown(HWND dialog) { return IsWindow(dialog) && IsWindowVisible(dialog); }

}  // namespace

void AlertWatcher::handle(HWND dialog) {
  // A dialog that went or was hidden since it was found (one that is
  // closing), or that did not answer, is no box with an empty caption: it is
  // looked at again, if it is still there, at the next look.
  std::string caption;
  if (!readWindowText(dialog, &caption) || !IsWindowVisible(dialog)) return;
  if (!caption_.empty() && caption != caption_) return;
  if (startsWith(caption, ignoredPrefix_)) return;
  // Described as it went, it is not reported either; the caption reported is
  // the one read while it was shown.
  SeenDialog seen = describeDialog(dialog);
  if (!stillShown(dialog)) return;
  seen.caption = caption;
  handled_.push_back(dialog);
  if (action_ == WatchAction::observe) {
    if (onSeen_) onSeen_(seen);
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(seen);
    return;
  }
  // The box is to go with its destruction, without the hide that makes Wine
  // wait two seconds for a window manager when the display has none. The
  // change is sent to the box's thread and answered there: it comes before
  // the box is counted as seen, which whoever waits for that does pumping.
  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  SetWindowLongW(dialog, GWL_STYLE, style & ~WS_VISIBLE);
  const std::vector<HWND> buttons = buttonsOf(dialog);
  HWND button = closingButton(dialog, buttons);
  if (button) seen.pressed = windowText(button);
  if (onSeen_) onSeen_(seen);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(seen);
  }
  // What a click on the button sends to its dialog; without a button (the About
  // box, a splash that Escape does not close), what the Enter key sends.
  if (button) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  } else {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
}
