// kestrel-host: a console host for Kestrel4.dll. It opens, saves (also at the
// quality for a target size), estimates and shows the About box through the module as an image
// editor would, and says in plain words what the module answered.
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "host/AlertWatcher.h"
#include "host/BatchCommand.h"
#include "host/BatchWorkers.h"
#include "host/CommandLine.h"
#include "host/ConsoleText.h"
#include "host/DialogFont.h"
#include "host/FindCommand.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"
#include "host/InputCheck.h"
#include "host/Interruption.h"
#include "host/JpegCheck.h"
#include "host/LosslessSave.h"
#include "host/MetadataReport.h"
#include "host/Netpbm.h"
#include "host/OptionsDialogWatcher.h"
#include "host/PluginModule.h"
#include "host/Progress.h"
#include "host/QualityFloor.h"
#include "host/RevertStore.h"
#include "host/SavePixels.h"
#include "host/SizingTables.h"
#include "host/TextEncoding.h"

namespace {

// The module is asked for these dialogs before a command relies on them, so that a module without
// one gets a plain message instead of a failed call.
constexpr int optionsDialogId = 101;
constexpr int aboutDialogId = 118;
// Tells alerts from other dialogs, both when they are counted and when they are printed.
constexpr char alertCaption[] = "ALERT";

// The watchers of one run: every alert is counted (and, unattended, closed);
// unattended, the options dialog is accepted once it has an estimate.
struct Watchers {
  // Set by watchersFor in both modes, so alertCount can use it without a test.
  std::unique_ptr<AlertWatcher> alerts;
  // Null unless the run is unattended; test it before use.
  std::unique_ptr<OptionsDialogWatcher> options;

  // Unattended, the watcher is given no caption to look for and may hold other dialogs too, so the
  // alerts are picked out by caption. The count covers the whole run: to judge one save, compare
  // it with the count taken before that save.
  size_t alertCount() const {
    size_t count = 0;
    for (const SeenDialog& seen : alerts->seen()) count += seen.caption == alertCaption;
    return count;
  }
};

void printHostError(const std::string& message) {
  printError("%s: %s\n", programName().c_str(), message.c_str());
}

std::string moduleBesideProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A path that does not fit is cut and reported with the full buffer size. A cut path could name
  // another folder, so the bare file name is used instead and Windows searches for it.
  if (length == 0 || length >= MAX_PATH) return "Kestrel4.dll";
  std::string directory = utf8Of(std::wstring(path, length));
  const size_t slash = directory.find_last_of("\\/");
  // The slash is kept with the folder: "C:\tools\host.exe" gives "C:\tools\Kestrel4.dll".
  return (slash == std::string::npos ? std::string() : directory.substr(0, slash + 1)) +
         "Kestrel4.dll";
}

// Puts the number first, so that the words can be matched with the module's result; codes not
// listed here still show their number.
std::string resultWords(OSErr result) {
  switch (result) {
    case noErr: return "0, done";
    case 1: return "1, failed (the module has told the user, or the user cancelled)";
    case memFullErr: return "-108, out of memory (memFullErr)";
    case userCanceledErr: return "-128, cancelled (userCanceledErr)";
    case formatBadParameters: return "-30500, bad parameters (formatBadParameters)";
    case formatCannotRead: return "-30501, cannot read the file (formatCannotRead)";
    case errPlugInHostInsufficient:
      return "-30900, this host lacks what the module needs (errPlugInHostInsufficient)";
    default: return std::to_string(result) + ", an error";
  }
}

const char* yesNo(int value) { return value ? "yes" : "no"; }

// The region the module smooths in: without an alpha channel it has no
// foreground or background to confine the smoothing to, and smooths it all.
std::string regionUsed(const AcceptedSettings& settings, const Document& document) {
  const std::string asked = regionName(settings.smoothRegion);
  // Region 0 is "both" already and needs no remark. Region 1 without an alpha channel reads "both
  // (fore asked for, but ...)", so the user sees why the choice had no effect.
  if (settings.smoothRegion == 0 || document.extraChannels() > 0) return asked;
  return "both (" + asked + " asked for, but the document has no alpha channel)";
}

// --verbose: the module's answers and its record are the host's internals, of
// use to whoever works on the module, not to whoever saves a photograph.
bool verbose = false;

