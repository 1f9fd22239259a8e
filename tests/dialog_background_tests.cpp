// The options dialog's background for a document with an alpha channel,
// through the built module: the colour chosen in its box flattens the
// document, and "OK" writes the very file that the host program's
// --background writes (the host's own flattening, then a batch save of the
// same settings), for colour and for gray documents; "None" after a colour
// writes the document's own colours again. The line beside the box says that
// transparency is not kept, the region buttons follow the flattened image,
// and the choice is there again when the next dialog opens; a document
// without an alpha channel has the box disabled.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "helpers/FileBytes.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/PersistedState.h"
#include "helpers/ScratchFile.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"
#include "host/SavePixels.h"
#include "persist/RegistrySettings.h"

namespace {

constexpr int32_t side = 96;

// Colours that vary everywhere and an alpha channel that is wholly
// transparent in the top-left quarter, opaque in the bottom-right one and
// partial between, so that every kind of pixel is flattened.
Document transparentDocument(int16_t mode, int channels) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(side, side, mode, channels, &error)) << error;
  const int colours = channels - 1;
  for (int32_t y = 0; y < side; y++) {
    for (int32_t x = 0; x < side; x++) {
      uint8_t* p = document.pixel(x, y);
      for (int c = 0; c < colours; c++) p[c] = uint8_t(x * (3 + c) + y * (5 - c));
      const bool clear = x < side / 2 && y < side / 2;
      const bool opaque = x >= side / 2 && y >= side / 2;
      p[colours] = clear ? 0 : opaque ? 255 : uint8_t((x * 7 + y * 3) & 255);
    }
  }
  return document;
}

Document copyOf(const Document& document) {
  Document copy;
  std::string error;
  EXPECT_TRUE(copy.create(document.width(), document.height(), document.mode(), document.channels(),
                          &error))
      << error;
  memcpy(copy.samples(), document.samples(), document.byteCount());
  return copy;
}

bool runComplete(const DialogHand& hand) { return !hand.text(IDC_FINAL_SIZE).empty(); }

struct Seen {
  std::string note;
  bool comboEnabled = false;
  bool regionsEnabled = false;
  int chosenWhenOpened = -1;
};

class DialogBackground : public PersistedStateTest {
 protected:
  // Saves the document through the dialog into `path`, choosing each entry
  // of `entries` in turn (each run waited for, unless `okAtOnce`: then "OK"
  // comes straight after the last choice, and the write compresses).
  Seen saveThroughDialog(const Document& document, const std::string& path,
                         const std::vector<int>& entries, const char* shot = nullptr,
                         bool okAtOnce = false) {
    Seen seen;
    Document saved = copyOf(document);
    OptionsDialogDriver driver(
        [&](DialogHand& hand) {
          EXPECT_TRUE(DialogHand::waitFor([&] { return runComplete(hand); }));
          seen.chosenWhenOpened = hand.chosen(IDC_BACKGROUND_COMBO);
          for (int entry : entries) {
            const std::string before = hand.text(IDC_STATUS_LINE);
            hand.choose(IDC_BACKGROUND_COMBO, entry);
            // Each colour gives another size: the new run has ended once the
            // line says another exact one.
            if (!okAtOnce) {
              EXPECT_TRUE(DialogHand::waitFor([&] {
                const std::string now = hand.text(IDC_STATUS_LINE);
                return now.rfind("File Size:", 0) == 0 && now != before;
              }));
            }
          }
          seen.note = hand.text(IDC_BACKGROUND_NOTE);
          seen.comboEnabled = hand.enabled(IDC_BACKGROUND_COMBO);
          seen.regionsEnabled = hand.enabled(IDC_FORE);
          if (shot) holdForScreenshot(shot);
          hand.click(IDOK);
        },
        false);
    EXPECT_TRUE(saveDocument(kestrelModule(), window.handle(), &saved, path, nullptr).succeeded());
    EXPECT_TRUE(driver.sawDialog());
    return seen;
  }

  // What `save --background COLOR` writes: the host flattens, then saves
  // with the dialog's default settings without the dialog.
  std::vector<uint8_t> hostFlattened(const Document& document, const char* colour) {
    Document flat = copyOf(document);
    PixelChoices choices;
    if (colour) {
      choices.flatten = true;
      EXPECT_TRUE(parseColour(colour, choices.background)) << colour;
    }
    std::vector<std::string> notes;
    std::string error;
    EXPECT_TRUE(preparePixels(&flat, choices, &notes, &error)) << error;
    ScratchFile file;
    const AcceptedSettings defaults;
    EXPECT_TRUE(
        saveDocument(kestrelModule(), window.handle(), &flat, file.path(), &defaults).succeeded());
    return fileBytes(file.path());
  }

