#include "engine/sizing/SharedTransforms.h"

#include <new>
#include <vector>

#include "engine/sizing/WorkerPlan.h"
#include "support/ErrorCodes.h"

namespace {

// Measured on 18 megapixels, in captures' time: an optimised sequential
// trial takes 3 from the pixels and 1.6 from the transform; one of plain
// codes 1.2 and 0.9; a progressive one 7 and 6.7. A smaller-file trial from
// the pixels captures a transform of its own first: a whole capture more.
bool waitsForCapture(const CompressionSettings& settings) {
  return settings.smallerFile || (settings.optimizeHuffman && !settings.progressive);
}

unsigned savingOf(const CompressionSettings& settings) {
  if (settings.smallerFile) return 10;
  return waitsForCapture(settings) ? 14 : 3;
}

// A capture pays with room to spare for the captor's own item, whose trial
// it delays while the key's other items may run beside it.
constexpr unsigned savingThatPays = 20;

// The distinct keys of the items, in the order of their first items.
std::vector<PixelKeyCount> keysOf(const SizingRequestItem* items, size_t count) {
  std::vector<PixelKeyCount> keys;
  for (size_t i = 0; i < count; i++) {
    const PixelKey key = pixelKeyOf(items[i].settings);
    size_t k = 0;
    while (k < keys.size() && !(keys[k].key == key)) k++;
    if (k == keys.size()) keys.push_back({key, 0, i, 0, false});
    keys[k].items++;
    keys[k].saving += savingOf(items[i].settings);
    keys[k].waits = keys[k].waits || waitsForCapture(items[i].settings);
  }
  return keys;
}

bool pays(const PixelKeyCount& key, TransformSharing sharing) {
  return key.saving >= savingThatPays || sharing == TransformSharing::everyKey ||
         (sharing == TransformSharing::everyOptimisedKey && key.waits);
}

// Waits for the room a little at a time, so that an abandoned batch's
// workers end without it.
constexpr DWORD roomWaitMilliseconds = 20;

}  // namespace

bool CarriedTransform::isOf(const SizingSource& source, const PixelKey& of) const {
  return key == of && pixels == source.pixels && mask == source.mask && blurred == source.blurred &&
         shape.width == source.shape.width && shape.height == source.shape.height &&
         shape.gray == source.shape.gray;
}

size_t SharedTransforms::transformsKept(const SizingRequestItem* items, size_t count,
                                        TransformSharing sharing) {
  size_t shared = 0;
  try {
    for (const PixelKeyCount& key : keysOf(items, count)) shared += pays(key, sharing);
  } catch (const std::bad_alloc&) {
    return count;
  }
  // A search's rounds keep the first item's, even when it is alone.
  return shared == 0 && count > 0 ? 1 : shared;
}

SharedTransforms::SharedTransforms(const SizingSource& source, const SizingRequestItem* items,
                                   size_t count, CarriedTransform* carried,
                                   TransformSharing sharing, uint64_t budget)
    : source_(source), items_(items), carried_(carried), sharing_(sharing), budget_(budget) {
  try {
    const std::vector<PixelKeyCount> keys = keysOf(items, count);
    slotOfItem_.reset(new int[count ? count : 1]);
    for (const PixelKeyCount& key : keys) slotCount_ += worthCapturing(key);
    slots_.reset(new Slot[slotCount_ ? slotCount_ : 1]);
    for (size_t i = 0; i < count; i++) slotOfItem_[i] = -1;
    size_t slot = 0;
    for (const PixelKeyCount& key : keys) {
      if (worthCapturing(key)) fillSlot(slot++, key, items, count);
    }
  } catch (const std::bad_alloc&) {
    throw errNoMemory;
  }
  takeCarried();
}

bool SharedTransforms::worthCapturing(const PixelKeyCount& key) const {
  return pays(key, sharing_) || (carried_ && key.first == 0);
}

void SharedTransforms::fillSlot(size_t index, const PixelKeyCount& key,
                                const SizingRequestItem* items, size_t count) {
  Slot& slot = slots_[index];
  slot.key = key.key;
  slot.settings = items[key.first].settings;
  slot.remaining = LONG(key.items);
  slot.carried = carried_ && key.first == 0;
  slot.settled.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!slot.settled.valid()) throw errNoMemory;
  for (size_t i = key.first; i < count; i++)
    if (pixelKeyOf(items[i].settings) == key.key) slotOfItem_[i] = int(index);
}

// The carried transform serves this round when it is of its first item's key
// and of this source; otherwise it becomes a spare. Every other slot takes a
// spare to capture into, while there are any.
void SharedTransforms::takeCarried() {
  if (!carried_) return;
  for (size_t i = 0; i < slotCount_; i++) {
    Slot& slot = slots_[i];
    if (slot.carried && carried_->transform && carried_->isOf(source_, slot.key)) {
      slot.transform = std::move(carried_->transform);
      slot.state = ready;
      SetEvent(slot.settled.get());
    }
  }
  if (carried_->transform) keepSpare(std::move(carried_->transform));
  if (budget_) {
    // The carried transform's room is taken from the start; the spares wait
    // for the captures that get room.
    for (size_t i = 0; i < slotCount_; i++) {
      Slot& slot = slots_[i];
      if (!slot.transform) continue;
      slot.budgeted = slot.transform->bytes();
      inUse_ += slot.budgeted;
    }
    try {
      for (std::unique_ptr<CapturedTransform>& spare : carried_->spare)
        released_.push_back(std::move(spare));
    } catch (const std::bad_alloc&) {
    }
    carried_->spare.clear();
    return;
  }
  for (size_t i = 0; i < slotCount_ && !carried_->spare.empty(); i++) {
    Slot& slot = slots_[i];
    if (slot.transform) continue;
    slot.transform = std::move(carried_->spare.back());
    carried_->spare.pop_back();
  }
}

