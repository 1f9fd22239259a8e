// The "Curve" button: a window over the options dialog that plots the file
// size over quality 0 to 100 for the current other settings, with SSIM
// beside it, the current quality marked and the target size as a line. 21
// qualities (every fifth) are measured exactly on the sizing engine's
// workers and drawn as points; the size between them is interpolated and
// drawn dotted, as such. A click on the plot sets that quality; Escape or the
// close box leaves the quality as it was. The options dialog is disabled
// while the window is open, as under a modal box.
#pragma once

#include <windows.h>

#include "engine/threads/PrivateMessages.h"  // WM_CURVE_MEASURED

class CompressionJob;

// The qualities measured exactly, every `curveStep`th.
constexpr int curveStep = 5;
constexpr int curvePoints = 100 / curveStep + 1;

// Runs the curve window for the options dialog of the job; nothing happens
// while a dialog run is on the stack.
void showQualityCurve(CompressionJob& job, HWND dialog);

// The plot's area in the window's client pixels, and which quality a click at
// x chooses there (for the window and its tests).
RECT curvePlotArea(HWND window);
int curveQualityAt(const RECT& plot, int x);
