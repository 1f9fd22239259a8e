// The dialog's presets and remembered state, on a real window carrying the
// controls they use (combo 1010, button 1012, edit 1065 and the setters'
// controls), with the real registry and the preset file beside this program.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "dialog/Presets.h"
#include "engine/job/CompressionJob.h"
#include "helpers/FileBytes.h"
#include "helpers/ModalDriver.h"
#include "helpers/PersistedState.h"
#include "helpers/RecordingView.h"
#include "helpers/TestDialog.h"
#include "helpers/TestImage.h"
#include "persist/PresetFile.h"
#include "persist/RegistrySettings.h"

namespace {

using Settings = std::vector<uint8_t>;  // quality, smoothing, better, Huffman, progressive, region
// The expected contents of "Default" in these tests, and of "Last settings" whenever the preset
// file yields no stored presets.
const Settings factory = {50, 10, 0, 1, 0, 0};

// Flattens a settings object into the byte order of a file record, so that one EXPECT_EQ compares
// all six values. It is a template because both a job's settings and a preset record's settings go
// through it.
template <typename SixSettings>
Settings settingsOf(const SixSettings& s) {
  return {s.quality, s.smoothing, s.betterImage, s.optimizeHuffman, s.progressive, s.smoothRegion};
}

// One preset as the tests put it in a file. The name must stay below 256 bytes and the settings
// must hold six bytes, since presetFileImage copies both without checking.
struct StoredPreset {
  const char* name;
  Settings settings;
};

// Builds the bytes of a preset file by hand, so that the module's reading and writing are held
// against a layout spelled out here: 14 bytes of signature, two for the count, then 262 for each
// preset. Three presets make 16 + 3 * 262 = 802 bytes. Tests also compare a saved file with this
// image byte for byte, so the unused part of a name has to be zero there too.
std::vector<uint8_t> presetFileImage(const std::vector<StoredPreset>& presets) {
  std::vector<uint8_t> bytes = {'K', 'e', 's', 't', 'r', 'e', 'l',
                                '4', '0', '0', 'P', 'r', 'e', 'f'};
  // The count goes into a single byte, so this helper can describe at most 255 presets.
  bytes.push_back(static_cast<uint8_t>(presets.size()));
  bytes.push_back(0);
  for (const StoredPreset& preset : presets) {
    // The name takes offsets 0 to 255 and the settings 256 to 261. The zero fill ends the name,
    // because the copy below leaves its terminator out.
    std::vector<uint8_t> record(262, 0);
    memcpy(record.data(), preset.name, strlen(preset.name));
    memcpy(record.data() + 256, preset.settings.data(), 6);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

// Stored first in the tests' files, this one comes back as "Last settings" whatever its name says,
// which is why "P" is missing from the expected lists.
const StoredPreset presetP = {"P", {20, 30, 1, 0, 1, 1}};
const StoredPreset presetQ = {"Q", {70, 0, 0, 0, 0, 2}};
const StoredPreset presetR = {"R", {95, 5, 1, 1, 0, 0}};

// A dialog window with the controls of the options dialog that presets touch,
// under their ids.
class PresetsWindow {
 public:
  // The combo box and the delete button both start disabled, so a test that finds either enabled
  // knows that the preset code did it.
  PresetsWindow() : dialog(0, 0, 400, 300) {
    // For a drop-down list the height of 120 includes the opened list.
    add("COMBOBOX", IDC_PRESET_COMBO, CBS_DROPDOWNLIST | WS_VSCROLL | WS_DISABLED, 120);
    add("BUTTON", IDC_DELETE_PRESET, BS_PUSHBUTTON, 20);
    add("EDIT", IDC_TARGET_EDIT, ES_NUMBER, 20);
    EnableWindow(item(IDC_DELETE_PRESET), FALSE);
  }

  HWND get() const { return dialog.get(); }
  HWND item(int id) const { return GetDlgItem(dialog.get(), id); }
  std::string text(int id) const {
    char text[64] = {};
    GetDlgItemTextA(dialog.get(), id, text, sizeof text);
    return text;
  }
  void setText(int id, const char* text) const { SetDlgItemTextA(dialog.get(), id, text); }
  bool enabled(int id) const { return IsWindowEnabled(item(id)) != FALSE; }

  // CB_GETLBTEXT takes no buffer size, so the buffer must be longer than any entry; the prompt
  // lets a name have at most 253 characters.
  std::vector<std::string> comboEntries() const {
    std::vector<std::string> entries;
    const LRESULT count = SendMessageA(item(IDC_PRESET_COMBO), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
      char text[300] = {};
      SendMessageA(item(IDC_PRESET_COMBO), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      entries.push_back(text);
    }
    return entries;
  }
  // None: an entry's position in the box is its position in the list, and
  // entries with data cost a WM_DELETEITEM each when the box goes.
  std::vector<LRESULT> itemData() const {
    std::vector<LRESULT> data;
    const LRESULT count = SendMessageA(item(IDC_PRESET_COMBO), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; i++) {
      data.push_back(SendMessageA(item(IDC_PRESET_COMBO), CB_GETITEMDATA, i, 0));
    }
    return data;
  }
  // Gives CB_ERR, which is -1, when nothing is selected.
  LRESULT selection() const { return SendMessageA(item(IDC_PRESET_COMBO), CB_GETCURSEL, 0, 0); }
  // An index of -1 or one past the end clears the selection. The message sends no CBN_SELCHANGE,
  // so tests call presetSelected themselves afterwards.
  void select(int index) const { SendMessageA(item(IDC_PRESET_COMBO), CB_SETCURSEL, index, 0); }

 private:
  // For a child window the menu argument carries the control's id, by which GetDlgItem finds it
  // later.
  void add(const char* className, int id, DWORD style, int height) {
    CreateWindowExA(0, className, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 100, height,
                    dialog.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                    GetModuleHandleA(nullptr), nullptr);
  }

  TestDialog dialog;
};

class PresetsTest : public PersistedStateTest {
 protected:
  PresetsTest() : image(colourImage(8, 8)) { addMask(image, 200); }

  // The job is given pointers into the fixture's image, which outlives the jobs made in the tests.
  // Without the mask it gets a null alpha channel.
  std::unique_ptr<CompressionJob> makeJob(bool withMask = true) {
    auto job = std::make_unique<CompressionJob>(
        image.width, image.height, image.pixels.data(), image.rowBytes,
        withMask ? image.mask.data() : nullptr, image.maskRowBytes);
    job->setMode(RunDialog);
    job->instance = kestrelInstance();
    return job;
  }

  // Opening as the dialog does it: restore with the view attached, then fill.
  std::unique_ptr<CompressionJob> openJob(const PresetsWindow& on, JobView* view = nullptr) {
    auto job = makeJob();
    // Attached before the restore, so that a RecordingView would count anything the restore showed
    // on it.
    job->view = view;
    restoreDialogState(*job, on.get());
    fillPresetCombo(*job, on.get());
    return job;
  }
  std::unique_ptr<CompressionJob> openJob(JobView* view = nullptr) { return openJob(window, view); }

  std::vector<std::string> presetNames(const CompressionJob& job) {
    std::vector<std::string> names;
    job.presets->forEach([&](const PresetRecord& record) { names.push_back(record.name); });
    return names;
  }

  TestImage image;
  PresetsWindow window;
};

TEST_F(PresetsTest, WithoutAUsableFileDefaultAndLastSettingsHoldTheFactorySettings) {
  // One preset makes 278 bytes, and 268 are left: the header still promises a record, but its six
  // settings bytes and the last four of its name field are gone.
  std::vector<uint8_t> cutShort = presetFileImage({presetP});
  cutShort.resize(cutShort.size() - 10);
  // The foreign file is also 16 bytes long with a count of one, so its header has the right size
  // but the wrong signature.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: no file
  } cases[] = {
      {"first use, no file", {}},
      {"a foreign file", {'J', 'F', 'I', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"a file cut short", cutShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from nothing, so that neither a file nor registry values of the case before
    // can answer for it.
    clearPersistedState();
    if (!c.file.empty()) {
      ASSERT_TRUE(writeBytes(presetFilePath(), c.file));
    }
    // A new window for each case hides the fixture's, so the combo box is filled only once.
    PresetsWindow window;
    auto job = makeJob();
    job->setQuality(90);  // to see "Last settings" applied over it
    job->setProgressive(1);
    restoreDialogState(*job, window.get());
    fillPresetCombo(*job, window.get());

    EXPECT_EQ(presetNames(*job), (std::vector<std::string>{"Default", "Last settings"}));
    EXPECT_EQ(settingsOf(job->presets->at(0)->settings), factory);
    EXPECT_EQ(settingsOf(job->presets->at(1)->settings), factory);
    EXPECT_EQ(settingsOf(job->settings()), factory);
    EXPECT_EQ(window.comboEntries(), (std::vector<std::string>{"Default", "Last settings"}));
    // Position 1 is "Last settings", the entry in force when the dialog opens.
    EXPECT_EQ(window.selection(), 1);
    EXPECT_TRUE(window.enabled(IDC_PRESET_COMBO));
    // With nothing in the registry both pictures are shown, the speed index is 3 and the target is
    // 15.
    EXPECT_EQ(job->showOriginal, 1);
    EXPECT_EQ(job->showJpeg, 1);
    EXPECT_EQ(job->speedIndex, 3);
    EXPECT_EQ(window.text(IDC_TARGET_EDIT), "15");
  }
}

// "Last settings" is applied to the job alone: its view hears nothing, no run
// is posted, and the view is back in place afterwards.
TEST_F(PresetsTest, StoredFileAndRegistryOpenTheDialogAsLastClosed) {
  ASSERT_TRUE(writeBytes(presetFilePath(), presetFileImage({presetP, presetQ, presetR})));
  DialogMemory memory;
  // showJpeg keeps its default here and is expected to come back as 1, so the two flags cannot be
  // mixed up unnoticed.
  memory.showOriginal = 0;
  memory.speedIndex = 7;
  memory.targetKilobytes = 250;
  memory.zoomPercent = 200;
  saveRegistrySettings(memory);

  RecordingView view;
  auto job = openJob(&view);
  EXPECT_EQ(presetNames(*job), (std::vector<std::string>{"Default", "Last settings", "Q", "R"}));
  EXPECT_EQ(window.comboEntries(),
            (std::vector<std::string>{"Default", "Last settings", "Q", "R"}));
  EXPECT_EQ(window.itemData(), (std::vector<LRESULT>{0, 0, 0, 0}));
  EXPECT_EQ(settingsOf(job->presets->at(0)->settings), factory);
  EXPECT_EQ(settingsOf(job->settings()), presetP.settings);
  EXPECT_EQ(job->view, &view);
  EXPECT_EQ(view.controlsShown(), 0u);
  EXPECT_EQ(view.startRuns, 0);
  EXPECT_EQ(job->showOriginal, 0);
  EXPECT_EQ(job->showJpeg, 1);
  EXPECT_EQ(job->speedIndex, 7);
  EXPECT_EQ(job->zoomPercent, 200);
  EXPECT_EQ(window.text(IDC_TARGET_EDIT), "250");
}

TEST_F(PresetsTest, LastSettingsAskingForARegionGiveBothWithoutAlphaChannel) {
  ASSERT_TRUE(writeBytes(presetFilePath(), presetFileImage({presetP})));
  auto job = makeJob(false);
  restoreDialogState(*job, window.get());
  Settings expected = presetP.settings;
  // Only the region changes when there is no mask to take it from; the other five values of the
  // preset are applied as stored.
  expected[5] = Both;
  EXPECT_EQ(settingsOf(job->settings()), expected);
}

// Closing stores the settings then in force first under an empty name, then the
// user's presets; "Default" is never stored.
TEST_F(PresetsTest, ClosingStoresTheCurrentSettingsAndTheUserPresets) {
  ASSERT_TRUE(writeBytes(presetFilePath(), presetFileImage({presetP, presetQ, presetR})));
  {
    // The job ends with this block, so what the second one shows can come only from the file and
    // the registry.
    auto job = openJob();
    job->setQuality(80);
    job->setSmoothing(0);
    job->showJpeg = 0;
    job->speedIndex = 9;
    window.setText(IDC_TARGET_EDIT, "42");
    persistDialogState(*job, window.get());
    // The first record is P's settings with quality 20 made 80 and smoothing 30 made 0.
    EXPECT_EQ(fileBytes(presetFilePath()),
              presetFileImage({{"", {80, 0, 1, 0, 1, 1}}, presetQ, presetR}));
  }
  // A new window has an empty edit, so the 42 found below must have been restored.
  PresetsWindow next;
  auto job = openJob(next);
  EXPECT_EQ(settingsOf(job->settings()), (Settings{80, 0, 1, 0, 1, 1}));
  EXPECT_EQ(next.comboEntries(), (std::vector<std::string>{"Default", "Last settings", "Q", "R"}));
  EXPECT_EQ(job->showJpeg, 0);
  EXPECT_EQ(job->speedIndex, 9);
  EXPECT_EQ(next.text(IDC_TARGET_EDIT), "42");
}

// Windows refuses to replace a read-only file, and so does the module, also
// under Wine run as root: the presets of the run are simply not saved.
TEST_F(PresetsTest, ReadOnlyFileIsLeftAsItIs) {
  const std::string path = presetFilePath();
  const std::vector<uint8_t> stored = presetFileImage({presetP, presetQ});
  ASSERT_TRUE(writeBytes(path, stored));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  auto job = openJob();
  job->setQuality(80);
  persistDialogState(*job, window.get());
  // Read before the next line clears the flag. The flag is cleared ahead of the checks because
  // Windows does not delete a read-only file, and a failed check should not leave one behind.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(fileBytes(path), stored);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u) << "still read-only";
  EXPECT_FALSE(fileExists(path + ".new"));
}

// Persistence never reports: a folder where the file should be costs the stored
// presets on opening and this run's presets on closing, and nothing else.
TEST_F(PresetsTest, FileFailuresAreDroppedSilently) {
  const std::string path = presetFilePath();
  // A directory under the file's name makes both reading and replacing the file fail.
  ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
  auto job = openJob();
  EXPECT_EQ(presetNames(*job), (std::vector<std::string>{"Default", "Last settings"}));
  job->speedIndex = 5;
  persistDialogState(*job, window.get());
  // The registry half of the state is saved even though the preset file could not be.
  EXPECT_EQ(loadRegistrySettings().speedIndex, 5);
  // Succeeds only on an empty directory, so it also shows that nothing was written inside.
  EXPECT_TRUE(RemoveDirectoryA(path.c_str()));
  EXPECT_FALSE(fileExists(path + ".new"));
}

TEST_F(PresetsTest, TargetEditIsSavedByAtoiRules) {
  // Leading blanks are skipped and reading stops at the first character that is no digit, so "77x"
  // gives 77. Text without a number reads as 0, and 0, negative values and 10000 all fall back to
  // 15, while 9999 is still taken.
  struct Case {
    const char* text;
    int32_t stored;
  } cases[] = {{"", 15},       {"0", 15},     {"  42", 42}, {"-7", 15},
               {"9999", 9999}, {"10000", 15}, {"77x", 77}};
  auto job = openJob();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The numbers-only edit refuses some of these when typed, not when set.
    window.setText(IDC_TARGET_EDIT, c.text);
    persistDialogState(*job, window.get());
    EXPECT_EQ(loadRegistrySettings().targetKilobytes, c.stored);
  }
}

TEST_F(PresetsTest, SelectingAppliesThePresetAndDeleteFollowsThePosition) {
  ASSERT_TRUE(writeBytes(presetFilePath(), presetFileImage({presetP, presetQ, presetR})));
  RecordingView view;
  auto job = openJob(&view);
  // The cases share one job and their order matters: -1 comes after position 1 and must leave P's
  // settings in force while the delete button stays disabled.
  struct Case {
    int index;
    Settings expected;
    bool deletable;
  } cases[] = {
      {3, presetR.settings, true},  {0, factory, false},           {2, presetQ.settings, true},
      {1, presetP.settings, false}, {-1, presetP.settings, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    window.select(c.index);
    presetSelected(*job, window.get());
    EXPECT_EQ(settingsOf(job->settings()), c.expected);
    EXPECT_EQ(window.enabled(IDC_DELETE_PRESET), c.deletable);
  }
  // Applied through the setters, which showed it on the dialog.
  ASSERT_FALSE(view.qualities.empty());
  // P was the last preset applied, since the case of -1 applies nothing.
  EXPECT_EQ(view.qualities.back(), 20u);
  ASSERT_FALSE(view.regions.empty());
  EXPECT_EQ(view.regions.back(), Fore);
}

TEST_F(PresetsTest, DeletingSelectsLastSettingsWithoutApplyingIt) {
  ASSERT_TRUE(writeBytes(presetFilePath(), presetFileImage({presetP, presetQ, presetR})));
  RecordingView view;
  auto job = openJob(&view);
  // Position 2 is Q, because P became "Last settings".
  window.select(2);
  presetSelected(*job, window.get());
  ASSERT_TRUE(window.enabled(IDC_DELETE_PRESET));
  // Taken after Q was applied, so any control shown by the deletion itself would raise the count.
  const size_t shown = view.controlsShown();

  deletePreset(*job, window.get());
  EXPECT_EQ(view.controlsShown(), shown);
  EXPECT_EQ(presetNames(*job), (std::vector<std::string>{"Default", "Last settings", "R"}));
  EXPECT_EQ(window.comboEntries(), (std::vector<std::string>{"Default", "Last settings", "R"}));
  EXPECT_EQ(window.selection(), 1);
  EXPECT_FALSE(window.enabled(IDC_DELETE_PRESET));
  // The box now names "Last settings", yet the job keeps the values of the deleted Q.
  EXPECT_EQ(settingsOf(job->settings()), presetQ.settings);

  // The built-in entries stay, whatever reaches the command.
  for (int index : {1, 0, -1, 7}) {
    SCOPED_TRACE(index);
    window.select(index);
    deletePreset(*job, window.get());
    EXPECT_EQ(job->presets->count(), 3u);
  }
  persistDialogState(*job, window.get());
  // Q's values survive as the unnamed first record because they were in force at closing, while
  // its own record is gone.
  EXPECT_EQ(fileBytes(presetFilePath()), presetFileImage({{"", presetQ.settings}, presetR}));
}

// Names need not be unique or filled: an empty one and a second "Default" are both added. Only
// cancelling adds nothing.
TEST_F(PresetsTest, AddingAsksForANameAndStoresACopyOfTheSettings) {
  struct Case {
    const char* what;
    const char* typed;
    int button;
    bool added;
  } cases[] = {
      {"a name", "Portraits", IDOK, true},
      {"an empty name", "", IDOK, true},
      {"a name equal to a built-in one", "Default", IDOK, true},
      {"cancelled", "Never", IDCANCEL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clearPersistedState();
    PresetsWindow fresh;
    auto job = openJob(fresh);
    // Moves the job away from the factory settings, so that a new preset holding those instead of
    // the current ones would be noticed.
    job->setQuality(33);
    job->setBetterImage(1);
    const Settings current = settingsOf(job->settings());

    std::string prompt;
    LRESULT limit = 0;
    // Set up before addPreset, which does not return until the prompt is answered; the function
    // given here reads the prompt, types the name and presses the button meanwhile.
    ModalDriver driver("New Preset", [&](HWND dialog) {
      prompt = std::string(256, '\0');
      GetDlgItemTextA(dialog, IDC_PROMPT_TEXT, &prompt[0], 256);
      // Cuts the 256-byte buffer at the terminator, so that the comparison below sees the text
      // alone.
      prompt.resize(strlen(prompt.c_str()));
      limit = SendDlgItemMessageA(dialog, IDC_PROMPT_EDIT, EM_GETLIMITTEXT, 0, 0);
      typeInto(GetDlgItem(dialog, IDC_PROMPT_EDIT), c.typed);
      clickButton(dialog, c.button);
    });
    addPreset(*job, fresh.get());
    driver.finish();
    ASSERT_TRUE(driver.acted());
    EXPECT_EQ(prompt, "Enter name for new preset");
    EXPECT_EQ(limit, 253);

    std::vector<std::string> names = {"Default", "Last settings"};
    if (c.added) names.push_back(c.typed);
    EXPECT_EQ(presetNames(*job), names);
    EXPECT_EQ(fresh.comboEntries(), names);
    // A new preset goes to the end, position 2, and is selected and deletable at once. After a
    // cancel the selection stays on "Last settings".
    EXPECT_EQ(fresh.selection(), c.added ? 2 : 1);
    EXPECT_EQ(fresh.enabled(IDC_DELETE_PRESET), c.added);
    if (c.added) {
      EXPECT_EQ(settingsOf(job->presets->at(2)->settings), current);
      EXPECT_EQ(fresh.itemData(), (std::vector<LRESULT>{0, 0, 0}));
    }
    EXPECT_EQ(settingsOf(job->settings()), current);
  }
}

TEST_F(PresetsTest, NamesAreCutToWhatThePromptTakes) {
  auto job = openJob();
  const std::string longName(300, 'x');
  ModalDriver driver("New Preset", [&](HWND dialog) {
    // An edit's text limit holds for typing, not for text set by a program, so all 300 characters
    // reach the edit and the cut to 253 has to happen when the name is taken.
    SetDlgItemTextA(dialog, IDC_PROMPT_EDIT, longName.c_str());
    clickButton(dialog, IDOK);
  });
  addPreset(*job, window.get());
  driver.finish();
  ASSERT_EQ(job->presets->count(), 3u);
  EXPECT_EQ(std::string(job->presets->at(2)->name), std::string(253, 'x'));
}

}  // namespace
