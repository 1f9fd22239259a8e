// Named points where the host program can be held for a test: with
// $KESTREL_HOST_PAUSE_AT naming the point, the host writes the point's name
// into the file $KESTREL_HOST_PAUSE_NOTE names and then waits there until a
// signal arrives (host/Interruption.h) or the process is killed. The tests of
// interruption and of crash-safe placement use it to act at an exact step
// rather than after a guessed delay. Without the variable nothing happens.
//
// The points: "save-written" (the JPEG is whole in OUT.part, nothing placed),
// "find-trial" (after each trial of find, with a target or a floor, once it
// is printed), and in the placement (host/SavePlacement.h) "place-begin",
// "place-record-tied" (an old record is tied to the old OUT) and
// "place-jpeg-done" (the new OUT is in place, its record not yet).
#pragma once

// Holds the host at `point` when the environment asks for it.
void pausePoint(const char* point);
