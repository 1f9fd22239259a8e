// Windows that go away at once: the module's dialogs and pop-ups end without
// the hide that EndDialog and DestroyWindow do first. Under Wine, hiding a
// window that a window manager is meant to manage (a captioned dialog) waits
// up to two seconds for that manager to confirm the window was ever shown; on
// a display without one (an Xvfb, an unattended run) the confirmation never
// comes, and every closed dialog cost those two seconds. Destroying the window
// takes it off the screen all the same, a moment later.
#pragma once

#include <windows.h>

// EndDialog(dialog, result) without its hide; the modal loop then destroys it.
void endDialogPromptly(HWND dialog, INT_PTR result);

// DestroyWindow(window) without its hide.
void destroyWindowPromptly(HWND window);