void printRecord(const Document& document) {
  RecordReading record;
  if (!readRecord(document.revertInfo, &record)) {
    if (verbose) printOut("  the document has no record of the module\n");
    return;
  }
  if (verbose)
    printOut("  document record: needsDialog %d, fromFile %d, written %d, writePending %d\n",
             record.needsDialog, record.fromFile, record.written, record.writePending);
  const AcceptedSettings& settings = record.settings;
  if (record.needsDialog) {
    printOut("  settings: not confirmed in the options dialog yet (the next save shows it)");
    if (record.fromFile)
      printOut(";\n    the file is %sprogressive, %s", settings.progressive ? "" : "not ",
               settings.betterImage   ? "full-resolution colour"
               : settings.sampling422 ? "colour at half width (4:2:2)"
                                      : "subsampled colour");
    printOut("\n");
    return;
  }
  printOut(
      "  settings: quality %d, smoothing %d, progressive %s, better image %s,\n"
      "    optimize Huffman %s, smaller file %s, sampling %s, region %s\n",
      int(settings.quality), int(settings.smoothing), yesNo(settings.progressive),
      yesNo(settings.betterImage), yesNo(settings.optimizeHuffman), yesNo(settings.smallerFile),
      samplingName(settings), regionUsed(settings, document).c_str());
  if (record.flattenedOnto)
    printOut("  flattened onto %s in the options dialog: a JPEG file keeps no transparency\n",
             record.flattenedOnto);
}

// A step that failed is printed all the same: it says what went wrong.
void printStep(const StepResult& step) {
  if (!verbose && step.result == noErr) return;
  printOut("  %-16s %s\n", selectorName(step.selector), resultWords(step.result).c_str());
}

// Ends a sequence whose steps printStep has shown; true when it succeeded.
bool reportSequence(const SequenceReport& report) {
  // A warning is printed but does not change the outcome; only succeeded() decides that.
  if (!report.warning.empty()) printHostError("warning: " + report.warning);
  if (!report.hostError.empty()) printHostError(report.hostError);
  return report.succeeded();
}

std::string describe(const Document& document) {
  std::string text = std::to_string(document.width()) + " x " + std::to_string(document.height()) +
                     " " + modeName(document.mode());
  if (document.extraChannels() > 0)
    text += " with " + std::to_string(document.extraChannels()) + " extra channel" +
            (document.extraChannels() == 1 ? " (alpha)" : "s (the first is alpha)");
  return text;
}

// The module opens a damaged JPEG as far as the library can decode it and
// says nothing; the host says so.
void warnOfDamage(const std::string& path, const JpegWarnings& warnings, Document* document) {
  // Set before the early return, because an undamaged CMYK file can have inverted inks as well.
  // The mode is known only once the document is open, so this must run after the open.
  document->inkInverted = warnings.adobeInvertedCmyk && document->mode() == plugInModeCMYKColor;
  if (warnings.count == 0) return;
  printHostError(
      "warning: " + path + " is damaged, and the image may be incomplete: the JPEG " +
      "library says \"" + warnings.first + "\"" +
      (warnings.count > 1 ? " (and " + std::to_string(warnings.count - 1) + " more)" : ""));
}

// Opens a file as a document: netpbm files by the host, anything else through the module.
// `rowsInFile`: a netpbm file's rows may stay in it, read as the module asks
// for them (the host changes no pixel before the save).
bool openInput(PluginModule& module, HWND owner, const std::string& path, Document* document,
               bool rowsInFile = false) {
  std::string error;
  const InputKind kind = checkInputFile(path, &error);
  if (kind == InputKind::refused) {
    printHostError(error);
    return false;
  }
  if (kind == InputKind::netpbm) {
    if (!(rowsInFile ? openNetpbmRows(path, document, &error)
                     : readNetpbm(path, document, &error))) {
      printHostError(error);
      return false;
    }
    document->revertInfo = loadRevertInfo(path, storedRecordSize());
    printOut("read %s: %s\n", path.c_str(), describe(*document).c_str());
    return true;
  }
  printOut("open %s through the module:\n", path.c_str());
  BackgroundJpegCheck check(path);
  SequenceReport opened;
  {
    Progress progress("open: reading " + path);
    opened = openDocument(module, owner, path, document, printStep);
  }
  if (!reportSequence(opened)) {
    printOut("the open failed\n");
    return false;
  }
  printOut("opened %s: %s\n", path.c_str(), describe(*document).c_str());
  warnOfDamage(path, check.warnings(), document);
  printRecord(*document);
  printOpenedMetadata(*document);
  return true;
}

