// Reading the windows of the module's thread from a watcher's thread: every
// message is sent with a timeout, so a thread that has stopped pumping never
// hangs the watcher.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// How long a watcher waits for the module's thread to answer one message.
constexpr UINT watcherMessageTimeout = 2000;

// The window's text (UTF-8); empty when it has none or does not answer.
std::string windowText(HWND window);
// The same, false when the window did not answer (it went meanwhile, or its
// thread kept busy beyond the watchers' timeout).
bool readWindowText(HWND window, std::string* text);
std::string windowClassName(HWND window);

// The visible top-level dialogs (#32770) of this process, in Z order.
std::vector<HWND> visibleDialogsOfThisProcess();
