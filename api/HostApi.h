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

// Our host's sizing extension. Our own host may ask the module, in the write
// selectors of a document, for the exact sizes of the files that saves with
// many settings would write, and for how near each decoded file lies to the
// document (SSIM on luma, PSNR), all measured in memory: it points the
// FormatRecord's `sizing` at a request and leaves dataFork null. WriteStart
// then fetches the pixels as for a write, answers the request in rounds and
// writes nothing. A host that does not know the field leaves it zero and sees
// no change.
//
// Version 2 adds, after the fields of version 1, the save of a measured file
// and an address-space budget; the module still answers version 1 requests
// as before, reading none of the later fields.
constexpr int32_t sizingRequestVersion = 2;
constexpr int32_t sizingRequestVersion1 = 1;

// One set of settings to measure, and the module's answer.
struct SizingEntry {
  // In: the settings, in the ranges of a save; the module clamps as its
  // setters do: a percentage above 100 or below 0 is 100, a switch other than
  // 0 is on, a region out of range or without an alpha channel is both.
  int32_t quality;
  int32_t smoothing;
  uint8_t progressive;
  uint8_t betterImage;
  uint8_t optimizeHuffman;
  uint8_t smoothRegion;  // 0 both, 1 fore, 2 back
  uint8_t withMeasures;  // 1: SSIM and PSNR as well
  uint8_t keepFile;      // version 2, 1: keep the measured file for the save (below)
  uint8_t smallerFile;   // 1: the tuned coding; a host that leaves it 0 gets the standard one
  uint8_t sampling422;   // 1: colour at half width only (4:2:2) when betterImage is 0
  // Out: result 0 when answered, else the module's error code.
  int32_t result;
  uint32_t bytes;  // the size of the file that a save with the settings writes
  double ssim;     // NaN for an image smaller than 11 × 11
  double psnr;     // +infinity for a decoded file identical to the document
};

struct SizingRequest;
// Called by the module after it has answered a round: the host may put the
// next round's entries into `entries` (setting entryCount, at most
// entryCapacity) and answer non-zero, or answer 0 when it needs no more.
typedef int32_t(__cdecl* SizingRoundProc)(SizingRequest* request);

// What becomes of a kept file: asked of the host for each one (its entry as
// it was answered) after every round, once nextRound has answered.
enum SizingKeepAnswer : int32_t {
  sizingDropFile = 0,     // it can no longer be chosen: freed now
  sizingKeepFile = 1,     // it may still be chosen
  sizingSaveThisFile = 2  // the choice: kept for the save, if the request ends now
};
typedef int32_t(__cdecl* SizingKeepProc)(SizingRequest* request, const SizingEntry* kept);

struct SizingRequest {
  int32_t version;        // sizingRequestVersion
  int32_t workersAsked;   // 0: as many as the processors and the address space allow
  int32_t entryCount;     // entries of this round
  int32_t entryCapacity;  // entries the array holds
  SizingEntry* entries;
  SizingRoundProc nextRound;  // null: one round only
  void* hostData;             // the host's, untouched by the module
  // Out, for the last round: the worker threads used and why that many.
  int32_t workersUsed;
  char workersWhy[160];

  // Version 2. The module keeps in memory the file of every entry answered
  // with keepFile 1 and asks `keepFile` about each after every round (null:
  // all are dropped when the request ends). When the request ends, the file
  // last answered sizingSaveThisFile (at most one) stays with the module for
  // the document's next write sequence, whose WriteStart writes those bytes
  // instead of compressing again when its settings, image and metadata are the
  // file's, and otherwise frees it and compresses as ever: the host saves as
  // it always does, through dataFork.
  SizingKeepProc keepFile;
  // In: 0, or the bytes of address space that this request's trials and
  // kept files may take at once, for a host that runs other work beside it.
  uint32_t addressBudget;
  // Out: 1 when a file was kept for the next write.
  int32_t fileKeptForSave;
};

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
  // 16.16 fixed point, pixels per inch. ReadStart sets them from the file's
  // JFIF marker when it states a resolution (in inches or centimetres) and
  // leaves them otherwise; a write states them in the file's JFIF marker, or
  // no resolution when they are 0 or less.
  int32_t imageHRes;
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

  // Our host's sizing extension (above); zero from every other host.
  SizingRequest* sizing;
  // The document's metadata blocks (EXIF, XMP, IPTC, the colour profile,
  // comments), ours: a host that keeps them sets keepsMetadata to 1; one that
  // leaves both fields zero sees no change, the module then neither reads nor
  // writes `metadata`. ReadStart puts a new handle (hostNewHdl) holding the
  // file's blocks into `metadata`, or null when the file has none; the host
  // keeps it with the document and hands it back, as it does revertInfo, to
  // OptionsStart and WriteStart, which write its blocks into the file (null:
  // none). The handle's bytes, little-endian (api/MetadataRecord.h reads them):
  //   0  char[4] "KMD1"
  //   4  u32     total bytes of the handle's record, these 12 included; the
  //              host's handle holds at least this many
  //   8  u32     number of entries
  //   12 entries, one after another, each:
  //        0 u8  kind: 1 EXIF, 2 XMP, 3 extended XMP, 4 ICC profile, 5 IPTC,
  //              6 comment; 128 a block the module did not keep (below)
  //        1 u8[3] 0
  //        4 u32 payload bytes, then the payload
  //   Payloads are the marker's bytes as the file has them (EXIF with its
  //   "Exif\0\0", XMP and extended XMP with their namespace, IPTC with its
  //   "Photoshop 3.0\0", a comment as it is), except the ICC profile, which is
  //   the whole profile, reassembled from its chunks. A kind 128 entry says
  //   why a block was dropped, so that the host can warn: u8 marker (0xE1 for
  //   APP1 ...), u8 the kind it claimed (0: none), u8 reason (1 unrecognised,
  //   2 missing chunk, 3 repeated chunk, 4 claims more bytes than it has,
  //   5 a kind the module does not keep, 6 no room: with marker 0 the host
  //   gave no handle for all of the file's metadata and the whole record is
  //   this one entry; otherwise the block lies past the 32 MB of metadata a
  //   file may keep; 7 its parts disagree about its size, 8 extended XMP
  //   chunks overlap, 9 extended XMP without a main XMP, 10 extended XMP the
  //   main XMP does not name; 11 a profile kept without the bytes past the
  //   size its header states, which this entry counts),
  //   u8 0, u32 the bytes it held, then (when the payload has 12 bytes) u32
  //   the number of blocks the entry stands for: like blocks one after
  //   another (the same marker, kind and reason) share an entry, whose
  //   bytes are theirs together.
  int32_t keepsMetadata;
  Handle metadata;
};

struct AboutRecord {
  int32_t serialNumber;
  PlatformData* platformData;
};

// The module's only export.
typedef void(__cdecl* PluginEntryPoint)(int16_t selector, void* parameterBlock, intptr_t* data,
                                        OSErr* result);