// The first file is the input and the second the output. The document lives only for this call, so
// metadata that the netpbm file cannot hold is reported before it is gone.
int runOpen(PluginModule& module, HWND owner, const ProgramOptions& options) {
  Document document;
  if (!openInput(module, owner, options.files[0], &document)) return exitFailure;
  std::string error;
  if (!writeNetpbm(options.files[1], document, &error)) {
    printHostError(error);
    return exitFailure;
  }
  printOut("wrote %s\n", options.files[1].c_str());
  printMetadataLeftBehind(document, options.files[1]);
  return exitSuccess;
}

bool hasJpegExtension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A dot followed by a slash belongs to a folder name: "C:\v1.2\photo" has no extension.
  if (dot == std::string::npos || path.find_first_of("\\/", dot) != std::string::npos) return false;
  std::string extension = path.substr(dot + 1);
  // Folds only A to Z, independent of the locale, so "JPG" and "Jpeg" match as well.
  for (char& c : extension) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == "jpg" || extension == "jpeg";
}

void warnUnlessJpeg(const std::string& output) {
  if (!hasJpegExtension(output))
    printHostError("warning: " + output +
                   " does not end in .jpg or .jpeg; it is written as a JPEG file all the same");
}

// The module answers a cancelled dialog with result 1 and, unlike every
// failure, without an alert.
bool cancelledByUser(const SequenceReport& report, size_t alertsBefore, const Watchers& watchers) {
  // A dialog that the watcher cancelled for want of an estimate also ends in result 1, so a
  // timeout rules out a cancel by the user. A host error rules it out too, since then the module's
  // answer is not the whole story.
  return report.hostError.empty() && report.failedResult() == 1 &&
         watchers.alertCount() == alertsBefore &&
         !(watchers.options && watchers.options->timedOut() > 0);
}

// Without a change of the host's, a save or a find needs no copy of the
// pixels in the host: the module's own copy (or, in bands, its rows) is read
// from the file, and the 54 MB that an 18-megapixel document held in the
// host, and its reading, are saved.
bool pixelsStayInFile(const PixelChoices& choices) {
  return !choices.flatten && !choices.box.limits();
}

// The host's own changes to the pixels before a save or a find, said as they are made.
bool preparePixelsOrSay(Document* document, const PixelChoices& choices) {
  std::vector<std::string> notes;
  std::string error;
  const bool prepared = preparePixels(document, choices, &notes, &error);
  printNotes(notes, programName());
  if (!prepared) printHostError(error);
  return prepared;
}

uint64_t fileBytes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// 12345 as "12,345".
std::string groupedNumber(uint64_t number) {
  std::string digits = std::to_string(number);
  for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(size_t(at), ",");
  return digits;
}

// save --lossless: the module opens the file for its metadata and record,
// the host copies its coefficients (host/LosslessSave.h says why there).
int runLosslessSave(PluginModule& module, HWND owner, const ProgramOptions& options) {
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  std::string error;
  const InputKind kind = checkInputFile(input, &error);
  if (kind != InputKind::jpeg) {
    printHostError(kind == InputKind::refused
                       ? error
                       : "--lossless needs a JPEG file, whose coefficients it copies: " + input +
                             " holds pixels, which only a save that compresses them can write");
    return exitFailure;
  }
  Document document;
  if (!openInput(module, owner, input, &document)) return exitFailure;
  if (document.mode() == plugInModeCMYKColor) {
    printHostError("--lossless saves grayscale and colour JPEG files; " + input + " is CMYK");
    return exitFailure;
  }
  AcceptedSettings accepted = options.accepted;
  bool hadProfile = false;
  if (!prepareSave(&document, options, &accepted, &hadProfile)) return exitFailure;
  warnUnlessJpeg(output);
  const LosslessChoices choices{accepted.progressive != 0, accepted.optimizeHuffman != 0,
                                options.dpi};
  printOut("save %s without re-compressing: the coefficients of %s, %s, Huffman codes %s\n",
           output.c_str(), input.c_str(), choices.progressive ? "progressive" : "sequential",
           choices.optimizeHuffman ? "optimised" : "standard");
  const uint64_t inputBytes = fileBytes(input);  // before a save in place replaces it
  if (!saveLossless(input, &document, output, choices, !options.noRecord, &error)) {
    printHostError(error);
    printOut("the save failed: %s was not written\n", output.c_str());
    return exitFailure;
  }
  printSavedMetadata(document, hadProfile);
  printOut("  %s bytes, the original %s bytes\n", groupedNumber(fileBytes(output)).c_str(),
           groupedNumber(inputBytes).c_str());
  if (options.noRecord)
    printOut("wrote %s (no record)\n", output.c_str());
  else
    printOut("wrote %s (record in %s)\n", output.c_str(), revertPathFor(output).c_str());
  return exitSuccess;
}

