// The "Sampling:" combo box of the options dialog: 4:2:0, 4:2:2 or 4:4:4,
// spelled by two settings. The Better Image box is 4:4:4 and stays in step
// with it: ticking the box chooses 4:4:4, unticking it 4:2:0, and choosing
// 4:2:2 here unticks it.
#pragma once

#include <windows.h>

#include "engine/settings/CompressionSettings.h"

class CompressionJob;
struct SettingRow;

// Lists the three samplings and selects the settings' own.
void fillSamplingCombo(HWND dialog, const CompressionSettings& settings);
// Selects the settings' sampling.
void showSampling(HWND dialog, const CompressionSettings& settings);
// The row that the combo box shows rather than a check box of its own.
bool shownBySamplingCombo(const SettingRow& row);
// CBN_SELCHANGE: the chosen sampling through the setters.
void samplingChosen(CompressionJob& job, HWND dialog);
