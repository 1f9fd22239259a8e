// The module's only export and its process-attach hook. ENTRYPOINT keeps the
// per-instance state in the host's data word, dispatches the selector, and
// turns a thrown ErrorCode into the host's result word and the alert.
#include <string.h>

#include "about/AboutBox.h"
#include "api/HostApi.h"
#include "engine/threads/HelperPool.h"
#include "shell/ErrorAlert.h"
#include "shell/Handlers.h"
#include "shell/OwnerWindow.h"
#include "shell/PluginGlobals.h"

HINSTANCE moduleInstance = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) moduleInstance = instance;
  return TRUE;
}

namespace {

// A locked, zero-filled block of the global heap. The state blocks live as long
// as the process, so once both exist nothing unlocks or frees them.
void* allocateForever(SIZE_T size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!block) return nullptr;
  void* bytes = GlobalLock(block);
  if (!bytes) GlobalFree(block);
  return bytes;
}

void releaseBlock(void* bytes) {
  HGLOBAL block = GlobalHandle(bytes);
  GlobalUnlock(block);
  GlobalFree(block);
}

// First call of this instance: the state blocks, their address in the data word.
bool createGlobals(intptr_t* data) {
  PluginGlobals initial = {};
  auto* header = static_cast<GlobalsHeader*>(allocateForever(sizeof(GlobalsHeader)));
  if (!header) return false;
  auto* globals = static_cast<PluginGlobals*>(allocateForever(sizeof(PluginGlobals)));
  if (!globals) {
    // The next call starts again from nothing.
    releaseBlock(header);
    return false;
  }
  memcpy(header->tag, "OTOF", 4);
  header->globals = globals;
  *globals = initial;
  *data = reinterpret_cast<intptr_t>(header);
  return true;
}

bool HostIsSufficient(const FormatRecord* record) {
  return record->advanceState && record->bufferProcs && record->hostNewHdl;
}

bool needsHostTest(int16_t selector) {
  return selector == formatSelectorReadPrepare || selector == formatSelectorOptionsPrepare ||
         selector == formatSelectorEstimatePrepare;
}

// Runs the handler of one selector. Answers false when the selector is not the
// module's.
bool dispatch(int16_t selector, PluginGlobals* globals, OSErr* result) {
  FormatRecord* record = globals->record();
  switch (selector) {
    case formatSelectorAbout:
      showAboutBox(ownerWindow(selector, globals->formatRecord), moduleInstance);
      return true;
    case formatSelectorReadPrepare:
    case formatSelectorOptionsPrepare:
    case formatSelectorEstimatePrepare:
    case formatSelectorWritePrepare:
      // All working memory comes from the ordinary heap, none from the host's.
      record->maxData = 0;
      return true;
    case formatSelectorReadStart: ReadStart(globals); return true;
    case formatSelectorReadContinue: ReadContinue(globals); return true;
    case formatSelectorReadFinish: ReadFinish(globals); return true;
    case formatSelectorOptionsStart: OptionsStart(globals); return true;
    case formatSelectorEstimateStart: EstimateStart(globals); return true;
    case formatSelectorWriteStart: WriteStart(globals); return true;
    case formatSelectorOptionsContinue:
    case formatSelectorOptionsFinish:
    case formatSelectorEstimateContinue:
    case formatSelectorEstimateFinish: record->data = nullptr; return true;
    case formatSelectorWriteContinue:
    case formatSelectorWriteFinish: return true;
    case formatSelectorFilterFile:
      if (!FilterFile(globals)) *result = formatCannotRead;
      return true;
    default: return false;
  }
}

}  // namespace

extern "C" void __cdecl ENTRYPOINT(int16_t selector, void* parameterBlock, intptr_t* data,
                                   OSErr* result) {
  if (*data == 0 && !createGlobals(data)) {
    *result = memFullErr;
    return;
  }
  // Helpers of this call reuse parked threads; the call ends them all before
  // it returns, so none is left in the module when the host unloads it.
  const HelperPoolScope helperPool;
  PluginGlobals* instanceGlobals = reinterpret_cast<GlobalsHeader*>(*data)->globals;
  PluginGlobals globals = *instanceGlobals;
  globals.formatRecord = parameterBlock;
  globals.errorCode = 0;

  if (needsHostTest(selector) && !HostIsSufficient(globals.record())) {
    *result = errPlugInHostInsufficient;
    return;
  }

  try {
    if (!dispatch(selector, &globals, result)) *result = formatBadParameters;
  } catch (ErrorCode code) {
    if (globals.errorCode == 0) globals.errorCode = code;
  }

  if (*result == noErr && globals.errorCode != 0) {
    if (globals.errorCode != errUserCanceled) {
      ShowErrorAlert(&globals, ownerWindow(selector, parameterBlock));
    }
    // Tells the host that the failure has been reported; it shows nothing more.
    *result = 1;
  }
  *instanceGlobals = globals;
}
