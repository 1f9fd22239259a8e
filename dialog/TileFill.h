// The JPEG pane's preview tiles, rendered on the dialog's thread in reading
// order a few milliseconds at a time. Each turn renders tiles until its time is
// up and then asks for the next turn: a posted WM_FILL_TILES, or, when input or
// painting waits, a timer, because posted messages come before input and a
// chain of them would hold the user's clicks back. The fill ends when every
// tile is done or the settings have changed (the run that the change starts
// begins the fill again).
#pragma once

#include <windows.h>

#include <memory>

#include "engine/CompressionSettings.h"
#include "engine/TileCodec.h"

class CompressionJob;

class TileFill {
 public:
  TileFill(HWND dialog, CompressionJob& job) : dialog_(dialog), job_(job) {}
  ~TileFill() { stop(); }
  TileFill(const TileFill&) = delete;
  TileFill& operator=(const TileFill&) = delete;

  // From the first tile again, with the job's settings; asks for a turn.
  void restart();
  // One turn (WM_FILL_TILES, or the timer below). Throws the ErrorCode of a
  // tile that failed; the fill has then stopped.
  void turn();
  void stop();
  bool active() const { return active_; }

  // The timer that stands in for a posted turn while input waits.
  static constexpr UINT_PTR timerId = 0x4B54;

 private:
  void askForTurn();
  bool renderNext();

  HWND dialog_;
  CompressionJob& job_;
  bool active_ = false;
  uint32_t column_ = 0;
  uint32_t row_ = 0;
  CompressionSettings settings_;
  std::unique_ptr<TileCodec> codec_;
};
