// The settings a document carries of its own: those it was last saved with,
// accepted in the options dialog or given to a save without it, kept in the
// document's record (read back beside its file, or left by an earlier save
// of the same document). The options dialog starts from them, because a
// re-save should keep what the document was made with, not whatever another
// document's dialog last closed with.
#pragma once

#include "engine/settings/CompressionSettings.h"

struct DocumentSettings {
  bool known = false;
  CompressionSettings settings;
};
