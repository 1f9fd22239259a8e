// The one way the module starts a thread: the dialog run's worker, the pool's
// parked threads and the helpers and workers made for one piece of work all
// start here (engine/threads/README.md lists them).
#pragma once

#include <windows.h>

// The entry of every thread the module starts; its answer is the thread's
// exit code.
using ThreadEntry = unsigned(__stdcall*)(void* context);

// Starts entry(context) on a new thread with the default stack; the thread's
// handle, which the caller waits for and closes, or null when the system
// makes no more threads.
HANDLE startThread(ThreadEntry entry, void* context);
