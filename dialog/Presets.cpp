#include "dialog/Presets.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <string>

#include "dialog/ControlIds.h"
#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"
#include "persist/PresetFile.h"
#include "persist/RegistrySettings.h"
#include "support/ErrorCodes.h"

namespace {

constexpr char defaultName[] = "Default";
constexpr char lastSettingsName[] = "Last settings";
// The settings of the file the document was read from: offered after the
// presets for such documents only, never one of job.presets, so never stored.
constexpr char originalName[] = "Original";
constexpr LRESULT originalItemData = 0xFFFF;
// The settings the document was last saved with, offered (and started from)
// for a document that has them; like "Original", never stored.
constexpr char documentName[] = "Document settings";
constexpr LRESULT documentItemData = 0xFFFE;
constexpr unsigned defaultPosition = 0;
constexpr unsigned lastSettingsPosition = 1;
constexpr LRESULT firstUserPreset = 2;
// With the terminator, a typed name holds at most 253 characters.
constexpr int presetNameCapacity = 254;
// The target edit's text is read with at most 9 characters.
constexpr int targetTextSize = 10;

std::unique_ptr<PresetRecord> newRecord() {
  std::unique_ptr<PresetRecord> record(new (std::nothrow) PresetRecord);
  if (!record) throw errNoMemory;
  return record;
}

void setName(PresetRecord& record, const char* name) {
  memset(record.name, 0, sizeof record.name);
  snprintf(record.name, sizeof record.name, "%s", name);
}

// A new record holds the factory settings.
std::unique_ptr<PresetRecord> factoryRecord(const char* name) {
  std::unique_ptr<PresetRecord> record = newRecord();
  setName(*record, name);
  return record;
}

// The job's preset settings under an empty name.
void copyCurrentSettings(const CompressionJob& job, PresetRecord& record) {
  memset(record.name, 0, sizeof record.name);
  record.settings = presetSettingsOf(job.settings());
}

// The file's presets, or an empty list when the file cannot be read for any
// reason: a lost file costs the stored presets, never the dialog.
std::unique_ptr<PresetList> storedPresets() {
  try {
    return readPresetFile(presetFilePath());
  } catch (ErrorCode) {
  }
  std::unique_ptr<PresetList> list(new (std::nothrow) PresetList);
  if (!list) throw errNoMemory;
  return list;
}

void restoreRegistryState(CompressionJob& job, HWND dialog) {
  const DialogMemory memory = loadRegistrySettings();
  job.showOriginal = memory.showOriginal;
  job.showJpeg = memory.showJpeg;
  job.speedIndex = memory.speedIndex;
  job.metadata.choice.keepDescriptive = memory.keepDescriptiveMetadata != 0;
  job.metadata.choice.keepProfile = memory.keepColourProfile != 0;
  job.zoomPercent = memory.zoomPercent;
  job.dialogWidth = memory.dialogWidth;
  job.dialogHeight = memory.dialogHeight;
  // The settings no preset carries; the controls are set from them later.
  const SettingRow* rows = settingRows();
  JobView* view = job.view;
  job.view = nullptr;
  for (size_t i = 0; i < settingCount; i++) {
    if (rows[i].registryValue) job.set(rows[i], memory.remembered.*rows[i].field);
  }
  job.backgroundChoice = memory.background;
  // Without the memory for the document's own colours the dialog opens
  // unflattened, and says so beside the choice.
  try {
    job.setBackground(memory.background, true);
  } catch (ErrorCode) {
  }
  job.view = view;
  char text[16];
  snprintf(text, sizeof text, "%d", static_cast<int>(memory.targetKilobytes));
  SetDlgItemTextA(dialog, IDC_TARGET_EDIT, text);
  CheckDlgButton(dialog, IDC_FIND_AT_MOST, memory.findAtMost ? BST_CHECKED : BST_UNCHECKED);
}

// Only the job's settings change: the controls are set from them afterwards,
// and a run requested now would reach a dialog that is not built yet.
void applyDetached(CompressionJob& job, const PresetRecord& record) {
  JobView* view = job.view;
  job.view = nullptr;
  job.applyPreset(record);
  job.view = view;
}

DialogMemory memoryOf(const CompressionJob& job, HWND dialog) {
  DialogMemory memory;
  memory.showOriginal = job.showOriginal;
  memory.showJpeg = job.showJpeg;
  memory.speedIndex = job.speedIndex;
  memory.keepDescriptiveMetadata = job.metadata.choice.keepDescriptive ? 1 : 0;
  memory.keepColourProfile = job.metadata.choice.keepProfile ? 1 : 0;
  memory.zoomPercent = job.zoomPercent;
  RECT window = {};
  if (GetWindowRect(dialog, &window)) {
    memory.dialogWidth = window.right - window.left;
    memory.dialogHeight = window.bottom - window.top;
  }
  memory.remembered = job.settings();
  memory.background = job.backgroundChoice;
  char text[targetTextSize] = {};
  GetDlgItemTextA(dialog, IDC_TARGET_EDIT, text, sizeof text);
  // atoi's reading; nine characters cannot overflow 32 bits.
  memory.targetKilobytes = static_cast<int32_t>(strtol(text, nullptr, 10));
  memory.findAtMost = IsDlgButtonChecked(dialog, IDC_FIND_AT_MOST) == BST_CHECKED;
  return memory;
}

HWND presetCombo(HWND dialog) { return GetDlgItem(dialog, IDC_PRESET_COMBO); }

void enableDeleteButton(HWND dialog, bool enabled) {
  EnableWindow(GetDlgItem(dialog, IDC_DELETE_PRESET), enabled ? TRUE : FALSE);
}

// Inserts at `position`; false when the combo box refuses the entry. The
// entries carry no item data (their position in the box is their position in
// the list): a box sends WM_DELETEITEM for every entry with data as it is
// destroyed, through the tooltips' subclass of the dialog, which under Wine
// costs a call to the wine server each, 20 s for 65,535 presets.
bool insertPresetName(HWND combo, unsigned position, const char* name) {
  return SendMessageA(combo, CB_INSERTSTRING, position, reinterpret_cast<LPARAM>(name)) >= 0;
}

PresetRecord originalRecord(const CompressionJob& job) {
  PresetRecord record;
  setName(record, originalName);
  record.settings = presetSettingsOf(job.original.settings);
  return record;
}

PresetRecord documentRecord(const CompressionJob& job) {
  PresetRecord record;
  setName(record, documentName);
  record.settings = presetSettingsOf(job.saved.settings);
  return record;
}

// A document's own settings ("Original", "Document settings") are whole:
// beside the six a preset carries they set the others too, as the file or
// the save they come from had them.
void applyWholeSettings(CompressionJob& job, const PresetRecord& record,
                        const CompressionSettings& whole) {
  job.applyPreset(record);
  const SettingRow* rows = settingRows();
  for (size_t i = 0; i < settingCount; i++) {
    if (rows[i].presetByte < 0) job.set(rows[i], whole.*rows[i].field);
  }
}

void applyDocumentChoice(CompressionJob& job, bool original) {
  if (original)
    applyWholeSettings(job, originalRecord(job), job.original.settings);
  else
    applyWholeSettings(job, documentRecord(job), job.saved.settings);
}

// The entry's mark: one of the two above, or a preset's (no data).
LRESULT markOf(HWND combo, LRESULT index) {
  return index >= 0 ? SendMessageA(combo, CB_GETITEMDATA, WPARAM(index), 0) : 0;
}

// An entry after the presets, chosen when the dialog starts from it.
void addDocumentChoice(HWND combo, const char* name, LRESULT mark, bool startsHere) {
  const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (at < 0) return;
  SendMessageA(combo, CB_SETITEMDATA, WPARAM(at), mark);
  if (startsHere) SendMessageA(combo, CB_SETCURSEL, WPARAM(at), 0);
}

void appendPreset(CompressionJob& job, HWND dialog, std::unique_ptr<PresetRecord>&& record) {
  PresetList& list = *job.presets;
  list.append(std::move(record));
  const unsigned position = list.count() - 1;
  HWND combo = presetCombo(dialog);
  // The combo box mirrors the list: an entry it cannot take leaves neither.
  if (!insertPresetName(combo, position, list.at(position)->name)) {
    list.removeAt(position);
    return;
  }
  SendMessageA(combo, CB_SETCURSEL, position, 0);
  enableDeleteButton(dialog, true);
}

}  // namespace

