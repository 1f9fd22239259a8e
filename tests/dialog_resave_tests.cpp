// Where the options dialog starts for a document that carries settings of its
// own, through the built module: a JPEG that the module wrote, opened with its
// record, and a document the host has saved once, open at the settings they
// were saved with, shown as "Document settings", and OK writes at them, even
// straight after another document's dialog was cancelled at another quality.
// The cancelled dialog's settings become "Last settings" and nothing else.
#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "helpers/FileBytes.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/ScratchFile.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"
#include "persist/PresetFile.h"

namespace {

Document patternedDocument(int32_t width, int32_t height) {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(width, height, plugInModeRGBColor, 3, &error)) << error;
  for (int32_t y = 0; y < height; y++)
    for (int32_t x = 0; x < width; x++) {
      uint8_t* pixel = document.pixel(x, y);
      pixel[0] = uint8_t(x * 5 + y);
      pixel[1] = uint8_t((x ^ y) * 3);
      pixel[2] = uint8_t(y * 7);
    }
  return document;
}

// Plain libjpeg's table for a quality, to tell which quality a file has.
std::vector<uint8_t> plainQuantTable(const Document& document, int quality) {
  const PlainImage image{document.samples(), uint32_t(document.width()),
                         uint32_t(document.height()), document.width() * 3, 3};
  return firstQuantTable(encodeJpeg(image, LibraryParameters{quality, 0, false, false, true}));
}

std::string comboEntries(const DialogHand& hand) {
  std::string entries;
  const int count = int(SendMessageA(hand.item(IDC_PRESET_COMBO), CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; i++) {
    char text[64] = {};
    SendMessageA(hand.item(IDC_PRESET_COMBO), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    entries += std::string(text) + ";";
  }
  return entries;
}

struct SecondDialog {
  std::string entries;
  std::string chosenName;
  std::string quality;
};

// The script for two dialogs in turn: on the first, 11 is typed and Cancel
// pressed; the second is read as it opens and accepted with OK.
OptionsDialogDriver::Script cancelThenAccept(SecondDialog* seen) {
  return [seen](DialogHand& first) {
    first.type(IDC_QUALITY_EDIT, "11");
    first.click(IDCANCEL);
    HWND next = nullptr;
    ASSERT_TRUE(DialogHand::waitFor([&] {
      next = findOptionsDialog();
      return next != nullptr && next != first.dialog();
    }));
    DialogHand second(next);
    seen->entries = comboEntries(second);
    char name[64] = {};
    SendMessageA(second.item(IDC_PRESET_COMBO), CB_GETLBTEXT, second.chosen(IDC_PRESET_COMBO),
                 reinterpret_cast<LPARAM>(name));
    seen->chosenName = name;
    seen->quality = second.text(IDC_QUALITY_EDIT);
    second.click(IDOK);
  };
}

enum class CarriedBy { recordBesideFile, earlierSave };

struct ResaveCase {
  const char* name;
  CarriedBy carriedBy;
  const char* entries;
};

void PrintTo(const ResaveCase& c, std::ostream* out) { *out << c.name; }

class ResaveStart : public testing::TestWithParam<ResaveCase> {};

TEST_P(ResaveStart, OpensAtTheDocumentsSettingsAfterACancelledDialog) {
  const ResaveCase& c = GetParam();
  HostWindow window;
  AlertWatcher alerts;
  Document written = patternedDocument(80, 64);
  ScratchFile first;
  AcceptedSettings at64;
  at64.quality = 64;
  at64.smoothing = 0;
  ASSERT_TRUE(
      saveDocument(kestrelModule(), window.handle(), &written, first.path(), &at64).succeeded());

  Document resaved;
  if (c.carriedBy == CarriedBy::recordBesideFile) {
    ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), first.path(), &resaved).succeeded());
  } else {
    resaved = std::move(written);
  }

  SecondDialog seen;
  OptionsDialogDriver driver(cancelThenAccept(&seen));
  Document other = patternedDocument(48, 40);
  ScratchFile cancelled;
  const SequenceReport cancel =
      saveDocument(kestrelModule(), window.handle(), &other, cancelled.path(), nullptr);
  EXPECT_FALSE(cancel.succeeded());
  // The cancelled dialog's settings are the next "Last settings", as after OK.
  auto stored = readPresetFile(presetFilePath());
  ASSERT_GE(stored->count(), 1u);
  EXPECT_EQ(stored->at(0)->settings.quality, 11);

  ScratchFile second;
  const SequenceReport report =
      saveDocument(kestrelModule(), window.handle(), &resaved, second.path(), nullptr);
  ASSERT_TRUE(report.succeeded()) << report.hostError;
  EXPECT_EQ(seen.entries, c.entries);
  EXPECT_EQ(seen.chosenName, "Document settings");
  EXPECT_EQ(seen.quality, "64");
  const std::vector<uint8_t> table = firstQuantTable(fileBytes(second.path()));
  ASSERT_FALSE(table.empty());
  EXPECT_EQ(table, plainQuantTable(resaved, 64));
  EXPECT_NE(table, plainQuantTable(resaved, 11));
  DeleteFileA((std::string(first.path()) + ".revert").c_str());
  DeleteFileA((std::string(second.path()) + ".revert").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Carried, ResaveStart,
    testing::Values(ResaveCase{"JpegReadWithItsRecord", CarriedBy::recordBesideFile,
                               "Default;Last settings;Original;Document settings;"},
                    ResaveCase{"DocumentSavedBefore", CarriedBy::earlierSave,
                               "Default;Last settings;Document settings;"}),
    [](const testing::TestParamInfo<ResaveCase>& info) { return std::string(info.param.name); });

// A document with no settings of its own still starts from "Last settings",
// the cancelled dialog's among them.
TEST(ResaveStartPlain, DocumentWithoutSettingsOpensAtLastSettings) {
  HostWindow window;
  AlertWatcher alerts;
  SecondDialog seen;
  OptionsDialogDriver driver(cancelThenAccept(&seen));
  Document other = patternedDocument(48, 40);
  ScratchFile cancelled;
  EXPECT_FALSE(saveDocument(kestrelModule(), window.handle(), &other, cancelled.path(), nullptr)
                   .succeeded());
  Document fresh = patternedDocument(40, 32);
  ScratchFile output;
  ASSERT_TRUE(
      saveDocument(kestrelModule(), window.handle(), &fresh, output.path(), nullptr).succeeded());
  EXPECT_EQ(seen.entries, "Default;Last settings;");
  EXPECT_EQ(seen.chosenName, "Last settings");
  EXPECT_EQ(seen.quality, "11");
  EXPECT_EQ(firstQuantTable(fileBytes(output.path())), plainQuantTable(fresh, 11));
  DeleteFileA((std::string(output.path()) + ".revert").c_str());
}

}  // namespace
