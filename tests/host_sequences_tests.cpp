// The host's selector sequences against a scripted module: how the pixels of
// an open arrive (whole, in bands, through advanceState), what the host
// refuses of a module's description, and what a save leaves on disk when the
// module succeeds, fails or is cancelled.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "api/Owners.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "helpers/ScriptedModule.h"
#include "helpers/StoredRecord.h"
#include "host/HostSequences.h"
#include "host/HostSession.h"
#include "host/RevertStore.h"

namespace {

// Plays a scripted module against the host and checks what the host made of it. A lambda stands in
// for the module: it receives each selector with the FormatRecord, fills in the record or answers
// an error, and notes what it saw in captured locals that the test checks afterwards. Most tests
// run a whole sequence through openDocument or saveDocument and judge the returned SequenceReport,
// the Document and the files on disk; two call selectors directly on a HostSession. Only the last
// test uses the real module. The open tests share one small image whose samples are computed, so
// expected pixels need no stored data.
constexpr int32_t width = 6;
constexpr int32_t height = 4;
constexpr int planes = 4;  // RGB and alpha

// Gives each sample its own value, so a mixed-up row, column or plane shows. y * 9 + channel is at
// most 30, less than the 40 between columns, and channel is at most 3, less than the 9 between
// rows. The largest value is 5 * 40 + 3 * 9 + 3 = 230, so the cast never wraps.
uint8_t sampleAt(int32_t x, int32_t y, int channel) { return uint8_t(x * 40 + y * 9 + channel); }

// The image a scripted reader hands over, planar: plane, row, column.
std::vector<uint8_t> planarImage() {
  std::vector<uint8_t> image(size_t(width) * height * planes);
  // A plane is 24 bytes and a row 6. Plane 1, row 2, column 3 lands at (1 * 4 + 2) * 6 + 3 = 39
  // and holds 120 + 18 + 1 = 139.
  for (int c = 0; c < planes; c++)
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) image[(c * height + y) * width + x] = sampleAt(x, y, c);
  return image;
}

void describeImage(FormatRecord* record) {
  record->imageMode = plugInModeRGBColor;
  // The vertical size comes first, as it does in theRect.
  record->imageSize = {int16_t(height), int16_t(width)};
  record->depth = 8;
  record->planes = planes;
}

// Planar rows top..bottom of the image, rows starting at `data`.
void offerRows(FormatRecord* record, uint8_t* data, int16_t top, int16_t bottom) {
  // Top, left, bottom, right; bottom and right are exclusive, so one row is top..top + 1.
  record->theRect = {top, 0, bottom, int16_t(width)};
  record->loPlane = 0;
  // hiPlane is inclusive: planes 0 to 3 are offered in one go.
  record->hiPlane = planes - 1;
  record->colBytes = 1;
  record->rowBytes = width;
  // The distance between planes is that of the full image even when only a band is offered,
  // because the band still lies inside the whole buffer.
  record->planeBytes = width * height;
  // Points at row `top` of plane 0. For top = 2 that is data + 12, and adding planeBytes gives
  // offset 36, the same row of plane 1.
  record->data = data + top * width;
}

// Reduces a report to its selectors in call order, so that a whole sequence can be compared at
// once.
std::vector<int16_t> selectorsOf(const SequenceReport& report) {
  std::vector<int16_t> selectors;
  for (const StepResult& step : report.steps) selectors.push_back(step.selector);
  return selectors;
}

// Compares sample by sample, with the channels of a pixel side by side in the document although
// the module offered them as planes. A failing ASSERT leaves only this helper; the calling test
// goes on.
void expectImage(const Document& document) {
  ASSERT_EQ(document.width(), width);
  ASSERT_EQ(document.height(), height);
  ASSERT_EQ(document.mode(), plugInModeRGBColor);
  ASSERT_EQ(document.channels(), planes);
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++)
      for (int c = 0; c < planes; c++)
        ASSERT_EQ(document.pixel(x, y)[c], sampleAt(x, y, c)) << x << "," << y << "," << c;
}

