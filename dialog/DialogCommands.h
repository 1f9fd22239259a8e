// The options dialog's WM_COMMAND messages: one row per control, the action
// taken for the notification it names.
#pragma once

#include <windows.h>

struct OptionsDialogState;

// Acts on the command of control `id` with `notification` for the dialog's
// state (none while the controls are built or after they are gone: nothing is
// done). False for a control that the dialog does not answer; true for every
// listed control, also when the notification is not the one it acts on.
bool handleDialogCommand(OptionsDialogState* state, int id, int notification);
