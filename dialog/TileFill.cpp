#include "dialog/TileFill.h"

#include <new>

#include "dialog/PrivateMessages.h"
#include "engine/CompressionJob.h"
#include "support/ErrorCodes.h"

namespace {

// A turn's share of the dialog's thread: short enough that the dialog
// answers within a few milliseconds, long enough that asking for the next
// turn costs little next to it.
constexpr LONGLONG turnMicroseconds = 4000;

// GetTickCount moves in steps of up to 16 ms on Windows: too coarse for a turn.
LONGLONG microsecondsNow() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  const LONGLONG seconds = counter.QuadPart / frequency.QuadPart;
  return seconds * 1000000 + counter.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart;
}

}  // namespace

void TileFill::restart() {
  settings_ = job_.settings();
  codec_.reset();
  column_ = 0;
  row_ = 0;
  const bool wasActive = active_;
  active_ = job_.tilesAcross != 0 && job_.tilesDown != 0;
  // A turn already asked for serves the fresh fill.
  if (active_ && !wasActive) askForTurn();
}

void TileFill::stop() {
  active_ = false;
  codec_.reset();
  KillTimer(dialog_, timerId);
}

void TileFill::askForTurn() {
  if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) != 0) {
    SetTimer(dialog_, timerId, USER_TIMER_MINIMUM, nullptr);
  } else {
    PostMessageA(dialog_, WM_FILL_TILES, 0, 0);
  }
}

void TileFill::turn() {
  KillTimer(dialog_, timerId);
  if (!active_) return;
  if (!sameSettings(settings_, job_.settings())) {
    stop();
    return;
  }
  const LONGLONG start = microsecondsNow();
  try {
    while (renderNext()) {
      if (microsecondsNow() - start >= turnMicroseconds) {
        askForTurn();
        return;
      }
    }
  } catch (ErrorCode) {
    stop();
    throw;
  }
  stop();
}

// The next tile in reading order; false once there is none.
bool TileFill::renderNext() {
  if (row_ >= job_.tilesDown) return false;
  if (!codec_) {
    codec_.reset(new (std::nothrow) TileCodec(settings_, job_.gray != 0, job_.tileStream));
    if (!codec_) throw errNoMemory;
  }
  job_.renderTile(column_, row_, codec_.get());
  if (++column_ >= job_.tilesAcross) {
    column_ = 0;
    row_++;
  }
  return row_ < job_.tilesDown;
}