void restoreDialogState(CompressionJob& job, HWND dialog) {
  restoreRegistryState(job, dialog);
  job.presets.reset();
  std::unique_ptr<PresetList> list = storedPresets();
  list->insertAt(defaultPosition, factoryRecord(defaultName));
  if (list->count() == 1) list->insertAt(lastSettingsPosition, factoryRecord(lastSettingsName));
  // The file's first record holds the last settings, whatever its name.
  setName(*list->at(lastSettingsPosition), lastSettingsName);
  job.presets = std::move(list);
  // A document that was saved before starts from the settings it was saved
  // with; one read from a JPEG whose settings nobody has accepted yet from
  // that file's own; any other from the last settings.
  if (job.saved.known || (job.original.known && job.original.startFromOriginal)) {
    JobView* view = job.view;
    job.view = nullptr;
    applyDocumentChoice(job, !job.saved.known);
    job.view = view;
  } else {
    applyDetached(job, *job.presets->at(lastSettingsPosition));
  }
}

void fillPresetCombo(CompressionJob& job, HWND dialog) {
  HWND combo = presetCombo(dialog);
  EnableWindow(combo, TRUE);
  if (!job.presets) return;
  unsigned position = 0;
  job.presets->forEach(
      [&](const PresetRecord& record) { insertPresetName(combo, position++, record.name); });
  SendMessageA(combo, CB_SETCURSEL, lastSettingsPosition, 0);
  if (job.original.known)
    addDocumentChoice(combo, originalName, originalItemData,
                      !job.saved.known && job.original.startFromOriginal);
  if (job.saved.known) addDocumentChoice(combo, documentName, documentItemData, true);
}

