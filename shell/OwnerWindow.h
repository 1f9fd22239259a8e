#pragma once

#include <stdint.h>
#include <windows.h>

// The host's window that owns every box the module shows during one call, read
// from the record that this selector's parameter block really is: About hands
// an AboutRecord, smaller than the FormatRecord of every other selector. Null
// when the host gives no window.
HWND ownerWindow(int16_t selector, const void* parameterBlock);