int runSave(PluginModule& module, HWND owner, const ProgramOptions& options,
            const Watchers& watchers) {
  if (options.lossless) return runLosslessSave(module, owner, options);
  const std::string& output = options.files[1];
  if (!options.batch && !module.hasDialog(optionsDialogId)) {
    printHostError(module.displayName() +
                   " has no options dialog yet (the module holds no dialog 101), so a save "
                   "needs its settings on the command line, e.g. --quality 75");
    return exitFailure;
  }
  Document document;
  if (!openInput(module, owner, options.files[0], &document,
                 options.batch && pixelsStayInFile(options.pixels)))
    return exitFailure;
  AcceptedSettings accepted = options.accepted;
  bool hadProfile = false;
  if (!prepareSave(&document, options, &accepted, &hadProfile)) return exitFailure;
  if (!preparePixelsOrSay(&document, options.pixels)) return exitFailure;
  warnUnlessJpeg(output);
  printOut("save %s through the module%s:\n", output.c_str(),
           options.batch ? " without the dialog (batch)" : "");
  const size_t alertsBefore = watchers.alertCount();
  // A save through the dialog waits on whoever answers it: no line counts that.
  std::unique_ptr<Progress> progress;
  if (options.batch) progress.reset(new Progress("save: writing " + output));
  const SequenceReport report =
      saveDocument(module, owner, &document, output, options.batch ? &accepted : nullptr, printStep,
                   !options.noRecord);
  progress.reset();
  const bool saved = reportSequence(report);
  printRecord(document);
  if (saved) {
    printSavedMetadata(document, hadProfile);
    if (options.noRecord)
      printOut("wrote %s (no record)\n", output.c_str());
    else
      printOut("wrote %s (record in %s)\n", output.c_str(), revertPathFor(output).c_str());
    return exitSuccess;
  }
  if (watchers.options && watchers.options->timedOut() > 0)
    printHostError("the options dialog showed no finished estimate in time and was cancelled");
  if (!options.batch && cancelledByUser(report, alertsBefore, watchers)) {
    printOut("the save was cancelled in the options dialog: %s was not written\n", output.c_str());
    return exitCancelled;
  }
  printOut("the save failed: %s was not written\n", output.c_str());
  return exitFailure;
}

int runFloor(PluginModule& module, HWND owner, const ProgramOptions& options,
             const AcceptedSettings& accepted, bool hadProfile, Document* document) {
  const std::string& output = options.files[1];
  printOut("find the lowest quality with SSIM of at least %.5f, measured in memory:\n",
           options.minSsim);
  std::unique_ptr<Progress> progress(new Progress("find: measuring the trials"));
  const FloorReport report =
      findQualityFloor(module, owner, document, output, accepted, options.minSsim, options.workers,
                       !options.noRecord, printFloorTrial);
  progress.reset();
  printFloorOutcome(report, output);
  if (report.written) {
    printRecord(*document);
    printSavedMetadata(*document, hadProfile);
    return exitSuccess;
  }
  if (!report.error.empty()) {
    printHostError(report.error);
    printOut("the find failed: %s was not written\n", output.c_str());
  }
  return exitFailure;
}