void presetSelected(CompressionJob& job, HWND dialog) {
  const LRESULT index = SendMessageA(presetCombo(dialog), CB_GETCURSEL, 0, 0);
  const LRESULT mark = markOf(presetCombo(dialog), index);
  if (mark == originalItemData || mark == documentItemData) {
    applyDocumentChoice(job, mark == originalItemData);
    enableDeleteButton(dialog, false);
    return;
  }
  // No selection (-1) is past the end as an unsigned position.
  job.selectPreset(static_cast<unsigned>(index));
  enableDeleteButton(dialog, index >= firstUserPreset);
}

void addPreset(CompressionJob& job, HWND dialog) {
  if (!job.presets) return;
  try {
    std::unique_ptr<PresetRecord> record = newRecord();
    copyCurrentSettings(job, *record);
    if (!promptForText(dialog, job.instance, record->name, presetNameCapacity,
                       "Enter name for new preset", "New Preset")) {
      return;
    }
    appendPreset(job, dialog, std::move(record));
  } catch (ErrorCode) {
  }
}

void deletePreset(CompressionJob& job, HWND dialog) {
  HWND combo = presetCombo(dialog);
  const LRESULT index = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (!job.presets || static_cast<unsigned>(index) >= job.presets->count()) return;
  // The button is what protects the built-in entries; a command that reaches
  // here without it must not take them either, or closing would store a user
  // preset's place as the last settings.
  if (index < firstUserPreset) return;
  SendMessageA(combo, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
  SendMessageA(combo, CB_SETCURSEL, lastSettingsPosition, 0);
  enableDeleteButton(dialog, false);
  job.presets->removeAt(static_cast<unsigned>(index));
}

void persistDialogState(CompressionJob& job, HWND dialog) {
  saveRegistrySettings(memoryOf(job, dialog));
  if (!job.presets) return;
  try {
    const std::string path = presetFilePath();
    PresetList& list = *job.presets;
    // "Default" is never stored; the former "Last settings" takes the current
    // settings and leads the file.
    if (list.count() > 0) list.removeAt(defaultPosition);
    if (list.count() > 0) copyCurrentSettings(job, *list.at(0));
    writePresetFile(path, &list);
  } catch (ErrorCode) {
  }
}
