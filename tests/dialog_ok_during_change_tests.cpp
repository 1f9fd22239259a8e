// "OK" pressed right after a change, during its run or before it starts, on
// an image too large for the address space left, made small: the test holds
// all of it but one region (and gaps under 2 MB) between the dialog and the
// write, so that an image of 18 MB stands for one of 308 megapixels in 4 GB.
// The stream of the run before the change is of no use: the write goes by
// bands, as a batch save of the same settings does, and writes the file at
// the settings asked for; where even that cannot fit, it fails saying that
// memory ran out, not with an unknown error.
// After a dialog at 308 megapixels the room is not in one piece: the C
// library's heaps of the threads that ran stay between the dialog's large
// blocks, and the write finds room for its coefficients only piece by piece.
// And a run that finds no room at all in the dialog (Better Image there needs
// a copy of the image and 1.8 GB of coefficients beside the host's image)
// keeps the dialog open, saying so, and "OK" still writes the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "dialog/SizeReadout.h"
#include "helpers/AddressSpaceHeld.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/ScratchFile.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "host/StoredOptionsForgery.h"

namespace {

constexpr size_t megabyte = size_t(1) << 20;

Document patternedDocument(int32_t width, int32_t height) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      uint8_t* pixel = document.pixel(x, y);
      pixel[0] = uint8_t(x);
      pixel[1] = uint8_t((x * y) >> 6);
      pixel[2] = uint8_t(y * 3 + x / 7);
    }
  return document;
}

bool runActive(const DialogHand& hand) {
  return !hand.enabled(IDC_FIND) && hand.text(IDC_FINAL_SIZE).empty();
}

