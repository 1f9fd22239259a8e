// The "Speed:" combo box of the options dialog: the simulated line speed at
// which the readout states the download time.
#pragma once

#include <stdint.h>
#include <windows.h>

class CompressionJob;
class DialogView;

// Enables the combo box, lists the nine speeds in their fixed order, each with
// its speedIndex as item data, and selects the entry of speedIndex (an index
// outside 1..9 selects the slowest, as the readout then uses it).
void fillSpeedCombo(HWND dialog, int32_t speedIndex);

// The combo box's selection changed to the entry with this item data: the
// readout is rewritten at once, complete when no run is active.
void setSpeed(CompressionJob& job, DialogView& view, int32_t speedIndex);