  HostWindow window;
  AlertWatcher alerts;
};

TEST_F(DialogBackground, ChosenColourWritesWhatTheCommandLinesBackgroundWrites) {
  const struct {
    const char* what;
    int16_t mode;
    int channels;
    std::vector<int> entries;  // chosen in turn in the dialog
    const char* colour;        // --background's, or none
    const char* note;
    bool okAtOnce;
  } cases[] = {
      {"RGB onto white",
       plugInModeRGBColor,
       4,
       {1},
       "white",
       "Transparency is not kept: the image is flattened onto white",
       false},
      {"RGB onto black, OK at once",
       plugInModeRGBColor,
       4,
       {2},
       "black",
       "Transparency is not kept: the image is flattened onto black",
       true},
      {"RGB onto blue after red",
       plugInModeRGBColor,
       4,
       {4, 6},
       "blue",
       "Transparency is not kept: the image is flattened onto blue",
       false},
      // A gray document goes onto the colour's gray.
      {"gray onto red",
       plugInModeGrayScale,
       2,
       {4},
       "red",
       "Transparency is not kept: the image is flattened onto red",
       false},
      {"RGB back to its own colours",
       plugInModeRGBColor,
       4,
       {2, 0},
       nullptr,
       "Transparency is not kept: transparent pixels keep the colours under them",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearPersistedState();
    const Document document = transparentDocument(c.mode, c.channels);
    ScratchFile file;
    const Seen seen = saveThroughDialog(document, file.path(), c.entries, nullptr, c.okAtOnce);
    EXPECT_EQ(seen.chosenWhenOpened, 0) << "a first run flattens nothing";
    EXPECT_EQ(seen.note, c.note);
    EXPECT_TRUE(seen.comboEnabled);
    // A flattened image has no alpha channel to confine smoothing to.
    EXPECT_EQ(seen.regionsEnabled, c.colour == nullptr);
    const std::vector<uint8_t> written = fileBytes(file.path());
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(written == hostFlattened(document, c.colour)) << "not --background's file";
    DecodedJpeg decoded;
    ASSERT_TRUE(decodeJpeg(written.data(), written.size(), &decoded));
    EXPECT_EQ(decoded.components, c.mode == plugInModeGrayScale ? 1 : 3);
    EXPECT_EQ(loadRegistrySettings().background, c.entries.back());
  }
  EXPECT_EQ(alerts.count(), 0u);
}

// Independently of the host: the transparent quarter decodes as the colour,
// at a quality where the blocks keep it within a few levels.
TEST_F(DialogBackground, TransparentPixelsDecodeAsTheColourAndTheChoiceIsRemembered) {
  const Document document = transparentDocument(plugInModeRGBColor, 4);
  ScratchFile first;
  saveThroughDialog(document, first.path(), {6});  // blue
  DecodedJpeg decoded;
  ASSERT_TRUE(decodeJpegFile(first.path(), &decoded));
  ASSERT_EQ(decoded.pixelBytes, 3);
  const uint8_t blue[3] = {0, 0, 255};
  for (int32_t y = 8; y < side / 2 - 8; y += 5) {
    for (int32_t x = 8; x < side / 2 - 8; x += 5) {
      const uint8_t* p = &decoded.pixels[(size_t(y) * side + size_t(x)) * 3];
      for (int c = 0; c < 3; c++) EXPECT_NEAR(p[c], blue[c], 12) << x << "," << y << " " << c;
    }
  }
  // The next dialog opens flattened onto blue, and keeps it with OK.
  ScratchFile second;
  const Seen again = saveThroughDialog(document, second.path(), {}, "dialog-background");
  EXPECT_EQ(again.chosenWhenOpened, 6);
  EXPECT_EQ(again.note, "Transparency is not kept: the image is flattened onto blue");
  EXPECT_TRUE(fileBytes(second.path()) == fileBytes(first.path()));
}

// A document without an alpha channel has nothing to flatten: the box is
// disabled and its remembered colour is kept for the next one that has.
TEST_F(DialogBackground, OpaqueDocumentKeepsTheRememberedChoice) {
  DialogMemory memory;
  memory.background = 2;
  saveRegistrySettings(memory);
  Document opaque;
  std::string error;
  ASSERT_TRUE(opaque.create(48, 40, plugInModeRGBColor, 3, &error)) << error;
  for (size_t i = 0; i < opaque.byteCount(); i++) opaque.samples()[i] = uint8_t(i * 7);
  ScratchFile file;
  const Seen seen = saveThroughDialog(opaque, file.path(), {});
  EXPECT_FALSE(seen.comboEnabled);
  EXPECT_EQ(seen.note, "No transparency to flatten");
  EXPECT_EQ(loadRegistrySettings().background, 2);
}

}  // namespace