int runFind(PluginModule& module, HWND owner, const ProgramOptions& options) {
  const std::string& output = options.files[1];
  Document document;
  if (!openInput(module, owner, options.files[0], &document, pixelsStayInFile(options.pixels)))
    return exitFailure;
  AcceptedSettings accepted = options.accepted;
  bool hadProfile = false;
  if (!prepareSave(&document, options, &accepted, &hadProfile)) return exitFailure;
  if (!preparePixelsOrSay(&document, options.pixels)) return exitFailure;
  warnUnlessJpeg(output);
  if (options.targetBytes == 0)
    return runFloor(module, owner, options, accepted, hadProfile, &document);
  printOut("find the quality for %lu bytes%s, the trials measured in memory by the module:\n",
           static_cast<unsigned long>(options.targetBytes),
           options.atMost ? " at most" : " (the nearest size)");
  std::unique_ptr<Progress> progress(new Progress("find: measuring the trials"));
  FindBounds bounds;
  bounds.highestQuality = highestFindQuality(document, options.allowAboveOriginal);
  const FindReport report =
      findAndSave(module, owner, &document, output, accepted, options.targetBytes, options.atMost,
                  printFindTrial, !options.noRecord, options.minSsim, options.workers, 0, bounds);
  progress.reset();
  printOut("  (%u rounds; %s)\n", unsigned(report.sizing.rounds), report.sizing.workersWhy.c_str());
  printFindOutcome(report, output);
  if (verbose && report.written)
    printOut("  the file is %s\n", report.fromTrial ? "the chosen trial's own, kept by the module"
                                                    : "a second compression at the chosen quality");
  if (report.written) {
    printRecord(document);
    printSavedMetadata(document, hadProfile);
    return exitSuccess;
  }
  if (!report.error.empty()) {
    printHostError(report.error);
    printOut("the find failed: %s was not written\n", output.c_str());
  }
  return exitFailure;
}

int runEstimate(PluginModule& module, HWND owner, const ProgramOptions& options) {
  Document document;
  if (!openInput(module, owner, options.files[0], &document)) return exitFailure;
  if (!preparePixelsOrSay(&document, options.pixels)) return exitFailure;
  int32_t minBytes = 0, maxBytes = 0;
  printOut("estimate through the module:\n");
  const SequenceReport report =
      estimateDocument(module, owner, document, &minBytes, &maxBytes, printStep);
  if (!reportSequence(report)) {
    printOut("the estimate failed\n");
    return exitFailure;
  }
  printOut("minDataBytes %d, maxDataBytes %d\n", int(minBytes), int(maxBytes));
  return runEstimateTable(module, owner, document, options.accepted, options.workers);
}

int runCurveCommand(PluginModule& module, HWND owner, const ProgramOptions& options) {
  Document document;
  if (!openInput(module, owner, options.files[0], &document)) return exitFailure;
  if (!preparePixelsOrSay(&document, options.pixels)) return exitFailure;
  return runCurve(module, owner, document, options.accepted, {options.csvFile, options.svgFile},
                  options.workers);
}

// The module's result decides the exit status, but a missing dialog is caught first.
int runAbout(PluginModule& module, HWND owner) {
  if (!module.hasDialog(aboutDialogId)) {
    printHostError(module.displayName() +
                   " has no About box yet (the module holds no dialog 118): nothing was shown");
    return exitFailure;
  }
  printOut("About box:\n");
  return reportSequence(showAbout(module, owner, printStep)) ? exitSuccess : exitFailure;
}

void printSeenDialog(const SeenDialog& seen) {
  // With no button recorded, the dialog was closed without one, and the text leaves the button
  // out.
  const std::string how = seen.pressed.empty() ? "closed it" : "closed it with " + seen.pressed;
  if (seen.caption == alertCaption)
    printOut("  ALERT: %s\n    (no one can see the screen: %s)\n", seen.text.c_str(), how.c_str());
  else
    printOut("  dialog \"%s\" shown (no one can see the screen: %s)\n", seen.caption.c_str(),
             how.c_str());
}

// Called by the options watcher in unattended runs, so that the figures the dialog showed are not
// lost when it closes.
void printReadout(const std::string& readout) {
  printOut(
      "  dialog readout: %s\n    (no one can see the screen: pressed OK after the first "
      "estimate)\n",
      readout.c_str());
}

Watchers watchersFor(const ProgramOptions& options) {
  Watchers watchers;
  // Unattended, nobody can press a button, so dialogs are closed and printed as they are seen and
  // the options dialog is accepted. Otherwise alerts are only observed, with no callback, and the
  // user answers them; the options watcher stays null.
  if (options.unattended) {
    watchers.alerts.reset(
        new AlertWatcher("", printSeenDialog, WatchAction::close, optionsDialogCaptionPrefix));
    watchers.options.reset(new OptionsDialogWatcher(printReadout));
  } else {
    watchers.alerts.reset(new AlertWatcher(alertCaption, {}, WatchAction::observe));
  }
  return watchers;
}