void SharedTransforms::keepSpare(std::unique_ptr<CapturedTransform> transform) {
  if (!transform || carried_->spare.size() >= CarriedTransform::mostSpare) return;
  // Within a budget the memory kept for the next batch stays within half of
  // it: it lies idle while the dialog's own run (its coefficients, the
  // smoothed copy) holds its most, and a fresh transform's pages cost a
  // worker 10 to 15 ms on 18 megapixels.
  if (budget_) {
    uint64_t kept = transform->bytes() + (carried_->transform ? carried_->transform->bytes() : 0);
    for (const std::unique_ptr<CapturedTransform>& spare : carried_->spare) kept += spare->bytes();
    if (kept > budget_ / 2) return;
  }
  try {
    carried_->spare.push_back(std::move(transform));
  } catch (const std::bad_alloc&) {
    // The transform is freed: only its memory's reuse is lost.
  }
}

// The carried transform first, so that the spares kept within a budget
// count it.
SharedTransforms::~SharedTransforms() {
  if (!carried_) return;
  for (size_t i = 0; i < slotCount_; i++) {
    Slot& slot = slots_[i];
    if (!slot.carried || slot.state != ready) continue;
    carried_->transform = std::move(slot.transform);
    carried_->key = slot.key;
    carried_->pixels = source_.pixels;
    carried_->mask = source_.mask;
    carried_->blurred = source_.blurred;
    carried_->shape = source_.shape;
  }
  for (size_t i = 0; i < slotCount_; i++) keepSpare(std::move(slots_[i].transform));
  for (std::unique_ptr<CapturedTransform>& transform : released_) keepSpare(std::move(transform));
}

const CapturedTransform* SharedTransforms::transformFor(size_t index,
                                                        const volatile LONG* abandoned,
                                                        bool* captured) {
  *captured = false;
  const int slotIndex = slotOfItem_[index];
  if (slotIndex < 0) return nullptr;
  Slot& slot = slots_[slotIndex];
  const LONG state = InterlockedCompareExchange(&slot.state, capturing, idle);
  if (state == idle) {
    if (takeRoom(slot, abandoned)) {
      capture(slot, abandoned);
      *captured = true;
    } else {
      InterlockedExchange(&slot.state, failed);
      SetEvent(slot.settled.get());
    }
  } else if (state == capturing &&
             (sharing_ == TransformSharing::everyKey || waitsForCapture(items_[index].settings))) {
    WaitForSingleObject(slot.settled.get(), INFINITE);
  }
  // The interlocked read orders the capture's writes before this worker's reads.
  return InterlockedCompareExchange(&slot.state, ready, ready) == ready ? slot.transform.get()
                                                                        : nullptr;
}

// Room for the slot's transform within the budget: at once while nothing
// else is alive, so that a transform larger than the budget still comes.
// False once abandoned.
bool SharedTransforms::takeRoom(Slot& slot, const volatile LONG* abandoned) {
  if (!budget_) return true;
  const uint64_t bytes = transformMemoryEstimate(source_.shape, slot.settings);
  AcquireSRWLockExclusive(&lock_);
  while (inUse_ > 0 && inUse_ + bytes > budget_ && !*abandoned) {
    SleepConditionVariableSRW(&roomFreed_, &lock_, roomWaitMilliseconds, 0);
  }
  const bool room = !*abandoned;
  if (room) {
    inUse_ += bytes;
    slot.budgeted = bytes;
    // A released transform's memory before any fresh page.
    if (!slot.transform && !released_.empty()) {
      slot.transform = std::move(released_.back());
      released_.pop_back();
    }
  }
  ReleaseSRWLockExclusive(&lock_);
  return room;
}

// The last item of the slot's key is answered: its room goes to the next
// capture, and with it its transform's memory, the carried one's too (kept
// alive for the next batch, it would hold room that a later key of this one
// waits for): within a budget the next batch finds it among the spares.
void SharedTransforms::giveRoom(Slot& slot) {
  AcquireSRWLockExclusive(&lock_);
  inUse_ -= slot.budgeted;
  slot.budgeted = 0;
  if (slot.transform) {
    try {
      released_.push_back(std::move(slot.transform));
    } catch (const std::bad_alloc&) {
      slot.transform.reset();
    }
  }
  ReleaseSRWLockExclusive(&lock_);
  WakeAllConditionVariable(&roomFreed_);
}

void SharedTransforms::capture(Slot& slot, const volatile LONG* abandoned) {
  try {
    if (!slot.transform) slot.transform.reset(new CapturedTransform);
    slot.transform->capture(source_, slot.settings, abandoned);
    InterlockedExchange(&slot.state, ready);
    SetEvent(slot.settled.get());
    return;
  } catch (ErrorCode) {
  } catch (const std::bad_alloc&) {
  }
  // The items of the key compress their pixels; a real fault shows in theirs.
  // An abandoned capture's memory stays for the next batch.
  if (!*abandoned || !carried_) slot.transform.reset();
  InterlockedExchange(&slot.state, failed);
  SetEvent(slot.settled.get());
}

void SharedTransforms::itemDone(size_t index) {
  const int slotIndex = slotOfItem_[index];
  if (slotIndex < 0) return;
  Slot& slot = slots_[slotIndex];
  // The last item of a key: no other reads its transform any more.
  if (InterlockedDecrement(&slot.remaining) != 0) return;
  if (budget_) {
    giveRoom(slot);
  } else if (!carried_) {
    slot.transform.reset();
  }
}