TEST(HostOpen, TakesThePixelsWholeInBandsOrThroughAdvanceState) {
  enum Delivery { Whole, Bands, AdvanceState };
  for (const Delivery delivery : {Whole, Bands, AdvanceState}) {
    SCOPED_TRACE(delivery);
    // Declared outside the script because the record keeps a pointer into it after the selector
    // has returned, when the host reads the rows.
    std::vector<uint8_t> image = planarImage();
    int continues = 0;
    ScriptedModule scripted([&](int16_t selector, FormatRecord* record, OSErr* result) {
      if (selector == formatSelectorReadStart) {
        describeImage(record);
        if (delivery == Whole) offerRows(record, image.data(), 0, height);
        // Only row 0 is offered here; the ReadContinue calls supply the rest.
        if (delivery == Bands) offerRows(record, image.data(), 0, 1);
        if (delivery == AdvanceState) {
          offerRows(record, image.data(), 0, height);
          // The host takes the pixels during this call, while the module is still inside
          // ReadStart. Data is then cleared so that the same rows are not on offer when ReadStart
          // returns.
          if (record->advanceState() != noErr) *result = 1;
          record->data = nullptr;
        }
      } else if (selector == formatSelectorReadContinue) {
        continues++;
        // For bands, calls 1 to 3 offer rows 1 to 3, and call 4 finds continues equal to height
        // and ends the transfer.
        if (delivery == Bands && continues < height) {
          offerRows(record, image.data(), int16_t(continues), int16_t(continues + 1));
        } else {
          // Null data with an empty rectangle tells the host that there are no more pixels.
          record->data = nullptr;
          record->theRect = {0, 0, 0, 0};
        }
      }
    });
    Document document;
    const SequenceReport report = openDocument(scripted.module, nullptr, "picture.raw", &document);
    ASSERT_TRUE(report.succeeded()) << report.hostError;
    expectImage(document);
    std::vector<int16_t> expected = {formatSelectorReadPrepare, formatSelectorReadStart};
    // One ReadContinue follows each band, the last of which ends the transfer, so four bands give
    // four calls. A whole image needs one call to end it, and one also comes after advanceState
    // although nothing is on offer by then.
    for (int i = 0; i < (delivery == Bands ? height : 1); i++)
      expected.push_back(formatSelectorReadContinue);
    expected.push_back(formatSelectorReadFinish);
    EXPECT_EQ(selectorsOf(report), expected);
  }
}

