#include "host/AlertWatcher.h"

#include <algorithm>

namespace {

constexpr DWORD pollMilliseconds = 20;
// Messages to the module's thread time out rather than hang the watcher if the
// thread has stopped pumping.
constexpr UINT messageTimeout = 2000;
// The static control that holds a message box's text.
constexpr int messageTextId = 0xFFFF;

std::string windowText(HWND window) {
  char text[2048] = "";
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, messageTimeout, &copied))
    return {};
  return std::string(text, std::min<size_t>(copied, sizeof text - 1));
}

std::string className(HWND window) {
  char name[64] = "";
  GetClassNameA(window, name, sizeof name);
  return name;
}

bool isDialog(HWND window) { return className(window) == "#32770"; }

struct DialogSearch {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK collectDialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<DialogSearch*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // A dialog that a nested box has disabled waits until that box is gone.
  if (process == search->process && IsWindowVisible(window) && IsWindowEnabled(window) &&
      isDialog(window))
    search->found.push_back(window);
  return TRUE;
}

struct ButtonSearch {
  std::vector<HWND> buttons;
};

BOOL CALLBACK collectButton(HWND window, LPARAM context) {
  if (className(window) == "Button")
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
  if (SendMessageTimeoutA(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, messageTimeout, &answer) &&
      HIWORD(answer) == DC_HASDEFID)
    return GetDlgItem(dialog, LOWORD(answer));
  return nullptr;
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

AlertWatcher::AlertWatcher(std::string caption, std::function<void(const SeenDialog&)> onSeen)
    : caption_(std::move(caption)), onSeen_(std::move(onSeen)) {
  thread_ = std::thread([this] { watch(); });
}

AlertWatcher::~AlertWatcher() {
  stopping_ = true;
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
  while (!stopping_) {
    DialogSearch search{GetCurrentProcessId(), {}};
    EnumWindows(collectDialog, reinterpret_cast<LPARAM>(&search));
    // Forget dialogs that are gone, so that a reused handle counts as new.
    handled_.erase(std::remove_if(handled_.begin(), handled_.end(),
                                  [](HWND window) { return !IsWindow(window); }),
                   handled_.end());
    for (HWND dialog : search.found)
      if (std::find(handled_.begin(), handled_.end(), dialog) == handled_.end()) handle(dialog);
    Sleep(pollMilliseconds);
  }
}

void AlertWatcher::handle(HWND dialog) {
  if (!caption_.empty() && windowText(dialog) != caption_) return;
  SeenDialog seen = describeDialog(dialog);
  handled_.push_back(dialog);
  const std::vector<HWND> buttons = buttonsOf(dialog);
  HWND button = closingButton(dialog, buttons);
  if (button) seen.pressed = windowText(button);
  if (onSeen_) onSeen_(seen);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(seen);
  }
  // What a click on the button sends to its dialog; without a button, the
  // dialog's Cancel, as the Escape key would.
  if (button) {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
  } else {
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  }
}
