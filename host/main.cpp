// kestrel-host: a console host for Kestrel4.dll. It opens, saves, estimates
// and shows the About box through the module as an image editor would, and
// says in plain words what the module answered.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "host/AlertWatcher.h"
#include "host/FindCommand.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"
#include "host/Netpbm.h"
#include "host/PluginModule.h"
#include "host/RevertStore.h"

namespace {

constexpr int exitSuccess = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

const char usageText[] =
    "usage: kestrel-host [--plugin DLL] [--unattended] COMMAND ...\n"
    "\n"
    "  open IN.jpg OUT       open IN through the module, write it as OUT (.pgm, .ppm or .pam)\n"
    "  save IN OUT.jpg       open IN (.pgm, .ppm, .pam, or a JPEG through the module) and save\n"
    "                        it through the module as Save As does: the options dialog, then\n"
    "                        the write. Any of these saves without the dialog, with the other\n"
    "                        settings at the dialog's defaults (50, 10, off, off, on, both):\n"
    "      --quality N (0..100)  --smoothing N (0..100)  --progressive  --better-image\n"
    "      --no-optimize-huffman  --region both|fore|back\n"
    "  find IN OUT.jpg --target SIZE [--at-most]\n"
    "                        save IN without the dialog at the quality whose file comes\n"
    "                        nearest to SIZE (200K, 1M or a number of bytes), found by the\n"
    "                        module's own search with one batch save a trial; --at-most\n"
    "                        takes the largest quality whose file is not above SIZE. The\n"
    "                        save settings but --quality apply.\n"
    "  estimate IN           the module's smallest and largest file size for IN\n"
    "  about                 the module's About box\n"
    "\n"
    "  --plugin DLL          the module to load (default: Kestrel4.dll beside this program)\n"
    "  --unattended          no one sees the screen: print every message box and dialog the\n"
    "                        module shows and close it with OK (also KESTREL_UNATTENDED=1)\n"
    "  --help                this text\n"
    "\n"
    "A save writes OUT.part and renames it to OUT only when every step succeeded, so a\n"
    "failed save leaves OUT as it was. The module's record for the document is kept in\n"
    "OUT.revert and read back when OUT is opened or saved again.\n"
    "Exit status: 0 done, 1 the module or the host failed, 2 wrong usage.\n";

struct Options {
  std::string command;
  std::vector<std::string> files;
  std::string plugin;
  bool unattended = false;
  bool batch = false;
  AcceptedSettings accepted;
  bool qualityGiven = false;
  FindOptions find;
};

int usageError(const std::string& message) {
  fprintf(stderr, "kestrel-host: %s\n(kestrel-host --help tells how to use it)\n", message.c_str());
  return exitUsage;
}

bool parsePercent(const char* text, int32_t* value) {
  char* end = nullptr;
  const long number = strtol(text, &end, 10);
  if (!*text || *end || number < 0 || number > 100) return false;
  *value = int32_t(number);
  return true;
}

bool parseRegion(const std::string& text, uint8_t* region) {
  for (uint8_t i = 0; i < 3; i++)
    if (text == regionName(i)) {
      *region = i;
      return true;
    }
  return false;
}

// Parses the command line; answers an exit status when the program should end
// at once (help or a usage error), -1 otherwise.
int parseArguments(int argc, char** argv, Options* options) {
  const char* envUnattended = getenv("KESTREL_UNATTENDED");
  options->unattended = envUnattended && *envUnattended && strcmp(envUnattended, "0") != 0;
  for (int i = 1; i < argc; i++) {
    const std::string argument = argv[i];
    const bool hasValue = i + 1 < argc;
    if (argument == "--help" || argument == "-h") {
      fputs(usageText, stdout);
      return exitSuccess;
    } else if (argument == "--unattended") {
      options->unattended = true;
    } else if (argument == "--plugin") {
      if (!hasValue) return usageError("--plugin needs the path of the module");
      options->plugin = argv[++i];
    } else if (argument == "--quality" || argument == "--smoothing") {
      int32_t* field =
          argument == "--quality" ? &options->accepted.quality : &options->accepted.smoothing;
      if (!hasValue || !parsePercent(argv[i + 1], field))
        return usageError(argument + " needs a number from 0 to 100");
      i++;
      options->batch = true;
      options->qualityGiven |= argument == "--quality";
    } else if (argument == "--progressive") {
      options->accepted.progressive = 1;
      options->batch = true;
    } else if (argument == "--better-image") {
      options->accepted.betterImage = 1;
      options->batch = true;
    } else if (argument == "--no-optimize-huffman") {
      options->accepted.optimizeHuffman = 0;
      options->batch = true;
    } else if (argument == "--region") {
      if (!hasValue || !parseRegion(argv[i + 1], &options->accepted.smoothRegion))
        return usageError("--region needs both, fore or back");
      i++;
      options->batch = true;
    } else if (const int taken = takeFindOption(argc, argv, &i, &options->find)) {
      if (taken < 0) return usageError(options->find.problem);
    } else if (argument.size() > 1 && argument[0] == '-') {
      return usageError("unknown option " + argument);
    } else if (options->command.empty()) {
      options->command = argument;
    } else {
      options->files.push_back(argument);
    }
  }
  struct Command {
    const char* name;
    size_t files;
  };
  static const Command commands[] = {
      {"open", 2}, {"save", 2}, {"find", 2}, {"estimate", 1}, {"about", 0}};
  if (options->command.empty()) return usageError("no command given");
  for (const Command& command : commands) {
    if (options->command != command.name) continue;
    if (options->files.size() != command.files)
      return usageError(options->command + " takes " + std::to_string(command.files) +
                        " file name" + (command.files == 1 ? "" : "s"));
    if (options->batch && options->command != "save" && options->command != "find")
      return usageError("the save settings belong to the save command");
    if (options->command == "find" && options->qualityGiven)
      return usageError("find chooses the quality itself: --quality belongs to save");
    const std::string findProblem = findUsageProblem(options->command, options->find);
    if (!findProblem.empty()) return usageError(findProblem);
    if (options->command == "open" && !hasNetpbmExtension(options->files[1]))
      return usageError("open writes .pgm, .ppm or .pam files, not " + options->files[1]);
    return -1;
  }
  return usageError("unknown command " + options->command);
}

std::string moduleBesideProgram() {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return "Kestrel4.dll";
  std::string directory(path, length);
  const size_t slash = directory.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : directory.substr(0, slash + 1)) +
         "Kestrel4.dll";
}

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

