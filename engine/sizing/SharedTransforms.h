// The kept transforms of one sizing run. Items of one pixel key differ only
// after the DCT, so when the items of a key save more than two captures'
// time by quantising its transform, or when rounds that follow one another
// may share it, the first worker to take an item of that key captures the
// key's transform and quantises it; every later item of the key only
// quantises it. A worker that finds the capture still running waits for
// it when its item codes optimised sequential scans, since the capture takes
// a third of such a trial from the pixels and the trial from the transform
// half of one; an item of plain codes or progressive scans compresses its
// pixels instead, as that takes no longer than the wait and its trial from
// the transform. Once captured a transform is only read; the last item of its
// key releases it.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "api/Owners.h"
#include "engine/sizing/SizingTrial.h"
#include "engine/transform/CapturedTransform.h"
#include "engine/transform/SizingSource.h"

// Which keys a batch captures: those whose items gain more than the capture
// costs, or, for a small batch whose every item waits on its slowest, also
// every key with an optimised sequential item, since a capture in bands takes
// a fraction of that item's trial from the pixels; or every key, every item
// waiting for its key's capture (the dialog's costs): a trial from a
// transform holds only a band of its coefficients, one from the pixels them
// all, so that the set's memory is that of the transforms alive at once.
enum class TransformSharing : uint8_t { whenItPays, everyOptimisedKey, everyKey };

// A transform kept from one round of a search (or one set of the dialog's
// costs) to the next, with the source it was taken of, and the transforms of
// the other keys, kept for their memory: a capture into them touches no
// fresh page, and no batch's end frees tens of megabytes at once. Owned by
// whoever keeps the rounds' worker stores.
struct CarriedTransform {
  static constexpr size_t mostSpare = 8;

  std::unique_ptr<CapturedTransform> transform;
  std::vector<std::unique_ptr<CapturedTransform>> spare;
  PixelKey key = {};
  const uint8_t* pixels = nullptr;
  const uint8_t* mask = nullptr;
  const uint8_t* blurred = nullptr;
  ImageShape shape = {0, 0, false};

  bool isOf(const SizingSource& source, const PixelKey& of) const;
};

// How many items of a batch see the same pixels, the first of them, and what
// they would save by quantising a transform, in tenths of a capture's time.
struct PixelKeyCount {
  PixelKey key;
  size_t items;
  size_t first;
  unsigned saving;
  bool waits;  // an item codes optimised sequential scans
};

class SharedTransforms {
 public:
  // Throws errNoMemory. With `carried`, the first item's key is worth a
  // capture even alone, and its transform is carried to the next round; one
  // of another key or source becomes a spare, and the captures take spares
  // before they make a transform of their own. With a `budget`, the
  // transforms alive at once hold at most that many bytes (one alone may
  // hold more): a capture waits until the keys before it release theirs,
  // their last items answered, and takes over their memory. The items must
  // then come grouped by key, as a worker waiting for room holds the first
  // item of its key and every item before it is taken: no wait outlasts the
  // items that run. Nothing is then carried to the next batch but spares,
  // within half the budget.
  SharedTransforms(const SizingSource& source, const SizingRequestItem* items, size_t count,
                   CarriedTransform* carried,
                   TransformSharing sharing = TransformSharing::whenItPays, uint64_t budget = 0);
  // Hands the first item's transform on to `carried`, and the others to its
  // spares.
  ~SharedTransforms();
  SharedTransforms(const SharedTransforms&) = delete;
  SharedTransforms& operator=(const SharedTransforms&) = delete;

  // The transform item `index` quantises, or null for a compression of the
  // pixels: its key is worth no capture, the capture failed, or another
  // worker is capturing it for an item that does not wait. The first worker
  // to ask for a key captures it here, and `captured` says so. A wait ends
  // as soon as the capture does, and an abandoned capture ends at its next row.
  const CapturedTransform* transformFor(size_t index, const volatile LONG* abandoned,
                                        bool* captured);
  // Item `index` is answered: the last of a key releases its transform,
  // unless the batch's transforms go to the next one's spares.
  void itemDone(size_t index);

  // The number of transforms a batch of these items may keep at once.
  static size_t transformsKept(const SizingRequestItem* items, size_t count,
                               TransformSharing sharing = TransformSharing::whenItPays);

 private:
  enum SlotState : LONG { idle, capturing, ready, failed };
  struct Slot {
    PixelKey key;
    CompressionSettings settings;  // of the first item: the pixels it sees
    volatile LONG state = idle;
    OwnedHandle settled;          // set once the state is ready or failed
    volatile LONG remaining = 0;  // items of the key not yet answered
    bool carried = false;
    uint64_t budgeted = 0;  // the bytes it holds of the budget
    std::unique_ptr<CapturedTransform> transform;
  };

  bool worthCapturing(const PixelKeyCount& key) const;
  void fillSlot(size_t index, const PixelKeyCount& key, const SizingRequestItem* items,
                size_t count);
  void takeCarried();
  void keepSpare(std::unique_ptr<CapturedTransform> transform);
  void capture(Slot& slot, const volatile LONG* abandoned);
  bool takeRoom(Slot& slot, const volatile LONG* abandoned);
  void giveRoom(Slot& slot);

  const SizingSource& source_;
  const SizingRequestItem* items_;
  CarriedTransform* carried_;
  TransformSharing sharing_;
  std::unique_ptr<Slot[]> slots_;
  size_t slotCount_ = 0;
  std::unique_ptr<int[]> slotOfItem_;  // -1: no transform
  // The budget's bytes in use, and the memory of the transforms released
  // within the batch, for the captures that follow; under the lock.
  uint64_t budget_;
  uint64_t inUse_ = 0;
  std::vector<std::unique_ptr<CapturedTransform>> released_;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE roomFreed_ = CONDITION_VARIABLE_INIT;
};
