// The module's private window messages, all of them, in one table: each says
// who posts it, on which thread, and which window handles it. A worker
// reaches the dialog's thread only through these posts (the thread rules:
// README.md beside this file). Platform rule:
// WM_USER through 0x7FFF are "integer messages for use by private window
// classes"; WM_APP and above are the host program's and the benchmark's
// (which pings the options dialog with WM_APP + 7).
#pragma once

#include <windows.h>

// Posted by the dialog's thread, wParam 0, lParam 0: start (or start again)
// the pending run. The options dialog gets it from the job (postStartRun) and
// runs the job; dialog 137, "Find"'s progress dialog, posts it to itself as it
// opens and runs the search on it.
constexpr UINT WM_START_RUN = 2237;
// Posted by the dialog's thread to the options dialog, wParam 0, lParam the
// result to end with when neither "OK" nor "Cancel" chose one: no run is
// active any more and the dialog may end.
constexpr UINT WM_FINISH_DIALOG = 2238;
// Posted by a dialog run's worker to the options dialog, wParam the run's
// serial, lParam 0: its counters moved (at most ten times a second), or it
// has ended.
constexpr UINT WM_RUN_PROGRESS = 2239;
constexpr UINT WM_RUN_ENDED = 2240;
// Posted by the dialog's thread to the JPEG pane's window, wParam 0, lParam
// 0: render the next few tiles that it shows. The pane's timer of this id
// asks the same while input or painting waits.
constexpr UINT WM_RENDER_TILES = 2241;
constexpr UINT_PTR renderTilesTimer = 0x4B54;
// The options dialog's timer of this id starts the option costs a moment
// after a run completed (OptionCosts::measureSoon).
constexpr UINT_PTR optionCostsTimer = 0x4B43;
// The options dialog's timer of this id starts the option costs' next set
// once the sets abandoned before it have ended (OptionCosts::measure).
constexpr UINT_PTR costsRetryTimer = 0x4B44;
// The three sizing posts: a sizing run whose workers could not start answers
// on the calling thread, the dialog's, which then posts them itself.
//
// Posted by the option costs' sizing workers and their progressive size's
// thread to the options dialog, wParam the trial's index, lParam the set's
// generation (a set abandoned since is ignored).
constexpr UINT WM_OPTION_COST_MEASURED = 2242;
// Posted by the curve's sizing workers to the curve's window, wParam the
// trial's index.
constexpr UINT WM_CURVE_MEASURED = 2243;
// Posted to dialog 137 by "Find"'s sizing workers as each finishes a trial,
// and by the dialog's thread as the caption follows on to the next finished
// one: wParam the trial's index in its round (or the follow-on mark), lParam
// the round's number.
constexpr UINT WM_TARGET_TRIAL_MEASURED = 2244;

// Posted by the preview panes' picture thread to the JPEG pane's window,
// wParam 0, lParam 0: the reduced pictures it was asked for are made.
constexpr UINT WM_PANE_PICTURES_MADE = 2245;

static_assert(WM_START_RUN > WM_USER && WM_PANE_PICTURES_MADE < WM_APP,
              "private messages lie in the private window classes' range");
