// The unattended host's watcher of the options dialog, against a dialog of
// the test's own with the controls it reads: it waits for the first finished
// estimate, hands over the readout line shown then and presses OK; it cancels
// a dialog that never finishes one, and leaves every other dialog alone.
#include <gtest/gtest.h>
#include <wchar.h>
#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/AlertWatcher.h"
#include "host/OptionsDialogWatcher.h"

namespace {

// How the test's dialog behaves.
struct DialogScript {
  const wchar_t* caption;
  UINT estimateAfter;  // milliseconds until the estimate finishes; 0: never
  UINT giveUpAfter;    // milliseconds until it ends itself with 7; 0: never
};

constexpr UINT_PTR estimateTimer = 1;
constexpr UINT_PTR giveUpTimer = 2;
const wchar_t estimatingText[] = L"estimating...";
const wchar_t finalReadout[] = L"12K at 56.6 Kbps: 2 seconds";

// A dialog template in memory: DWORD-aligned records of WORDs.
class DialogTemplate {
 public:
  DialogTemplate(const wchar_t* caption, WORD items) {
    DLGTEMPLATE header = {};
    header.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME;
    header.cdit = items;
    header.cx = 200;
    header.cy = 100;
    append(&header, sizeof header);
    words_.push_back(0);  // no menu
    words_.push_back(0);  // the standard dialog class
    text(caption);
  }
  // A control of a predefined class (0x0080 button, 0x0082 static).
  void item(WORD windowClass, WORD id, DWORD style, const wchar_t* title, short y) {
    if (words_.size() % 2) words_.push_back(0);
    DLGITEMTEMPLATE item = {};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = 10;
    item.y = y;
    item.cx = 150;
    item.cy = 12;
    item.id = id;
    append(&item, sizeof item);
    words_.push_back(0xFFFF);
    words_.push_back(windowClass);
    text(title);
    words_.push_back(0);  // no creation data
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void append(const void* record, size_t bytes) {
    const size_t at = words_.size();
    words_.resize(at + bytes / 2);
    memcpy(&words_[at], record, bytes);
  }
  void text(const wchar_t* value) {
    for (; *value; value++) words_.push_back(WORD(*value));
    words_.push_back(0);
  }
  std::vector<WORD> words_;
};

INT_PTR CALLBACK scriptedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto* script = reinterpret_cast<const DialogScript*>(lParam);
      SetDlgItemTextW(dialog, optionsReadoutId, estimatingText);
      if (script->estimateAfter) SetTimer(dialog, estimateTimer, script->estimateAfter, nullptr);
      if (script->giveUpAfter) SetTimer(dialog, giveUpTimer, script->giveUpAfter, nullptr);
      return TRUE;
    }
    case WM_TIMER:
      KillTimer(dialog, wParam);
      if (wParam == giveUpTimer) {
        EndDialog(dialog, 7);
      } else {
        SetDlgItemTextW(dialog, optionsReadoutId, finalReadout);
        SetDlgItemTextW(dialog, optionsFinalSizeId, L"12K");
      }
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

// Runs the scripted dialog modally on this thread; answers its result.
INT_PTR runScriptedDialog(const DialogScript& script) {
  DialogTemplate dialog(script.caption, 4);
  dialog.item(0x0080, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, L"OK", 70);
  dialog.item(0x0080, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, L"Cancel", 85);
  dialog.item(0x0082, optionsReadoutId, SS_LEFT, L"", 10);
  dialog.item(0x0082, optionsFinalSizeId, SS_LEFT, L"", 25);
  return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), nullptr,
                                 scriptedDialogProc, reinterpret_cast<LPARAM>(&script));
}

TEST(OptionsDialogWatcher, AcceptsAfterTheFirstEstimateCancelsWithoutOneIgnoresOthers) {
  const struct Case {
    const char* what;
    DialogScript script;
    DWORD timeout;
    INT_PTR result;
    std::vector<std::string> readouts;
    int accepted;
    int timedOut;
  } cases[] = {
      {"the estimate finishes: its readout, then OK",
       {L"Kestrel[tm] 4.0 - Test", 300, 0},
       120000,
       IDOK,
       {"12K at 56.6 Kbps: 2 seconds"},
       1,
       0},
      {"no estimate in time: Cancel", {L"Kestrel[tm] 4.0 - Test", 0, 0}, 400, IDCANCEL, {}, 0, 1},
      {"another dialog is left alone", {L"Another dialog", 100, 600}, 120000, 7, {}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::mutex mutex;
    std::vector<std::string> readouts;
    OptionsDialogWatcher watcher(
        [&](const std::string& readout) {
          std::lock_guard<std::mutex> lock(mutex);
          readouts.push_back(readout);
        },
        c.timeout);
    // As the unattended host runs them, the alert watcher closes every dialog
    // but the options dialog, so it runs only beside one.
    std::unique_ptr<AlertWatcher> others;
    if (wcsncmp(c.script.caption, L"Kestrel[tm] 4.0", 15) == 0)
      others.reset(new AlertWatcher("", {}, WatchAction::close, optionsDialogCaptionPrefix));
    EXPECT_EQ(runScriptedDialog(c.script), c.result);
    if (others) {
      EXPECT_EQ(others->count(), 0u) << "the options dialog is the options watcher's";
    }
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(readouts, c.readouts);
    EXPECT_EQ(watcher.accepted(), c.accepted);
    EXPECT_EQ(watcher.timedOut(), c.timedOut);
  }
}

}  // namespace