TEST(OptionsDialogOkDuringChange, WritesTheNewSettingsOrSaysMemoryRanOut) {
  const Document document = patternedDocument(3000, 2000);
  const PlainImage plain{document.samples(), 3000, 2000, 3000 * 3, 3};
  const std::vector<uint8_t> tableAt80 =
      firstQuantTable(encodeJpeg(plain, LibraryParameters{80, 0, false, false, true}));
  const struct Case {
    const char* name;
    bool waitForTheRun;  // else "OK" comes before the new run has started
    size_t left;         // the one region left free for the write
    bool written;
  } cases[] = {
      {"during the new run", true, 44 * megabyte, true},
      {"before the new run starts", false, 44 * megabyte, true},
      // Not even the banded write's coefficients and rows fit.
      {"no room for the write", true, 12 * megabyte, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindow window;
    AlertWatcher alerts;
    HostSession session(kestrelModule(), window.handle());
    session.serveDocument(&document);
    ASSERT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
    bool pressedDuringRun = false;
    {
      OptionsDialogDriver driver([&](DialogHand& hand) {
        DialogHand::waitFor([&] { return !hand.text(IDC_FINAL_SIZE).empty(); });
        hand.type(IDC_QUALITY_EDIT, "80");
        pressedDuringRun = !c.waitForTheRun || DialogHand::waitFor([&] { return runActive(hand); });
        hand.click(IDOK);
      });
      const OSErr accepted = session.call(formatSelectorOptionsStart);
      ASSERT_EQ(accepted, noErr) << (alerts.seen().empty() ? "" : alerts.seen()[0].text);
    }
    EXPECT_TRUE(pressedDuringRun);
    ScratchFile file;
    HANDLE output = file.open(GENERIC_WRITE);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    session.record().dataFork = output;
    OSErr written = -1;
    {
      AddressSpaceHeld held(c.left, 2 * megabyte);
      ASSERT_TRUE(held.leftFree());
      if (session.call(formatSelectorWritePrepare) == noErr)
        written = session.call(formatSelectorWriteStart);
    }
    CloseHandle(output);
    if (c.written) {
      EXPECT_EQ(written, noErr) << (alerts.seen().empty() ? "" : alerts.seen()[0].text);
      EXPECT_EQ(alerts.count(), 0u);
      DecodedJpeg decoded;
      ASSERT_TRUE(decodeJpegFile(file.path(), &decoded)) << decoded.error;
      EXPECT_EQ(decoded.width, 3000u);
      EXPECT_EQ(firstQuantTable(readWholeFile(file.path())), tableAt80);
    } else {
      EXPECT_NE(written, noErr);
      const std::vector<SeenDialog> seen = alerts.seen();
      ASSERT_EQ(seen.size(), 1u);
      EXPECT_NE(seen[0].text.find("not enough memory"), std::string::npos) << seen[0].text;
    }
  }
}

// The document saved in batch mode at these settings, without a hold.
std::vector<uint8_t> batchSaved(Document document, const AcceptedSettings& settings) {
  HostWindow window;
  ScratchFile file;
  const SequenceReport report = saveDocument(kestrelModule(), window.handle(), &document,
                                             file.path(), &settings, nullptr, false);
  EXPECT_TRUE(report.succeeded()) << report.hostError;
  return readWholeFile(file.path());
}

TEST(OptionsDialogOkDuringChange, EachChangeIsWrittenWhereTheRoomIsInPieces) {
  const Document document = patternedDocument(3000, 2000);
  const PlainImage plain{document.samples(), 3000, 2000, 3000 * 3, 3};
  const AcceptedSettings defaults;  // those the dialog opens at on a clean slate
  const struct Case {
    const char* name;
    std::function<void(const DialogHand& hand)> change;
    std::function<void(AcceptedSettings& settings)> asked;
  } cases[] = {
      {"quality", [](const DialogHand& hand) { hand.type(IDC_QUALITY_EDIT, "80"); },
       [](AcceptedSettings& settings) { settings.quality = 80; }},
      {"progressive", [](const DialogHand& hand) { hand.click(IDC_PROGRESSIVE); },
       [](AcceptedSettings& settings) { settings.progressive = 1; }},
      {"better image", [](const DialogHand& hand) { hand.click(IDC_BETTER_IMAGE); },
       [](AcceptedSettings& settings) { settings.betterImage = 1; }},
      {"smoothing", [](const DialogHand& hand) { hand.type(IDC_SMOOTHING_EDIT, "20"); },
       [](AcceptedSettings& settings) { settings.smoothing = 20; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AcceptedSettings asked = defaults;
    c.asked(asked);
    HostWindow window;
    AlertWatcher alerts;
    HostSession session(kestrelModule(), window.handle());
    session.serveDocument(&document);
    ASSERT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
    {
      // "OK" at once, before the change's run has started: no run of these
      // settings completes, and the write makes the file itself.
      OptionsDialogDriver driver([&](DialogHand& hand) {
        DialogHand::waitFor([&] { return !hand.text(IDC_FINAL_SIZE).empty(); });
        c.change(hand);
        hand.click(IDOK);
      });
      ASSERT_EQ(session.call(formatSelectorOptionsStart), noErr);
    }
    ScratchFile file;
    HANDLE output = file.open(GENERIC_WRITE);
    ASSERT_NE(output, INVALID_HANDLE_VALUE);
    session.record().dataFork = output;
    OSErr written = -1;
    {
      // Six pieces of 10 MB: the luminance's coefficients alone are 12 MB.
      AddressSpaceHeld held(10 * megabyte, 2 * megabyte, 6);
      ASSERT_TRUE(held.leftFree());
      if (session.call(formatSelectorWritePrepare) == noErr)
        written = session.call(formatSelectorWriteStart);
    }
    CloseHandle(output);
    EXPECT_EQ(written, noErr) << (alerts.seen().empty() ? "" : alerts.seen()[0].text);
    EXPECT_EQ(alerts.count(), 0u);
    DecodedJpeg decoded;
    ASSERT_TRUE(decodeJpegFile(file.path(), &decoded)) << decoded.error;
    EXPECT_EQ(decoded.progressive, asked.progressive != 0);
    ASSERT_EQ(decoded.hSampling.size(), 3u);
    EXPECT_EQ(decoded.hSampling[0], asked.betterImage ? 1 : 2);
    // Coefficients kept in pieces code what plain libjpeg codes from its own.
    const std::vector<uint8_t> plainFile =
        encodeJpeg(plain, LibraryParameters{asked.quality, asked.smoothing, asked.betterImage != 0,
                                            asked.progressive != 0, true});
    DecodedJpeg plainDecoded;
    ASSERT_TRUE(decodeJpeg(plainFile.data(), plainFile.size(), &plainDecoded));
    EXPECT_TRUE(decoded.pixels == plainDecoded.pixels);
    EXPECT_TRUE(readWholeFile(file.path()) == batchSaved(patternedDocument(3000, 2000), asked))
        << "not the batch save's file of the settings asked for";
  }
}

TEST(OptionsDialogOkDuringChange, ARunWithoutRoomLeavesTheDialogOpenAndOkWrites) {
  const Document document = patternedDocument(4000, 3000);
  HostWindow window;
  AlertWatcher alerts;
  HostSession session(kestrelModule(), window.handle());
  session.serveDocument(&document);
  ASSERT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
  // Room for the module's copy of the image (36 MB) and the dialog's
  // windows, none for a run's coefficients (36 MB) beside them.
  std::unique_ptr<AddressSpaceHeld> held(new AddressSpaceHeld(60 * megabyte, 2 * megabyte));
  ASSERT_TRUE(held->leftFree());
  std::vector<std::string> shown;
  bool stayedOpen = false;
  {
    OptionsDialogDriver driver([&](DialogHand& hand) {
      const auto saysNoRoom = [&] {
        return hand.text(IDC_STATUS_LINE) == noRoomStatusLine &&
               hand.text(IDC_FINAL_SIZE) == noRoomFinalSize;
      };
      DialogHand::waitFor(saysNoRoom);
      shown.push_back(hand.text(IDC_STATUS_LINE));
      // A change finds no room either, and says so again.
      hand.click(IDC_BETTER_IMAGE);
      DialogHand::waitFor([&] { return hand.ticked(IDC_BETTER_IMAGE) && saysNoRoom(); });
      Sleep(200);
      shown.push_back(hand.text(IDC_STATUS_LINE));
      stayedOpen = hand.exists() && alerts.count() == 0 && !hand.enabled(IDC_FIND);
      held.reset();
      hand.click(IDOK);
    });
    const OSErr accepted = session.call(formatSelectorOptionsStart);
    held.reset();
    ASSERT_EQ(accepted, noErr) << (alerts.seen().empty() ? "" : alerts.seen()[0].text);
  }
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(shown, std::vector<std::string>(2, noRoomStatusLine));
  ScratchFile file;
  HANDLE output = file.open(GENERIC_WRITE);
  ASSERT_NE(output, INVALID_HANDLE_VALUE);
  session.record().dataFork = output;
  OSErr written = session.call(formatSelectorWritePrepare);
  if (written == noErr) written = session.call(formatSelectorWriteStart);
  CloseHandle(output);
  EXPECT_EQ(written, noErr);
  EXPECT_EQ(alerts.count(), 0u);
  AcceptedSettings asked;
  asked.betterImage = 1;
  EXPECT_TRUE(readWholeFile(file.path()) == batchSaved(patternedDocument(4000, 3000), asked));
}

}  // namespace
