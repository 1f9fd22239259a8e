// The presets, the remembered state and the tooltips through the real options
// dialog of the built module: a preset added with the name prompt and the
// target size typed are there in the preset file and the registry after OK.
#include <gtest/gtest.h>
#include <windows.h>

#include "dialog/ControlIds.h"
#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/PersistedState.h"
#include "helpers/StoredRecord.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "persist/PresetFile.h"
#include "persist/RegistrySettings.h"

namespace {

Document smallDocument() {
  Document document;
  std::string error;
  EXPECT_TRUE(document.create(64, 48, plugInModeRGBColor, 3, &error)) << error;
  return document;
}

TEST(OptionsDialogPresets, AddedPresetAndTargetAreStoredOnOk) {
  HostWindow window;
  AlertWatcher alerts;
  HostSession session(kestrelModule(), window.handle());
  const Document document = smallDocument();
  session.serveDocument(&document);
  ASSERT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
  std::string entries;
  bool deleteEnabled = false;
  bool tipsThere = false;
  OptionsDialogDriver driver([&](DialogHand& hand) {
    for (int i = 0; i < 2; i++) {
      char text[64] = {};
      SendMessageA(hand.item(IDC_PRESET_COMBO), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      entries += std::string(text) + ";";
    }
    entries += std::to_string(hand.chosen(IDC_PRESET_COMBO));
    tipsThere = FindWindowA("tooltips_class32", nullptr) != nullptr;
    hand.type(IDC_QUALITY_EDIT, "77");
    PostMessageA(hand.item(IDC_ADD_PRESET), BM_CLICK, 0, 0);
    HWND prompt = nullptr;
    DialogHand::waitFor([&] { return (prompt = FindWindowA("#32770", "New Preset")) != nullptr; });
    SetDlgItemTextA(prompt, IDC_PROMPT_EDIT, "Mine");
    PostMessageA(prompt, WM_COMMAND, IDOK, 0);
    // The prompt is gone before the dialog has appended the preset.
    deleteEnabled = DialogHand::waitFor([&] { return hand.enabled(IDC_DELETE_PRESET); });
    hand.type(IDC_TARGET_EDIT, "321");
    hand.click(IDOK);
  });
  EXPECT_EQ(session.call(formatSelectorOptionsStart), noErr);
  EXPECT_TRUE(driver.sawDialog());
  EXPECT_EQ(entries, "Default;Last settings;1");
  EXPECT_TRUE(deleteEnabled);
  EXPECT_TRUE(tipsThere);
  auto list = readPresetFile(presetFilePath());
  ASSERT_EQ(list->count(), 2u);
  EXPECT_STREQ(list->at(0)->name, "");
  EXPECT_EQ(list->at(0)->settings.quality, 77);
  EXPECT_STREQ(list->at(1)->name, "Mine");
  EXPECT_EQ(list->at(1)->settings.quality, 77);
  EXPECT_EQ(loadRegistrySettings().targetKilobytes, 321);
}

// The "Smaller file" box: a click sets the switch (its cost shows beside it
// once the costs are in), OK keeps it in the document's record and in the
// registry, and the next dialog opens with it ticked; a preset leaves it as
// it is, and unticking it clears both again.
TEST(OptionsDialogPresets, SmallerFileBoxIsKeptAndShownAfterReopening) {
  PersistedStateLock lock;
  clearPersistedState();
  HostWindow window;
  AlertWatcher alerts;
  const Document document = smallDocument();
  struct Seen {
    bool tickedAtOpen = true;
    bool tickedAfterClick = false;
    bool tickedAfterPreset = false;
    std::string cost;
  };
  auto runDialog = [&](bool cleanSlate, bool choosePreset, Seen* seen) {
    HostSession session(kestrelModule(), window.handle());
    session.serveDocument(&document);
    EXPECT_EQ(session.call(formatSelectorOptionsPrepare), noErr);
    OptionsDialogDriver driver(
        [&](DialogHand& hand) {
          seen->tickedAtOpen = hand.ticked(IDC_SMALLER_FILE);
          if (choosePreset) {
            hand.choose(IDC_PRESET_COMBO, 0);  // "Default"
            seen->tickedAfterPreset = hand.ticked(IDC_SMALLER_FILE);
          }
          hand.click(IDC_SMALLER_FILE);
          seen->tickedAfterClick = hand.ticked(IDC_SMALLER_FILE);
          // A change clears the costs until its own run is done: wait for a figure,
          // and keep the text that showed it, which the next run may clear.
          DialogHand::waitFor([&] {
            const std::string cost = hand.text(IDC_SMALLER_FILE_COST);
            if (cost.find(" K (") == std::string::npos) return false;
            seen->cost = cost;
            return true;
          });
          hand.click(IDOK);
        },
        cleanSlate);
    EXPECT_EQ(session.call(formatSelectorOptionsStart), noErr);
    EXPECT_TRUE(driver.sawDialog());
    StoredOptions record = {};
    EXPECT_TRUE(storedOptionsOf(session.revertInfoBytes(), &record));
    return record;
  };

  Seen first;
  const StoredOptions turnedOn = runDialog(true, false, &first);
  EXPECT_FALSE(first.tickedAtOpen);
  EXPECT_TRUE(first.tickedAfterClick);
  // Until the tuned coding lands the switch costs nothing, but its cost is there.
  EXPECT_NE(first.cost.find(" K ("), std::string::npos) << first.cost;
  EXPECT_EQ(turnedOn.originalFlags & 0x80, 0x80);
  EXPECT_EQ(turnedOn.needsDialog, 0);
  EXPECT_EQ(loadRegistrySettings().remembered.smallerFile, 1);

  Seen second;
  const StoredOptions turnedOff = runDialog(false, true, &second);
  EXPECT_TRUE(second.tickedAtOpen);
  EXPECT_TRUE(second.tickedAfterPreset);
  EXPECT_FALSE(second.tickedAfterClick);
  EXPECT_EQ(turnedOff.originalFlags & 0x80, 0);
  EXPECT_EQ(loadRegistrySettings().remembered.smallerFile, 0);
  EXPECT_EQ(alerts.count(), 0u);
  clearPersistedState();
}

}  // namespace
