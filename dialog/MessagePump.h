// The one pump of the module's own loops (the dialog's estimate, the target
// search's progress): it removes every waiting message of the thread's queue
// and dispatches it, with no dialog-message translation.
#pragma once

// False when a WM_QUIT was met: it goes back into the queue for the loop that
// owns it, and the pump stops there.
bool dispatchWaitingMessages();
