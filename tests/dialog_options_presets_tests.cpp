// The presets, the remembered state and the tooltips through the real options
// dialog of the built module: a preset added with the name prompt and the
// target size typed are there in the preset file and the registry after OK.
#include <gtest/gtest.h>
#include <windows.h>

#include "dialog/ControlIds.h"
#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/OptionsDialogDriver.h"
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

}  // namespace