TEST(HostOpen, RefusesUnsoundDescriptionsAndStillLetsTheModuleFinish) {
  std::vector<uint8_t> image = planarImage();
  // Each entry changes one field of an otherwise valid description, so a refusal can only come
  // from that field. The lambdas capture nothing, which lets them convert to plain function
  // pointers.
  const struct Case {
    const char* what;
    void (*spoil)(FormatRecord*);
  } cases[] = {
      {"16-bit depth", [](FormatRecord* r) { r->depth = 16; }},
      {"bitmap mode", [](FormatRecord* r) { r->imageMode = plugInModeBitmap; }},
      {"fewer planes than the mode has", [](FormatRecord* r) { r->planes = 2; }},
      {"negative height", [](FormatRecord* r) { r->imageSize.v = -4; }},
      {"a band beyond the image", [](FormatRecord* r) { r->theRect.bottom = height + 1; }},
      {"overlapping rows", [](FormatRecord* r) { r->rowBytes = 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedModule scripted([&](int16_t selector, FormatRecord* record, OSErr*) {
      if (selector != formatSelectorReadStart) return;
      describeImage(record);
      offerRows(record, image.data(), 0, height);
      // Must run last, or the valid values would overwrite the spoilt one.
      c.spoil(record);
    });
    Document document;
    const SequenceReport report = openDocument(scripted.module, nullptr, "picture.raw", &document);
    EXPECT_FALSE(report.succeeded());
    // The script never answers an error, so the failure has to come from the host itself, with a
    // message.
    EXPECT_FALSE(report.hostError.empty());
    EXPECT_TRUE(document.empty());
    // A refusal by the host still ends in ReadFinish, giving the module its chance to release what
    // it holds. This differs from an error answered by the module, after which no further selector
    // is called.
    EXPECT_EQ(report.steps.back().selector, formatSelectorReadFinish);
  }
}

TEST(HostOpen, StopsAModuleThatNeverEndsItsTransfer) {
  std::vector<uint8_t> image = planarImage();
  // Offers row 0 again on every call and never clears data, so only a limit in the host can end
  // the loop.
  ScriptedModule scripted([&](int16_t selector, FormatRecord* record, OSErr*) {
    if (selector == formatSelectorReadStart) describeImage(record);
    if (selector == formatSelectorReadStart || selector == formatSelectorReadContinue)
      offerRows(record, image.data(), 0, 1);
  });
  Document document;
  const SequenceReport report = openDocument(scripted.module, nullptr, "picture.raw", &document);
  EXPECT_NE(report.hostError.find("did not end"), std::string::npos) << report.hostError;
  EXPECT_EQ(report.steps.back().selector, formatSelectorReadFinish);
}

TEST(HostOpen, StopsAtTheFirstFailure) {
  // The module itself reports the failure here, so the sequence ends at ReadStart with neither
  // ReadContinue nor ReadFinish.
  ScriptedModule scripted([&](int16_t selector, FormatRecord*, OSErr* result) {
    if (selector == formatSelectorReadStart) *result = 1;
  });
  Document document;
  const SequenceReport report = openDocument(scripted.module, nullptr, "picture.raw", &document);
  EXPECT_EQ(report.failedResult(), 1);
  EXPECT_EQ(selectorsOf(report),
            (std::vector<int16_t>{formatSelectorReadPrepare, formatSelectorReadStart}));
}

TEST(HostBuffers, LendWritableMemoryAndRefuseNonsense) {
  bool lent = false, refused = false;
  int32_t space = 0;
  ScriptedModule scripted([&](int16_t, FormatRecord* record, OSErr*) {
    BufferProcs* procs = record->bufferProcs;
    space = procs->spaceProc();
    void* buffer = nullptr;
    if (procs->allocateProc(1000, &buffer) == noErr && buffer) {
      auto* bytes = static_cast<uint8_t*>(procs->lockProc(buffer, FALSE));
      memset(bytes, 0x5A, 1000);
      // Reading back the last of the 1000 bytes shows that the block is writable to its end.
      lent = bytes[999] == 0x5A;
      procs->unlockProc(buffer);
      procs->freeProc(buffer);
    }
    // Starts out non-null, so finding null after the refused call proves that the host cleared it.
    // The second request asks for one byte more than the host says it has.
    void* none = &space;
    refused = procs->allocateProc(-1, &none) != noErr && none == nullptr &&
              procs->allocateProc(space + 1, &none) != noErr;
  });
  HostSession session(scripted.module, nullptr);
  session.call(formatSelectorReadPrepare);
  EXPECT_GT(space, 0);
  EXPECT_TRUE(lent);
  EXPECT_TRUE(refused);
}

// A batch talks to modules on several threads at once: a callback reaches
// the session whose call is on its own thread's stack, never the one another
// thread entered last.
TEST(HostSession, CallbacksReachTheSessionOfTheirOwnThread) {
  // Manual-reset and initially unset: once the second thread sets it, it stays set and releases
  // both waits.
  OwnedHandle bothInside(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  volatile LONG inside = 0;
  ScriptedModule scripted([&](int16_t, FormatRecord* record, OSErr*) {
    if (InterlockedIncrement(&inside) == 2) SetEvent(bothInside.get());
    // Holds each thread inside its call until both have entered, so that both sessions are active
    // when the callback runs. The ten-second limit turns a missing second thread into a finished
    // test, not a hang.
    WaitForSingleObject(bothInside.get(), 10000);
    // The callback is given no session, so the host has to find the right one. Had it picked the
    // one entered last, the counts would be 2 and 0 instead of 1 and 1.
    record->hostNewHdl(16);
  });
  HostSession first(scripted.module, nullptr), second(scripted.module, nullptr);
  std::thread other([&] { second.call(formatSelectorReadPrepare); });
  first.call(formatSelectorReadPrepare);
  other.join();
  EXPECT_EQ(first.handles().count(), 1u);
  EXPECT_EQ(second.handles().count(), 1u);
}

// Gives each save test a fresh three-channel RGB document and a target path of its own, and
// removes whatever the save may have left there: the target, its ".part" file and the stored
// record.
class HostSave : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
    target = std::string(scratch.path()) + ".jpg";
  }
  void TearDown() override {
    // Files that a test never created make these calls fail, which is harmless, so the results are
    // ignored.
    DeleteFileA(target.c_str());
    DeleteFileA((target + ".part").c_str());
    DeleteFileA(revertPathFor(target).c_str());
  }
  static bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  }
  // A scripted writer that puts `bytes` into the host's file, then answers `result`.
  static ScriptedModule::Script writer(const std::string& bytes, OSErr result,
                                       int16_t failing = formatSelectorWriteStart) {
    // Captures by value, because the script runs after the arguments of writer are gone.
    return [bytes, result, failing](int16_t selector, FormatRecord* record, OSErr* answer) {
      if (selector == formatSelectorWriteStart) {
        DWORD written = 0;
        WriteFile(record->dataFork, bytes.data(), DWORD(bytes.size()), &written, nullptr);
        // An existing record is kept, so options that the host supplied survive; a new one is made
        // only when there is none.
        if (!record->revertInfo) record->revertInfo = record->hostNewHdl(sizeof(StoredOptions));
        reinterpret_cast<StoredOptions*>(*record->revertInfo)->written = 1;
      }
      // Comes after the writing, so a failing WriteStart has already put bytes into the file. With
      // noErr as the result this changes nothing.
      if (selector == failing) *answer = result;
    };
  }

  ScratchFile scratch;
  std::string target;
  Document document;
};

