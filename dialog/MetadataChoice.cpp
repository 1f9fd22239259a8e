/*
 * Works out how many bytes of metadata the document carries and the file will keep, and shows this
 * in two check boxes and a note. The sizes come from metadataMarkerBytes, asked under different
 * choices; a size of zero means there is nothing of that kind to keep. showMetadataChoice goes
 * from the job to the boxes, metadataChoiceClicked from the boxes to the job, and both finish by
 * renewing the note.
 */
#include "dialog/MetadataChoice.h"

#include <stdio.h>
#include <string.h>

#include "dialog/ControlIds.h"
#include "engine/job/CompressionJob.h"

namespace {

// What the document carries, by the two parts the user can drop.
struct CarriedBytes {
  size_t descriptive = 0;
  size_t profile = 0;
};

CarriedBytes carriedBytes(const CompressionJob& job) {
  CarriedBytes carried;
  // The choice is altered in a copy, so the job's own stays untouched. Each part is measured with
  // the other switched off, which makes the result independent of what the user has ticked.
  MetadataToWrite all = job.metadata;
  all.choice = MetadataChoice();
  all.choice.keepProfile = false;
  carried.descriptive = metadataMarkerBytes(all);
  all.choice.keepDescriptive = false;
  all.choice.keepProfile = true;
  carried.profile = metadataMarkerBytes(all);
  return carried;
}

UINT tick(bool on) { return on ? BST_CHECKED : BST_UNCHECKED; }

bool ticked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The size as the readout beside "JPEG" shows it.
void formatBytes(char* text, size_t capacity, size_t bytes) {
  // The division rounds down: 1024 reads "1024 bytes", 1025 reads "1 K" and 2047 still "1 K".
  if (bytes <= 1024) {
    snprintf(text, capacity, "%u bytes", unsigned(bytes));
  } else {
    snprintf(text, capacity, "%u K", unsigned(bytes / 1024));
  }
}

void setTextIfChanged(HWND dialog, int id, const char* text) {
  char shown[128] = {};
  GetDlgItemTextA(dialog, id, shown, sizeof shown);
  if (strcmp(shown, text) != 0) SetDlgItemTextA(dialog, id, text);
}

}  // namespace

void showMetadataChoice(CompressionJob& job, HWND dialog) {
  const CarriedBytes carried = carriedBytes(job);
  CheckDlgButton(dialog, IDC_KEEP_METADATA,
                 tick(carried.descriptive != 0 && job.metadata.choice.keepDescriptive));
  CheckDlgButton(dialog, IDC_KEEP_PROFILE,
                 tick(carried.profile != 0 && job.metadata.choice.keepProfile));
  EnableWindow(GetDlgItem(dialog, IDC_KEEP_METADATA), carried.descriptive != 0);
  EnableWindow(GetDlgItem(dialog, IDC_KEEP_PROFILE), carried.profile != 0);
  showMetadataNote(job, dialog);
}

void metadataChoiceClicked(CompressionJob& job, HWND dialog) {
  const CarriedBytes carried = carriedBytes(job);
  // A box that is disabled because the document has nothing of its kind
  // keeps the user's standing choice.
  if (carried.descriptive != 0)
    job.metadata.choice.keepDescriptive = ticked(dialog, IDC_KEEP_METADATA);
  if (carried.profile != 0) job.metadata.choice.keepProfile = ticked(dialog, IDC_KEEP_PROFILE);
  showMetadataNote(job, dialog);
  job.requestRun();
}

void showMetadataNote(const CompressionJob& job, HWND dialog) {
  char text[128];
  const size_t kept = metadataMarkerBytes(job.metadata);
  if (kept == 0) {
    snprintf(text, sizeof text, "Metadata: none");
  } else {
    char size[24];
    formatBytes(size, sizeof size, kept);
    snprintf(text, sizeof text, "Metadata: %s", size);
  }
  const size_t used = strlen(text);
  // At most one warning follows the size, and a dropped profile goes before the quality. The
  // profile is looked up in carriedBytes because the kept size no longer counts it once it is
  // dropped. With an original at quality 80, a setting of 81 brings the second warning and 80 does
  // not.
  if (carriedBytes(job).profile != 0 && !job.metadata.choice.keepProfile) {
    snprintf(text + used, sizeof text - used, "\nNo profile: colours change");
  } else if (job.original.known && job.settings().quality > job.original.settings.quality) {
    snprintf(text + used, sizeof text - used,
             "\nAbove the original's q%u: a larger file, no more detail",
             unsigned(job.original.settings.quality));
  }
  setTextIfChanged(dialog, IDC_METADATA_NOTE, text);
}
