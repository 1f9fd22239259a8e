/*
 * Keeps the combo box and the job's two sampling settings in step, using the ColourSampling value
 * as the list position in both directions.
 */
#include "dialog/SamplingCombo.h"

#include "dialog/ControlIds.h"
#include "engine/job/CompressionJob.h"
#include "engine/settings/SettingsTable.h"

namespace {

// In the order of ColourSampling, which is each entry's position.
const char* const samplingTexts[] = {"4:2:0", "4:2:2", "4:4:4"};

HWND samplingCombo(HWND dialog) { return GetDlgItem(dialog, IDC_SAMPLING_COMBO); }

}  // namespace

void fillSamplingCombo(HWND dialog, const CompressionSettings& settings) {
  HWND combo = samplingCombo(dialog);
  EnableWindow(combo, TRUE);
  // The texts are appended without emptying the list, so a second call on the same dialog would
  // list each one twice.
  for (const char* text : samplingTexts)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  showSampling(dialog, settings);
}

void showSampling(HWND dialog, const CompressionSettings& settings) {
  SendMessageA(samplingCombo(dialog), CB_SETCURSEL, WPARAM(colourSampling(settings)), 0);
}

bool shownBySamplingCombo(const SettingRow& row) { return row.controlId == IDC_SAMPLING_COMBO; }

void samplingChosen(CompressionJob& job, HWND dialog) {
  const LRESULT position = SendMessageA(samplingCombo(dialog), CB_GETCURSEL, 0, 0);
  switch (position) {
    case LRESULT(ColourSampling::yuv444): job.setBetterImage(1); break;
    case LRESULT(ColourSampling::yuv422): job.setSampling422(1); break;
    // 4:2:0 is both settings off, so both are cleared; the other choices each switch one on.
    case LRESULT(ColourSampling::yuv420):
      job.setBetterImage(0);
      job.setSampling422(0);
      break;
    // With nothing selected the position is CB_ERR (-1), which leaves the settings alone.
    default: break;
  }
}
