// The save side of the real Kestrel4.dll: which pixels it asks the host for,
// what it writes, the size estimate, and how the document's stored record
// moves through the host's sequences.
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "engine/job/CompressionJob.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/ScratchFile.h"
#include "helpers/StoredRecord.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "shell/ErrorAlert.h"

namespace {

// Builds a document whose samples follow a fixed formula, so that two calls with the same
// arguments give the same pixels. A failed create is reported with EXPECT, because gtest's ASSERT
// macros need a function that returns void.
Document patternDocument(int32_t width, int32_t height, int16_t mode, int channels) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, mode, channels, &error)) << error;
  for (size_t i = 0; i < document.byteCount(); i++) {
    // The i / 251 term keeps the pattern from repeating every 256 samples: sample 0 is 0, but
    // sample 256 is (3328 + 1) & 0xFF = 1.
    document.samples()[i] = uint8_t((i * 13 + i / 251) & 0xFF);
  }
  return document;
}

// Copies the record's bytes as they lie in memory, the form setRevertInfo takes here. The copy is
// independent, so later changes to the options do not reach it.
std::vector<uint8_t> recordBytes(const StoredOptions& options) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&options);
  return std::vector<uint8_t>(bytes, bytes + sizeof options);
}

StoredOptions acceptedDefaults() { return acceptedRecord(AcceptedSettings(), {}); }

// The alert text that tests compare in full: the message, then " #" and the code's number. Both
// parts have to match.
std::string alertTextFor(ErrorCode code) {
  return std::string(errorMessageFor(code)) + " #" + std::to_string(code);
}

// One save conversation held step by step, so that a test can look at the
// pixel requests and the record between the selectors.
class SaveSession : public ::testing::Test {
 protected:
  SaveSession() : session(kestrelModule(), window.handle()) {}
  // Runs before the members are destroyed, so a handle that is still open is closed before the
  // scratch file's own destructor runs. After written() the handle is already INVALID_HANDLE_VALUE
  // and is left alone.
  ~SaveSession() override {
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
  }

  // Passes the document's address, so tests keep the document alive through their last selector
  // call.
  void serve(const Document& document) { session.serveDocument(&document); }
  // A failed ASSERT here only leaves this helper, not the test that called it. An output opened
  // earlier must have gone through written() first, because the member is overwritten without
  // closing the old handle.
  void openOutput(DWORD access = GENERIC_WRITE) {
    output = file.open(access);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    session.record().dataFork = output;
  }
  // Runs the two write selectors in order and returns the result of the second. A failing prepare
  // is recorded as a test failure, but start is still called.
  OSErr write() {
    EXPECT_EQ(session.call(formatSelectorWritePrepare), noErr);
    return session.call(formatSelectorWriteStart);
  }
  // Decodes the record as the host holds it now. The result is a snapshot, so a test has to call
  // this again after each further selector. If the bytes cannot be read, the test fails and the
  // zeroed options come back.
  StoredOptions record() {
    StoredOptions options = {};
    EXPECT_TRUE(storedOptionsOf(session.revertInfoBytes(), &options));
    return options;
  }
  // Ends the output and decodes the file. The handle is closed before the file is read, and reset
  // so that the destructor does not close it a second time. Another write needs a new
  // openOutput().
  DecodedJpeg written() {
    CloseHandle(output);
    output = INVALID_HANDLE_VALUE;
    DecodedJpeg decoded;
    EXPECT_TRUE(decodeJpegFile(file.path(), &decoded)) << decoded.error;
    return decoded;
  }

  // The order matters: members are constructed as declared, and session takes window.handle() in
  // the constructor, so window has to come before it.
  HostWindow window;
  AlertWatcher alerts;
  HostSession session;
  ScratchFile file;
  HANDLE output = INVALID_HANDLE_VALUE;
};

