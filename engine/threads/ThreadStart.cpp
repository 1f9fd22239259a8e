#include "engine/threads/ThreadStart.h"

#include <process.h>

HANDLE startThread(ThreadEntry entry, void* context) {
  // _beginthreadex rather than CreateThread: the threads call the C runtime
  // (msvcrt.dll: malloc and new, errno, snprintf), and "a thread in an
  // executable that calls the C run-time library (CRT) should use the
  // _beginthreadex and _endthreadex functions" (CreateThread's documentation),
  // which set up the runtime's per-thread state as the thread starts and free
  // it as the thread ends.
  //
  // The stack is not realigned here: 32-bit Windows aligns a thread's entry
  // only to 4 bytes, as it does ENTRYPOINT's and a window procedure's, so each
  // function that keeps 16-byte values on the stack realigns it for itself,
  // whoever calls it (-mstackrealign and -mincoming-stack-boundary=2 in
  // CMakeLists.txt).
  return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, entry, context, 0, nullptr));
}
