// The two private window messages between a CompressionJob and the options
// dialog, and the preview pane's own. All lie above WM_USER, in the dialog's
// own message range.
#pragma once

#include <windows.h>

// wParam 0, lParam 0: start (or start again) the pending run.
constexpr UINT WM_START_RUN = 2237;
// wParam 0, lParam the result to end with when neither "OK" nor "Cancel" chose
// one: no run is active any more and the dialog may end.
constexpr UINT WM_FINISH_DIALOG = 2238;

// Posted by a dialog run's worker, wParam the run's serial, lParam 0: its
// counters moved (at most ten times a second), or it has ended.
constexpr UINT WM_RUN_PROGRESS = 2239;
constexpr UINT WM_RUN_ENDED = 2240;
// Posted to the JPEG pane's window, wParam 0, lParam 0: render the next few
// tiles that it shows. The pane's timer of this id asks the same while input
// or painting waits.
constexpr UINT WM_RENDER_TILES = 2241;
constexpr UINT_PTR renderTilesTimer = 0x4B54;
// 2242 and 2243 are the sizing workers' posts: WM_OPTION_COST_MEASURED
// (dialog/OptionCosts.h) and WM_CURVE_MEASURED (dialog/CurveView.h); 2244 is
// dialog 137's, WM_TARGET_TRIAL_MEASURED (dialog/TargetSearchDialog.h).

static_assert(WM_START_RUN > WM_USER && WM_FINISH_DIALOG > WM_USER && WM_RUN_PROGRESS > WM_USER &&
                  WM_RUN_ENDED > WM_USER && WM_RENDER_TILES > WM_USER,
              "private messages");