// The planes that each kind of document is asked for on the whole-image path
// (smoothing confined to the foreground, which a document without an alpha
// channel smooths everywhere, in one band here): the first alpha channel
// (when there is one) first, then the colour planes.
TEST_F(SaveSession, AsksForTheMaskThenTheColourPlanes) {
  AcceptedSettings foreground;
  foreground.smoothRegion = 1;
  const struct Case {
    const char* what;
    int16_t mode;
    int channels;
    // Expected requests in order, each as the first and last plane, both included.
    std::vector<std::pair<int, int>> planes;
    int components;
  } cases[] = {
      {"gray, no extra channel", plugInModeGrayScale, 1, {{0, 0}}, 1},
      {"gray with alpha", plugInModeGrayScale, 2, {{1, 1}, {0, 0}}, 1},
      {"RGB, no extra channel", plugInModeRGBColor, 3, {{0, 2}}, 3},
      {"RGB with two extra channels", plugInModeRGBColor, 5, {{3, 3}, {0, 2}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each case, so its request list holds only this case's requests.
    HostSession fresh(kestrelModule(), window.handle());
    const Document document = patternDocument(37, 21, c.mode, c.channels);
    fresh.serveDocument(&document);
    ASSERT_TRUE(fresh.setRevertInfo(recordBytes(acceptedRecord(foreground, {}))));
    ScratchFile target;
    HANDLE handle = target.open(GENERIC_WRITE);
    fresh.record().dataFork = handle;
    ASSERT_EQ(fresh.call(formatSelectorWriteStart), noErr);
    CloseHandle(handle);

    // ASSERT rather than EXPECT, since the loop below indexes requests by the expected count.
    ASSERT_EQ(fresh.requests.size(), c.planes.size());
    for (size_t i = 0; i < c.planes.size(); i++) {
      const PixelTransfer& request = fresh.requests[i];
      EXPECT_EQ(request.loPlane, c.planes[i].first);
      EXPECT_EQ(request.hiPlane, c.planes[i].second);
      EXPECT_EQ(request.rect.bottom, 21);
      EXPECT_EQ(request.rect.right, 37);
      // Samples are expected interleaved and rows unpadded. Planes 0 to 2 give 3 bytes a pixel and
      // 3 * 37 = 111 a row; a lone alpha plane gives 1 and 37.
      const int planes = request.hiPlane - request.loPlane + 1;
      EXPECT_EQ(request.colBytes, planes);
      EXPECT_EQ(request.rowBytes, 37 * planes);
    }
    EXPECT_EQ(fresh.record().data, nullptr) << "no pointer to a freed buffer is left behind";
    DecodedJpeg decoded;
    ASSERT_TRUE(decodeJpegFile(target.path(), &decoded)) << decoded.error;
    // An alpha channel is fetched but adds no component to the file: two-channel gray still gives
    // 1, five-channel RGB still gives 3.
    EXPECT_EQ(decoded.components, c.components);
  }
  EXPECT_EQ(alerts.count(), 0u);
}

// The whole-image path's file for the document and settings, written by a
// job of the module's own engine on an RGB copy of the document.
std::vector<uint8_t> wholeImageWrite(const Document& document, const StoredOptions& options) {
  // Serves as the reference for the banded path, so it has to apply the same options as the record
  // given to the module.
  const int channels = document.channels();
  std::vector<uint8_t> rgb(size_t(document.width()) * document.height() * 3);
  // Gray is spread over all three channels and extra channels are dropped. For pixel 5, gray with
  // alpha reads sample 10 three times, while RGB with alpha reads samples 20, 21 and 22.
  for (size_t p = 0; p < rgb.size() / 3; p++)
    for (int c = 0; c < 3; c++)
      rgb[3 * p + c] = document.samples()[p * channels + (channels >= 3 ? c : 0)];
  CompressionJob job(uint32_t(document.width()), uint32_t(document.height()), rgb.data(),
                     document.width() * 3, nullptr, 0);
  ScratchFile target;
  HANDLE handle = target.open(GENERIC_WRITE);
  job.setOutputFile(handle);
  // The settings are made while the job is idle; RunWrite is chosen only when they are all in
  // place, just before run().
  job.setMode(RunIdle);
  job.setQuality(unsigned(options.quality));
  job.setSmoothing(unsigned(options.smoothing));
  job.setOptimizeHuffman(options.optimizeHuffman);
  job.setBetterImage(options.betterImage);
  job.setProgressive(options.progressive);
  job.setMode(RunWrite);
  job.run();
  // The handle is closed before the file is read back by its path.
  CloseHandle(handle);
  return readWholeFile(target.path());
}

// Smoothing everywhere, with standard or optimised codes, sequential or
// progressive scans: the colour pixels come in bands of rows, the mask is not
// asked for, and the file is the one the whole-image path writes, byte for
// byte.
TEST_F(SaveSession, SaveWithoutARegionFetchesBandsAndWritesTheSameFile) {
  const struct Case {
    const char* what;
    int16_t mode;
    int channels;
    bool grayRgb;  // an RGB document whose channels are all equal
    int32_t smoothing;
    uint8_t betterImage;
    // Rows that leave out the last two values get 0 for both: standard codes and sequential scans.
    uint8_t optimizeHuffman = 0;
    uint8_t progressive = 0;
  } cases[] = {
      {"gray", plugInModeGrayScale, 1, false, 10, 0},
      {"gray with alpha", plugInModeGrayScale, 2, false, 0, 0},
      {"RGB", plugInModeRGBColor, 3, false, 10, 0},
      {"RGB, better image", plugInModeRGBColor, 3, false, 30, 1},
      {"RGB with alpha", plugInModeRGBColor, 4, false, 0, 0},
      {"RGB that is gray throughout", plugInModeRGBColor, 3, true, 10, 0},
      {"RGB, optimised codes", plugInModeRGBColor, 3, false, 10, 0, 1, 0},
      {"gray, progressive", plugInModeGrayScale, 1, false, 0, 0, 0, 1},
      {"RGB with alpha, optimised and progressive", plugInModeRGBColor, 4, false, 20, 1, 1, 1},
      {"RGB gray throughout, optimised", plugInModeRGBColor, 3, true, 0, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document document = patternDocument(150, 141, c.mode, c.channels);
    // The assignment runs from right to left, so the first channel's value reaches both others.
    // The step of 3 relies on these cases having exactly three channels.
    if (c.grayRgb)
      for (size_t p = 0; p < document.byteCount(); p += 3)
        document.samples()[p + 1] = document.samples()[p + 2] = document.samples()[p];
    AcceptedSettings accepted;
    accepted.optimizeHuffman = c.optimizeHuffman;
    accepted.progressive = c.progressive;
    accepted.smoothing = c.smoothing;
    accepted.betterImage = c.betterImage;
    const StoredOptions options = acceptedRecord(accepted, {});
    HostSession fresh(kestrelModule(), window.handle());
    fresh.serveDocument(&document);
    ASSERT_TRUE(fresh.setRevertInfo(recordBytes(options)));
    ScratchFile target;
    HANDLE handle = target.open(GENERIC_WRITE);
    fresh.record().dataFork = handle;
    ASSERT_EQ(fresh.call(formatSelectorWriteStart), noErr);
    CloseHandle(handle);

    // Rounds up: (141 + 63) / 64 = 3, for bands of 64, 64 and 13 rows. The height is no multiple
    // of 64, so a short last band is covered too. The RGB document that is gray throughout is
    // therefore expected to make 6 requests.
    const size_t bands = (141 + 63) / 64;
    // The look for colour ends in the first band of a colour image; an RGB
    // document that is gray throughout is read twice.
    EXPECT_EQ(fresh.requests.size(), c.grayRgb ? 2 * bands : bands);
    // A mask request would start at the first alpha plane, 1 for gray and 3 for RGB, so a first
    // plane of 0 shows that only colour was fetched.
    for (const PixelTransfer& request : fresh.requests) {
      EXPECT_EQ(request.loPlane, 0) << "no mask";
      EXPECT_LE(request.rect.bottom - request.rect.top, 64);
    }
    EXPECT_EQ(readWholeFile(target.path()), wholeImageWrite(document, options));
    StoredOptions after = {};
    ASSERT_TRUE(storedOptionsOf(fresh.revertInfoBytes(), &after));
    EXPECT_EQ(after.written, 1);
    EXPECT_EQ(after.writePending, 0);
    EXPECT_EQ(fresh.record().data, nullptr);
  }
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(SaveSession, GrayDocumentIsWrittenAsItsGrayValues) {
  const Document document = patternDocument(40, 24, plugInModeGrayScale, 1);
  serve(document);
  StoredOptions options = acceptedDefaults();
  // The highest quality keeps the compression loss small, so that decoded samples can be held
  // against the originals within 12 levels.
  options.quality = 100;
  ASSERT_TRUE(session.setRevertInfo(recordBytes(options)));
  openOutput();
  ASSERT_EQ(write(), noErr);
  const DecodedJpeg decoded = written();
  ASSERT_EQ(decoded.components, 1);
  // Guards the indexing below: one component of 40 x 24 gives 960 samples, as many as the document
  // has.
  ASSERT_EQ(decoded.pixels.size(), document.byteCount());
  for (size_t i = 0; i < decoded.pixels.size(); i++) {
    ASSERT_NEAR(decoded.pixels[i], document.samples()[i], 12) << "sample " << i;
  }
}

TEST_F(SaveSession, AcceptedSettingsServeEveryLaterWrite) {
  const Document document = patternDocument(64, 48, plugInModeRGBColor, 3);
  serve(document);
  StoredOptions options = acceptedDefaults();
  options.progressive = 1;
  options.betterImage = 1;
  ASSERT_TRUE(session.setRevertInfo(recordBytes(options)));

  // The record is set once, before the loop. The second pass works from what the first write left
  // behind, which shows that a finished write does not bring the dialog back.
  for (int write_ = 0; write_ < 2; write_++) {
    SCOPED_TRACE(write_ == 0 ? "first write" : "second write alone");
    openOutput();
    ASSERT_EQ(write(), noErr);
    const DecodedJpeg decoded = written();
    EXPECT_TRUE(decoded.progressive);
    // Expected with betterImage on: the first component has a horizontal sampling factor of 1.
    EXPECT_EQ(decoded.hSampling[0], 1);
    const StoredOptions after = record();
    EXPECT_EQ(after.needsDialog, 0);
    EXPECT_EQ(after.written, 1);
    EXPECT_EQ(after.writePending, 0);
  }
  EXPECT_EQ(alerts.count(), 0u) << "no dialog and no alert";
}

TEST_F(SaveSession, UnwritableOutputIsAnIOErrorAndNothingIsMarkedWritten) {
  const Document document = patternDocument(300, 200, plugInModeRGBColor, 3);
  serve(document);
  ASSERT_TRUE(session.setRevertInfo(recordBytes(acceptedDefaults())));
  // Windows refuses writes through a handle opened only for reading, which makes the output fail
  // while the pixels can still be fetched.
  openOutput(GENERIC_READ);
  // A cancelled dialog also returns 1. The alert count tells the two apart: one alert here, none
  // after a cancel.
  EXPECT_EQ(write(), 1);
  ASSERT_EQ(alerts.count(), 1u);
  EXPECT_EQ(alerts.seen()[0].text, alertTextFor(errIO));
  // The flags change over to written = 1 and writePending = 0 only when a write succeeds, as the
  // other tests here show; after this failure the write is still pending.
  EXPECT_EQ(record().written, 0);
  EXPECT_EQ(record().writePending, 1);
  EXPECT_EQ(session.record().data, nullptr);
}

TEST_F(SaveSession, PixelsTheHostCannotDeliverFailTheSave) {
  const Document document = patternDocument(16, 16, plugInModeRGBColor, 3);
  serve(document);
  // A record that describes a larger image than the host holds: every request
  // is refused.
  session.record().imageSize = HostPoint{32, 32};
  ASSERT_TRUE(session.setRevertInfo(recordBytes(acceptedDefaults())));
  openOutput();
  EXPECT_EQ(write(), 1);
  ASSERT_EQ(alerts.count(), 1u);
  EXPECT_EQ(alerts.seen()[0].text, alertTextFor(errGeneric));
  // Read through the handle that is still open. The refusal comes before the first byte goes out,
  // so the file stays empty.
  EXPECT_EQ(GetFileSize(output, nullptr), 0u);
}

TEST_F(SaveSession, WriteWithoutARecordMakesOneAndAsksForTheDialog) {
  const Document document = patternDocument(16, 16, plugInModeRGBColor, 3);
  serve(document);
  // Opened once for both writes below. The cancelled one leaves the file empty, so the accepted
  // one can use the same handle.
  openOutput();
  {
    // Cancelled: the write ends silently before anything is written.
    OptionsDialogDriver driver([](DialogHand& hand) { hand.click(IDCANCEL); });
    EXPECT_EQ(write(), 1);
    EXPECT_TRUE(driver.sawDialog());
  }
  EXPECT_EQ(alerts.count(), 0u);
  // The record made by the write outlives the cancel and still has needsDialog set, which is why
  // the second write shows the dialog again.
  StoredOptions options = record();
  EXPECT_EQ(options.needsDialog, 1);
  EXPECT_EQ(options.writePending, 1);
  EXPECT_EQ(options.fromFile, 0);
  EXPECT_EQ(options.written, 0);
  EXPECT_EQ(GetFileSize(output, nullptr), 0u);
  {
    // Accepted: the same record now carries the dialog's settings.
    OptionsDialogDriver driver([](DialogHand& hand) {
      hand.type(IDC_QUALITY_EDIT, "83");
      hand.click(IDOK);
    });
    EXPECT_EQ(write(), noErr);
    EXPECT_TRUE(driver.sawDialog());
  }
  options = record();
  EXPECT_EQ(options.needsDialog, 0);
  EXPECT_EQ(options.quality, 83);
  EXPECT_EQ(options.written, 1);
  EXPECT_EQ(options.writePending, 0);
  EXPECT_EQ(written().components, 3);
}

TEST_F(SaveSession, OptionsStartMarksTheRecordBeforeTheDialog) {
  const Document document = patternDocument(16, 16, plugInModeGrayScale, 2);
  serve(document);
  // Both history flags start at 1 because a newly made record has them at 0; a record that was
  // replaced instead of marked would show below.
  StoredOptions fromFile = acceptedDefaults();
  fromFile.fromFile = 1;
  fromFile.written = 1;
  ASSERT_TRUE(session.setRevertInfo(recordBytes(fromFile)));
  ASSERT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
  // In place before the call, since the call returns only once the dialog has been answered.
  OptionsDialogDriver driver([](DialogHand& hand) { hand.click(IDCANCEL); });
  EXPECT_EQ(session.call(formatSelectorOptionsStart), 1);  // cancelled
  EXPECT_TRUE(driver.sawDialog());
  const StoredOptions options = record();
  // The marks stay after the cancel, although nothing was accepted.
  EXPECT_EQ(options.needsDialog, 1);
  EXPECT_EQ(options.writePending, 1);
  EXPECT_EQ(options.fromFile, 1) << "an existing record keeps its history";
  EXPECT_EQ(options.written, 1);
  EXPECT_EQ(session.record().data, nullptr);
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(SaveSession, OpenedJpegAsksForTheDialogWhenWrittenDirectly) {
  Document opened;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), testImage("testorig.jpg"), &opened)
                  .succeeded());
  serve(opened);
  // Hands the record that came from opening the file to the saving session, as the document's own.
  ASSERT_TRUE(session.setRevertInfo(opened.revertInfo));
  openOutput();
  OptionsDialogDriver driver([](DialogHand& hand) { hand.click(IDOK); });
  EXPECT_EQ(write(), noErr);
  EXPECT_TRUE(driver.sawDialog());
  EXPECT_EQ(alerts.count(), 0u);
  EXPECT_EQ(record().needsDialog, 0);
  // Accepting the dialog clears needsDialog but leaves the mark that the document came from a
  // file.
  EXPECT_EQ(record().fromFile, 1);
  EXPECT_EQ(written().width, uint32_t(opened.width()));
}

TEST_F(SaveSession, EstimateIsTheRawSizeWithinTheField) {
  const struct Case {
    int16_t height;
    // Height times width times 3 bytes, whatever document is open. 26754 squared times 3 is
    // 2147329548, just under INT32_MAX (2147483647); 26755 squared times 3 is 2147490075, just
    // over it, so the field is held at the maximum.
    int16_t width;
    int32_t maxDataBytes;
  } cases[] = {
      {1000, 1000, 3000000},     {1, 1, 3},   {26754, 26754, 2147329548},
      {26755, 26755, INT32_MAX},  // the raw size no longer fits the signed field
      {32767, 32767, INT32_MAX}, {0, 500, 0},
  };
  for (const Case& c : cases) {
    session.record().imageSize = HostPoint{c.height, c.width};
    // A value that no case expects, so an estimate that left the field untouched would fail, even
    // for the empty image whose answer is 0.
    session.record().maxDataBytes = -1;
    ASSERT_EQ(session.call(formatSelectorEstimatePrepare), noErr);
    ASSERT_EQ(session.call(formatSelectorEstimateStart), noErr);
    // The minimum is the same for each size, including the empty image.
    EXPECT_EQ(session.record().minDataBytes, 42);
    EXPECT_EQ(session.record().maxDataBytes, c.maxDataBytes) << c.width << " x " << c.height;
    EXPECT_EQ(session.record().data, nullptr);
  }
  // Checked after the loop, so it covers all the cases: they share one session, and no document
  // was served to it.
  EXPECT_TRUE(session.requests.empty()) << "no pixels are fetched for an estimate";
  EXPECT_TRUE(session.revertInfoBytes().empty()) << "and no record is made";
}

}  // namespace