BatchOptions batchOptionsOf(const ProgramOptions& options) {
  BatchOptions batch;
  batch.find = options.command == "find";
  batch.inputs = options.files;
  batch.outDir = options.outDir;
  batch.settings = options.accepted;
  batch.targetBytes = options.targetBytes;
  batch.atMost = options.atMost;
  batch.minSsim = options.minSsim;
  batch.allowAboveOriginal = options.allowAboveOriginal;
  batch.keepRecord = !options.noRecord;
  batch.stripKinds = options.stripKinds;
  batch.dpi = options.dpi;
  batch.qualitySame = options.qualitySame;
  batch.samplingGiven = options.sampling != 0 || options.accepted.betterImage;
  batch.jobs = options.jobs;
  batch.pixels = options.pixels;
  batch.lossless = options.lossless;
  // Tests plant a smaller address space, so that small images stand for
  // large ones.
  wchar_t planted[32] = {};
  const DWORD length = GetEnvironmentVariableW(L"KESTREL_ADDRESS_SPACE", planted, 32);
  if (length > 0 && length < 32) batch.addressSpace = _wcstoui64(planted, nullptr, 10);
  return batch;
}

// The commands in which the module may show a dialog: a save without
// settings (the options dialog) and the About box.
bool showsDialogs(const ProgramOptions& options) {
  return options.command == "about" ||
         (options.command == "save" && !options.batch && options.outDir.empty());
}

int run(const ProgramOptions& options) {
  PluginModule loaded;
  std::string error;
  const std::string plugin = options.plugin.empty() ? moduleBesideProgram() : options.plugin;
  // A batch's first worker calls a copy of the module too, as the others do:
  // one without the debugger's sections, which Wine reads into memory with
  // the rest (9 MB of the module's 11). Where no copy can be made, the module.
  ModuleCopy batchCopy;
  std::string copyError;
  const bool copied = !options.outDir.empty() && batchCopy.load(plugin, 0, &copyError);
  PluginModule& module = copied ? batchCopy.module() : loaded;
  if (!copied && !module.load(plugin, &error)) {
    printHostError(error);
    return exitFailure;
  }
  if (verbose) printOut("%s (%s)\n", module.displayName().c_str(), plugin.c_str());
  // Only the options dialog and the About box need the host's window as
  // their owner. The module's box of a failure is a top-level window of the
  // process without it, which the unattended watcher closes all the same; the
  // window cost every command an X connection whose input method read the
  // compose tables twice, 12 ms before a find's first step.
  std::unique_ptr<HostWindow> window;
  if (showsDialogs(options)) {
    window.reset(new HostWindow);
    if (!window->handle()) {
      printHostError("cannot create the host window");
      return exitFailure;
    }
  }
  const HWND owner = window ? window->handle() : nullptr;
  const Watchers watchers = watchersFor(options);
  if (!options.outDir.empty()) return runBatch(module, batchOptionsOf(options));
  if (options.command == "open") return runOpen(module, owner, options);
  if (options.command == "save") return runSave(module, owner, options, watchers);
  if (options.command == "find") return runFind(module, owner, options);
  if (options.command == "estimate") return runEstimate(module, owner, options);
  if (options.command == "curve") return runCurveCommand(module, owner, options);
  return runAbout(module, owner);
}

// A signal stops the work at its next step, and the owners of the run's
// working files have removed them by now.
int reportInterruption(int status) {
  // Work that finished despite the signal keeps its success status, because its output has been
  // written; any other status, a cancel included, is replaced by the one for the signal.
  if (status == exitSuccess) {
    printHostError(interruptedSignalName() + " arrived as the work ended: it was finished");
    return status;
  }
  printHostError("stopped by " + interruptedSignalName() +
                 ": no working file of this run is left, and the outputs are as they were");
  return interruptedStatus();
}

}  // namespace

int main() {
  // As an image editor does at start: the module's tooltips need the common
  // controls, and the module leaves their set-up to its host.
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  provideDialogFont();
  installInterruptHandler();
  ProgramOptions options;
  const int early = parseArguments(commandLineArguments(), &options);
  if (early >= 0) return early;
  verbose = options.verbose;
  const int status = run(options);
  return interrupted() ? reportInterruption(status) : status;
}