TEST_F(HostSave, CompleteSaveReplacesTheFileAndStoresTheRecordBeside) {
  ASSERT_TRUE(writeWholeFile(target, "old", 3));
  char fileSpecPath[MAX_PATH] = "";
  ScriptedModule::Script write = writer("new contents", noErr);
  ScriptedModule spy([&](int16_t selector, FormatRecord* record, OSErr* result) {
    if (selector == formatSelectorWriteStart)
      snprintf(fileSpecPath, sizeof fileSpecPath, "%s", record->fileSpec->path);
    write(selector, record, result);
  });
  AcceptedSettings settings;
  settings.quality = 91;
  // Passing settings makes this a batch save, which is why no options selectors appear in the
  // expected sequence.
  const SequenceReport report = saveDocument(spy.module, nullptr, &document, target, &settings);
  ASSERT_TRUE(report.succeeded()) << report.hostError;
  EXPECT_EQ(selectorsOf(report),
            (std::vector<int16_t>{formatSelectorWritePrepare, formatSelectorWriteStart,
                                  formatSelectorWriteContinue, formatSelectorWriteFinish}));
  EXPECT_EQ(readWholeFile(target.c_str()),
            std::vector<uint8_t>({'n', 'e', 'w', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));
  EXPECT_FALSE(exists(target + ".part"));
  char full[MAX_PATH];
  // The target is made absolute before the comparison with the path the module saw, which must be
  // the final name and not the ".part" one.
  GetFullPathNameA(target.c_str(), sizeof full, full, nullptr);
  EXPECT_STREQ(fileSpecPath, full) << "fileSpec names the file being saved";

  StoredOptions stored;
  ASSERT_TRUE(storedOptionsOf(loadRevertInfo(target, sizeof(StoredOptions)), &stored));
  EXPECT_EQ(stored.quality, 91);
  EXPECT_EQ(stored.written, 1);
  // The document in memory and the record on disk must agree after a save.
  EXPECT_EQ(document.revertInfo, loadRevertInfo(target, sizeof(StoredOptions)));
  EXPECT_EQ(document.path, target);
}

TEST_F(HostSave, FailedOrCancelledSaveLeavesTheOldFile) {
  // The three cases stop before, during and after the writing. Batch cases pass settings; the
  // cancelled one passes none, so that the options step is run at all.
  const struct Case {
    const char* what;
    int16_t failing;
    bool batch;
  } cases[] = {
      {"WriteStart fails after writing", formatSelectorWriteStart, true},
      {"WriteFinish fails", formatSelectorWriteFinish, true},
      {"the options dialog is cancelled", formatSelectorOptionsStart, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool existedBefore : {true, false}) {
      // The target is shared by all rounds, so each starts by removing what the previous one left.
      DeleteFileA(target.c_str());
      if (existedBefore) {
        ASSERT_TRUE(writeWholeFile(target, "old", 3));
      }
      ScriptedModule scripted(writer("half a JPEG", 1, c.failing));
      AcceptedSettings settings;
      const SequenceReport report =
          saveDocument(scripted.module, nullptr, &document, target, c.batch ? &settings : nullptr);
      EXPECT_EQ(report.failedResult(), 1);
      // WriteFinish failing is the strictest case: all bytes are written by then, yet the old file
      // must still be in place.
      EXPECT_EQ(report.steps.back().selector, c.failing) << "stops at the failing step";
      EXPECT_FALSE(exists(target + ".part"));
      EXPECT_FALSE(exists(revertPathFor(target)));
      if (existedBefore) {
        EXPECT_EQ(readWholeFile(target.c_str()), std::vector<uint8_t>({'o', 'l', 'd'}));
      } else {
        EXPECT_FALSE(exists(target));
      }
    }
  }
}

TEST_F(HostSave, BatchRecordIsWhatAnAcceptedDialogLeaves) {
  // A document opened from a file carries the reader's record.
  StoredOptions fromReading = {};
  // These values conflict with the batch on purpose: needsDialog and progressive must be replaced,
  // while fromFile must survive.
  fromReading.needsDialog = 1;
  fromReading.fromFile = 1;
  fromReading.progressive = 1;
  document.revertInfo.assign(reinterpret_cast<uint8_t*>(&fromReading),
                             reinterpret_cast<uint8_t*>(&fromReading) + sizeof fromReading);
  StoredOptions seen = {};
  ScriptedModule scripted([&](int16_t selector, FormatRecord* record, OSErr*) {
    // Takes the record as the module finds it at WriteStart, and changes nothing in it, so written
    // stays 0.
    if (selector == formatSelectorWriteStart) memcpy(&seen, *record->revertInfo, sizeof seen);
  });
  AcceptedSettings settings;
  settings.smoothing = 0;
  settings.smoothRegion = 2;
  settings.betterImage = 1;
  ASSERT_TRUE(saveDocument(scripted.module, nullptr, &document, target, &settings).succeeded());
  EXPECT_EQ(seen.needsDialog, 0);
  EXPECT_EQ(seen.writePending, 1);
  // The test never sets quality, so 50 comes from the defaults, as does optimizeHuffman below.
  EXPECT_EQ(seen.quality, 50);
  EXPECT_EQ(seen.smoothing, 0);
  EXPECT_EQ(seen.progressive, 0);
  EXPECT_EQ(seen.betterImage, 1);
  EXPECT_EQ(seen.optimizeHuffman, 1);
  EXPECT_EQ(seen.smoothRegion, 2);
  EXPECT_EQ(seen.fromFile, 1) << "the document's history is kept";
  EXPECT_EQ(seen.written, 0);
}

TEST_F(HostSave, ModesTheModuleCannotSaveAreNotOffered) {
  std::string error;
  // Replaces the RGB document made in SetUp.
  ASSERT_TRUE(document.create(width, height, plugInModeCMYKColor, 4, &error));
  PluginModule& kestrel = kestrelModule();
  const SequenceReport report = saveDocument(kestrel, nullptr, &document, target, nullptr);
  // The host refuses before calling any selector, so the module never sees the document and no
  // file is created.
  EXPECT_TRUE(report.steps.empty());
  EXPECT_NE(report.hostError.find("cannot save CMYK"), std::string::npos) << report.hostError;
  EXPECT_FALSE(exists(target));
}

}  // namespace
