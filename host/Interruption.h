// SIGINT and SIGTERM for the host program. Under Wine a SIGINT reaches a
// console program as CTRL_C_EVENT on a thread of its own; a SIGTERM ends Wine
// at once, so the ./kestrel launcher catches it, notes "TERM" in the file
// that $KESTREL_SIGNAL_NOTE names, and sends a SIGINT instead.
//
// The handler only takes note and asks any dialog of the process to cancel;
// the work stops at its next step (no module call is begun, nothing is put
// in place), and the owners of the run's pending files remove them as the
// command returns. There is one handler per process, hence one process-wide
// state behind these functions.
#pragma once

#include <string>

// Installs the console control handler; called once, early in main.
void installInterruptHandler();

// True once a signal has arrived.
bool interrupted();

// The exit status for the signal that arrived: 130 for SIGINT, 143 for SIGTERM.
int interruptedStatus();

// "SIGINT (Ctrl-C)" or "SIGTERM".
std::string interruptedSignalName();

// For tests of the host: behaves as if the signal had arrived.
void simulateInterrupt(bool terminate);
