// The contract between a host and a file-format module: the parameter blocks,
// the callbacks a host offers, the selectors and the host's result codes.
// Shared, unchanged, by Kestrel4.dll and by our own host program; the layout
// is ours, not any other host's.
#pragma once

#include <stdint.h>
#include <windows.h>

typedef int16_t OSErr;

// A host handle: a pointer to the host's pointer to the block, so that the host
// may move the block between calls. The module reads it as *handle.
typedef char** Handle;

enum HostResult : OSErr {
  noErr = 0,
  memFullErr = -108,
  userCanceledErr = -128,
  formatBadParameters = -30500,
  formatCannotRead = -30501,
  errPlugInHostInsufficient = -30900,
};

enum FormatSelector : int16_t {
  formatSelectorAbout = 0,
  formatSelectorReadPrepare = 1,
  formatSelectorReadStart = 2,
  formatSelectorReadContinue = 3,
  formatSelectorReadFinish = 4,
  formatSelectorOptionsPrepare = 5,
  formatSelectorOptionsStart = 6,
  formatSelectorOptionsContinue = 7,
  formatSelectorOptionsFinish = 8,
  formatSelectorEstimatePrepare = 9,
  formatSelectorEstimateStart = 10,
  formatSelectorEstimateContinue = 11,
  formatSelectorEstimateFinish = 12,
  formatSelectorWritePrepare = 13,
  formatSelectorWriteStart = 14,
  formatSelectorWriteContinue = 15,
  formatSelectorWriteFinish = 16,
  formatSelectorFilterFile = 17,
};

enum ImageMode : int16_t {
  plugInModeBitmap = 0,
  plugInModeGrayScale = 1,
  plugInModeIndexedColor = 2,
  plugInModeRGBColor = 3,
  plugInModeCMYKColor = 4,
};

struct HostPoint {
  int16_t v;
  int16_t h;
};

struct HostRect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

struct PlatformData {
  HWND hwnd;  // the host's top-level window: owner of every box the module shows
};

// Where the host keeps the path of the file being opened: the NUL-terminated
// full path starts at `path`, 9 bytes into the record.
struct HostFileSpec {
  uint8_t version;    // 1
  int32_t reserved1;  // 0
  int32_t reserved2;  // 0
  char path[MAX_PATH];
} __attribute__((packed));
static_assert(offsetof(HostFileSpec, path) == 9, "the path starts 9 bytes in");

// Buffer memory the host lends to modules. Kestrel takes none (maxData 0), but a
// host that offers no buffer procedures is not a sufficient host.
typedef OSErr(__cdecl* AllocateBufferProc)(int32_t size, void** buffer);
typedef void*(__cdecl* LockBufferProc)(void* buffer, BOOL moveHigh);
typedef void(__cdecl* UnlockBufferProc)(void* buffer);
typedef void(__cdecl* FreeBufferProc)(void* buffer);
typedef int32_t(__cdecl* BufferSpaceProc)(void);

struct BufferProcs {
  int16_t version;
  int16_t count;
  AllocateBufferProc allocateProc;
  LockBufferProc lockProc;
  UnlockBufferProc unlockProc;
  FreeBufferProc freeProc;
  BufferSpaceProc spaceProc;
};

// Fills `data` with the requested planes of `theRect` (saving); non-zero means
// the host could not deliver them.
typedef OSErr(__cdecl* AdvanceStateProc)(void);
// A new block of `size` bytes kept by the host; null when there is no memory.
typedef Handle(__cdecl* NewHandleProc)(int32_t size);

struct FormatRecord {
  int32_t serialNumber;
  BufferProcs* bufferProcs;
  AdvanceStateProc advanceState;
  NewHandleProc hostNewHdl;
  PlatformData* platformData;

  int32_t maxData;       // host buffer memory the module asks for in a Prepare selector
  int32_t minDataBytes;  // EstimateStart: the smallest and largest file sizes
  int32_t maxDataBytes;

  int16_t imageMode;
  HostPoint imageSize;
  int16_t depth;
  int16_t planes;
  int32_t imageHRes;  // 16.16 fixed point, pixels per inch; the module leaves them
  int32_t imageVRes;

  // One pixel transfer: planes loPlane..hiPlane of theRect into or out of data.
  HostRect theRect;
  int16_t loPlane;
  int16_t hiPlane;
  int16_t colBytes;
  int32_t rowBytes;
  int32_t planeBytes;
  int16_t planeMap[16];
  void* data;

  Handle revertInfo;       // the module's own record, kept by the host with the document
  HostFileSpec* fileSpec;  // the file being opened
  HANDLE dataFork;         // the file being saved, opened for writing by the host
};

struct AboutRecord {
  int32_t serialNumber;
  PlatformData* platformData;
};

// The module's only export.
typedef void(__cdecl* PluginEntryPoint)(int16_t selector, void* parameterBlock, intptr_t* data,
                                        OSErr* result);
