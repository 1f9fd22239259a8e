// The selector handlers that ENTRYPOINT dispatches to. Each throws an
// ErrorCode on failure, after releasing what it owns.
#pragma once

#include "shell/PluginGlobals.h"

// Opening a JPEG file.
void ReadStart(PluginGlobals* globals);
void ReadContinue(PluginGlobals* globals);
void ReadFinish(PluginGlobals* globals);
// Whether a file can be read: every file is offered to ReadStart, where the
// codec decides.
bool FilterFile(PluginGlobals* globals);

// Saving: the options dialog, the size estimate and the write.
void OptionsStart(PluginGlobals* globals);
void EstimateStart(PluginGlobals* globals);
void WriteStart(PluginGlobals* globals);