void printRecord(const std::vector<uint8_t>& bytes) {
  RecordReading record;
  if (!readRecord(bytes, &record)) {
    printf("  the document has no record of the module\n");
    return;
  }
  printf("  document record: needsDialog %d, fromFile %d, written %d, writePending %d\n",
         record.needsDialog, record.fromFile, record.written, record.writePending);
  const AcceptedSettings& settings = record.settings;
  if (record.needsDialog) {
    printf("  settings: not confirmed in the options dialog yet (the next save shows it)");
    if (record.fromFile)
      printf(";\n    the file is %sprogressive, %s", settings.progressive ? "" : "not ",
             settings.betterImage ? "full-resolution colour" : "subsampled colour");
    printf("\n");
    return;
  }
  printf(
      "  settings: quality %d, smoothing %d, progressive %s, better image %s,\n"
      "    optimize Huffman %s, region %s\n",
      int(settings.quality), int(settings.smoothing), yesNo(settings.progressive),
      yesNo(settings.betterImage), yesNo(settings.optimizeHuffman),
      regionName(settings.smoothRegion));
}

void printStep(const StepResult& step) {
  printf("  %-16s %s\n", selectorName(step.selector), resultWords(step.result).c_str());
  fflush(stdout);
}

// Ends a sequence whose steps printStep has shown; true when it succeeded.
bool reportSequence(const SequenceReport& report) {
  if (!report.hostError.empty()) fprintf(stderr, "kestrel-host: %s\n", report.hostError.c_str());
  fflush(stdout);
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

// Opens a file as a document: netpbm files by the host, anything else through the module.
bool openInput(PluginModule& module, HWND owner, const std::string& path, Document* document) {
  if (hasNetpbmExtension(path)) {
    std::string error;
    if (!readNetpbm(path, document, &error)) {
      fprintf(stderr, "kestrel-host: %s\n", error.c_str());
      return false;
    }
    document->revertInfo = loadRevertInfo(path, storedRecordSize());
    printf("read %s: %s\n", path.c_str(), describe(*document).c_str());
    return true;
  }
  printf("open %s through the module:\n", path.c_str());
  if (!reportSequence(openDocument(module, owner, path, document, printStep))) {
    printf("the open failed\n");
    return false;
  }
  printf("opened %s: %s\n", path.c_str(), describe(*document).c_str());
  printRecord(document->revertInfo);
  return true;
}

int runOpen(PluginModule& module, HWND owner, const Options& options) {
  Document document;
  if (!openInput(module, owner, options.files[0], &document)) return exitFailure;
  std::string error;
  if (!writeNetpbm(options.files[1], document, &error)) {
    fprintf(stderr, "kestrel-host: %s\n", error.c_str());
    return exitFailure;
  }
  printf("wrote %s\n", options.files[1].c_str());
  return exitSuccess;
}

int runSave(PluginModule& module, HWND owner, const Options& options) {
  Document document;
  if (!openInput(module, owner, options.files[0], &document)) return exitFailure;
  const std::string& output = options.files[1];
  printf("save %s through the module%s:\n", output.c_str(),
         options.batch ? " without the dialog (batch)" : "");
  const SequenceReport report = saveDocument(
      module, owner, &document, output, options.batch ? &options.accepted : nullptr, printStep);
  const bool saved = reportSequence(report);
  printRecord(document.revertInfo);
  if (!saved) {
    printf("the save failed: %s was not written\n", output.c_str());
    return exitFailure;
  }
  printf("wrote %s (record in %s)\n", output.c_str(), revertPathFor(output).c_str());
  return exitSuccess;
}

int runFind(PluginModule& module, HWND owner, const Options& options) {
  Document document;
  if (!openInput(module, owner, options.files[0], &document)) return exitFailure;
  return findAndSave(module, owner, &document, options.files[1], options.accepted, options.find,
                     stdout);
}

int runEstimate(PluginModule& module, HWND owner, const Options& options) {
  Document document;
  if (!openInput(module, owner, options.files[0], &document)) return exitFailure;
  int32_t minBytes = 0, maxBytes = 0;
  printf("estimate through the module:\n");
  const SequenceReport report =
      estimateDocument(module, owner, document, &minBytes, &maxBytes, printStep);
  if (!reportSequence(report)) {
    printf("the estimate failed\n");
    return exitFailure;
  }
  printf("minDataBytes %d, maxDataBytes %d\n", int(minBytes), int(maxBytes));
  return exitSuccess;
}

int runAbout(PluginModule& module, HWND owner) {
  printf("About box:\n");
  return reportSequence(showAbout(module, owner, printStep)) ? exitSuccess : exitFailure;
}

void printSeenDialog(const SeenDialog& seen) {
  const std::string how = seen.pressed.empty() ? "closed it" : "closed it with " + seen.pressed;
  if (seen.caption == "ALERT")
    printf("  ALERT: %s\n    (no one can see the screen: %s)\n", seen.text.c_str(), how.c_str());
  else
    printf("  dialog \"%s\" shown (no one can see the screen: %s)\n", seen.caption.c_str(),
           how.c_str());
  fflush(stdout);
}

int run(const Options& options) {
  PluginModule module;
  std::string error;
  const std::string plugin = options.plugin.empty() ? moduleBesideProgram() : options.plugin;
  if (!module.load(plugin, &error)) {
    fprintf(stderr, "kestrel-host: %s\n", error.c_str());
    return exitFailure;
  }
  printf("%s (%s)\n", module.displayName().c_str(), plugin.c_str());
  HostWindow window;
  if (!window.handle()) {
    fprintf(stderr, "kestrel-host: cannot create the host window\n");
    return exitFailure;
  }
  std::unique_ptr<AlertWatcher> watcher;
  if (options.unattended) watcher.reset(new AlertWatcher("", printSeenDialog));
  if (options.command == "open") return runOpen(module, window.handle(), options);
  if (options.command == "save") return runSave(module, window.handle(), options);
  if (options.command == "find") return runFind(module, window.handle(), options);
  if (options.command == "estimate") return runEstimate(module, window.handle(), options);
  return runAbout(module, window.handle());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int early = parseArguments(argc, argv, &options);
  if (early >= 0) return early;
  return run(options);
}
