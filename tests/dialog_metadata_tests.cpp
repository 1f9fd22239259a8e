// A document opened from a JPEG through the built module, saved through the
// real options dialog: the dialog starts from the original file's settings
// ("Original", last in the presets), its check boxes drop the profile, its
// note says so plainly, its final size is the file's, and the choice is in
// the registry afterwards, while the preset file never holds "Original".
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/MetadataPhoto.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/ScratchFile.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"
#include "persist/PresetFile.h"
#include "persist/RegistrySettings.h"

namespace {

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

// The final readout's size ("File Size:  N bytes - ..."); 0 while estimating.
uint32_t finalReadoutBytes(const DialogHand& hand) {
  unsigned bytes = 0;
  const std::string status = hand.text(IDC_STATUS_LINE);
  return sscanf(status.c_str(), "File Size: %u bytes", &bytes) == 1 ? bytes : 0;
}

TEST(OptionsDialogMetadata, StartsFromTheOriginalAndDropsTheProfileWhenAsked) {
  const std::vector<uint8_t> profile = syntheticProfile();
  ScratchFile input;
  const std::vector<uint8_t> photo = photographWithProfile(profile);
  ASSERT_TRUE(writeWholeFile(input.path(), photo.data(), photo.size()));
  HostWindow window;
  AlertWatcher alerts;
  Document document;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());

  std::string entries, quality, smoothing, noteWithProfile, noteWithout;
  int chosen = -1;
  uint32_t withProfile = 0, withoutProfile = 0;
  OptionsDialogDriver driver([&](DialogHand& hand) {
    entries = comboEntries(hand);
    chosen = hand.chosen(IDC_PRESET_COMBO);
    quality = hand.text(IDC_QUALITY_EDIT);
    smoothing = hand.text(IDC_SMOOTHING_EDIT);
    DialogHand::waitFor([&] { return (withProfile = finalReadoutBytes(hand)) != 0; });
    noteWithProfile = hand.text(IDC_METADATA_NOTE);
    hand.click(IDC_KEEP_PROFILE);
    DialogHand::waitFor([&] {
      withoutProfile = finalReadoutBytes(hand);
      return withoutProfile != 0 && withoutProfile != withProfile;
    });
    noteWithout = hand.text(IDC_METADATA_NOTE);
    hand.click(IDOK);
  });
  ScratchFile output;
  const SequenceReport report =
      saveDocument(kestrelModule(), window.handle(), &document, output.path(), nullptr);
  ASSERT_TRUE(report.succeeded()) << report.hostError;
  ASSERT_TRUE(driver.sawDialog());

  EXPECT_EQ(entries, "Default;Last settings;Original;");
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(quality, "88");
  EXPECT_EQ(smoothing, "0");
  EXPECT_EQ(noteWithProfile.find("Metadata: 68 K"), 0u) << noteWithProfile;
  EXPECT_NE(noteWithout.find("No profile: colours change"), std::string::npos) << noteWithout;
  // The profile's two chunks: 70,000 bytes, 2 × 14 bytes of chunk header and
  // 2 × 4 of marker.
  EXPECT_EQ(withProfile - withoutProfile, photoProfileBytes + 2 * 18);

  const std::vector<uint8_t> written = fileBytes(output.path());
  EXPECT_EQ(written.size(), withoutProfile);
  const FoundMetadata found = metadataOf(written);
  EXPECT_TRUE(found.exif);
  EXPECT_TRUE(found.profile.empty());

  const DialogMemory memory = loadRegistrySettings();
  EXPECT_EQ(memory.keepColourProfile, 0);
  EXPECT_EQ(memory.keepDescriptiveMetadata, 1);
  const std::vector<uint8_t> presets = fileBytes(presetFilePath());
  EXPECT_EQ(std::search(presets.begin(), presets.end(), "Original", "Original" + 8), presets.end());
  DeleteFileA((std::string(output.path()) + ".revert").c_str());
}

TEST(OptionsDialogMetadata, KeptProfileIsWrittenByteForByteAndHigherQualityIsNoted) {
  const std::vector<uint8_t> profile = syntheticProfile();
  ScratchFile input;
  const std::vector<uint8_t> photo = photographWithProfile(profile);
  ASSERT_TRUE(writeWholeFile(input.path(), photo.data(), photo.size()));
  HostWindow window;
  AlertWatcher alerts;
  Document document;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());
  uint32_t shown = 0;
  std::string noteAbove;
  OptionsDialogDriver driver([&](DialogHand& hand) {
    hand.type(IDC_QUALITY_EDIT, "95");
    // The note follows the settings when the run they start begins.
    DialogHand::waitFor([&] {
      noteAbove = hand.text(IDC_METADATA_NOTE);
      return noteAbove.find("Above") != std::string::npos;
    });
    // The run at 95 began with the note; until the run at 80 begins, the
    // readout still shows its size, which the final size at 80 is not.
    uint32_t at95 = 0;
    DialogHand::waitFor([&] { return (at95 = finalReadoutBytes(hand)) != 0; });
    hand.type(IDC_QUALITY_EDIT, "80");
    DialogHand::waitFor([&] {
      shown = finalReadoutBytes(hand);
      return shown != 0 && shown != at95;
    });
    hand.click(IDOK);
  });
  ScratchFile output;
  ASSERT_TRUE(saveDocument(kestrelModule(), window.handle(), &document, output.path(), nullptr)
                  .succeeded());
  const std::vector<uint8_t> written = fileBytes(output.path());
  EXPECT_EQ(written.size(), shown);
  const FoundMetadata found = metadataOf(written);
  EXPECT_TRUE(found.exif);
  EXPECT_EQ(found.profile, profile);
  EXPECT_NE(noteAbove.find("Above the original's q88: a larger file, no more detail"),
            std::string::npos)
      << noteAbove;
  DeleteFileA((std::string(output.path()) + ".revert").c_str());
}

// "OK" straight after a box is clicked: the stream of the run before the click
// still carries the profile, and must not be what is written.
TEST(OptionsDialogMetadata, OkRightAfterDroppingTheProfileWritesNoProfile) {
  const std::vector<uint8_t> profile = syntheticProfile();
  ScratchFile input;
  const std::vector<uint8_t> photo = photographWithProfile(profile);
  ASSERT_TRUE(writeWholeFile(input.path(), photo.data(), photo.size()));
  HostWindow window;
  AlertWatcher alerts;
  Document document;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());
  OptionsDialogDriver driver([&](DialogHand& hand) {
    DialogHand::waitFor([&] { return finalReadoutBytes(hand) != 0; });
    hand.click(IDC_KEEP_PROFILE);
    hand.click(IDOK);
  });
  ScratchFile output;
  ASSERT_TRUE(saveDocument(kestrelModule(), window.handle(), &document, output.path(), nullptr)
                  .succeeded());
  const FoundMetadata found = metadataOf(fileBytes(output.path()));
  EXPECT_TRUE(found.exif);
  EXPECT_TRUE(found.profile.empty());
  DeleteFileA((std::string(output.path()) + ".revert").c_str());
}

}  // namespace
