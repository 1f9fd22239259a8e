// The host's selector sequences, each on a session of its own:
//   open      ReadPrepare, ReadStart, ReadContinue (until theRect is empty), ReadFinish
//   save      OptionsPrepare, OptionsStart, then the write sequence
//   batch     WritePrepare, WriteStart, WriteContinue, WriteFinish, with the
//             record as an accepted options dialog would have left it
//             (host/StoredOptionsForgery.h)
//   estimate  EstimatePrepare, EstimateStart, EstimateContinue, EstimateFinish
//   about     About
// A sequence stops at the first non-zero result word; once ReadStart has
// succeeded, ReadFinish is still sent so that the module frees what it holds.
// Once a signal has arrived (host/Interruption.h) no further step is begun.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "api/HostApi.h"
#include "host/Document.h"
#include "host/PendingFile.h"
#include "host/PluginModule.h"
#include "host/StoredOptionsForgery.h"

struct StepResult {
  int16_t selector;
  OSErr result;
};

// Told about each step as soon as the module has answered it.
typedef void (*StepObserver)(const StepResult& step);

struct SequenceReport {
  std::vector<StepResult> steps;
  // A failure of the host itself (file, memory, what the module delivered).
  std::string hostError;
  // What the host noticed and went on despite (a record it ignored).
  std::string warning;
  StepObserver observer = nullptr;

  // The first non-zero result word, or noErr.
  OSErr failedResult() const;
  bool succeeded() const { return hostError.empty() && failedResult() == noErr; }
};

// The host's own check before it offers a document to the module's Save As
// (or asks it for sizes): the module saves the document's mode and size.
bool moduleCanSave(const PluginModule& module, const Document& document, std::string* error);

// The selector's name as the host API spells it without its prefix ("ReadStart").
const char* selectorName(int16_t selector);

// Opens the file through the module into `document` (which also gets the
// module's record and the path). The record stored beside the file, if any,
// is handed to ReadStart as the document's revertInfo.
SequenceReport openDocument(PluginModule& module, HWND owner, const std::string& path,
                            Document* document, StepObserver observer = nullptr);

// Saves the document to `path` through the module: the options selectors then
// the write selectors, or with `accepted` only the write selectors. The module
// writes into "<path>.part" and the host writes the document's record into
// "<path>.revert.part"; only when both are whole on the disk do they replace
// `path` and its record (host/SavePlacement.h), so a failed save leaves no
// file that looks whole and keeps the old file and record as they were. A
// folder or a read-only file at either place is refused before anything runs.
// On success the document is the file at `path` from then on.
// The module's save of the document into `jpeg`, left whole on the disk but
// not in place: the options selectors then the write selectors, or with
// `accepted` only the write selectors. The module is told the name of the
// pending file's target. The document keeps what the module left in its
// record, on every path.
SequenceReport writeDocument(PluginModule& module, HWND owner, Document* document,
                             PendingFile& jpeg, const AcceptedSettings* accepted,
                             StepObserver observer = nullptr);

// Puts a JPEG that writeDocument wrote in place of its target, with the
// document's record beside it (host/SavePlacement.h), or with `keepRecord`
// false without one; on success the document is that file from then on.
bool placeDocument(PendingFile& jpeg, Document* document, std::string* error,
                   bool keepRecord = true);

SequenceReport saveDocument(PluginModule& module, HWND owner, Document* document,
                            const std::string& path, const AcceptedSettings* accepted,
                            StepObserver observer = nullptr, bool keepRecord = true);

// The module's answer to the size question for the document.
SequenceReport estimateDocument(PluginModule& module, HWND owner, const Document& document,
                                int32_t* minDataBytes, int32_t* maxDataBytes,
                                StepObserver observer = nullptr);

SequenceReport showAbout(PluginModule& module, HWND owner, StepObserver observer = nullptr);
