#include "host/CommandLine.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "host/ConsoleText.h"
#include "host/MetadataReport.h"
#include "host/Netpbm.h"
#include "host/TextEncoding.h"

namespace {

// {name} and {defaults} stand for the program's name and the default settings.
const char usageTemplate[] = R"(usage: {name} [--plugin DLL] [--unattended] [--verbose] COMMAND ...

  open IN.jpg OUT       open IN through the module, write it as OUT (.pgm, .ppm or .pam)
  save FILE... --out-dir DIR [settings] [-j N]
  find FILE... --out-dir DIR --target SIZE [--at-most] [--min-ssim X] [-j N]
                        every FILE into DIR/NAME.jpg in one run, without the dialog,
                        N files at once (default: the number of cores, fewer when
                        memory is short); a line per file as it finishes and a table
                        at the end. Exit status 1 when any file failed; they are listed.
                        With --min-ssim, X is each file's floor: a target's choice
                        below it is raised to the lowest quality that reaches it.
  save IN OUT.jpg       open IN (.pgm, .ppm, .pam, or a JPEG through the module) and save
                        it through the module as Save As does: the options dialog, then
                        the write. Any of these saves without the dialog (batch), with
                        the other settings at the dialog's defaults
                        ({defaults}):
      --quality N (0..100)  --smoothing N (0..100)  --region both|fore|back
      {switches}
      --sampling 420|422|444
                            the colour's sampling: half width and half height (the
                            default), half width (4:2:2), or full (--better-image)
      --quality same        the quality of the JPEG file IN, estimated from its tables,
                            and its sampling unless --sampling or --better-image is given
  save and find keep the metadata of a JPEG file IN (EXIF, XMP, IPTC, the colour
  profile, comments); the dialog may leave parts out:
      --strip LIST          leave out any of exif,xmp,iptc,icc,comment, or all;
                            gps: the GPS position alone, the rest of EXIF kept;
                            exif keeps an orientation other than 1 (in a minimal
                            EXIF block), all does not
      --keep                keep everything (the default)
      --dpi N               the print resolution (1..65535 dots per inch) instead of
                            the one IN states (a JPEG's JFIF marker; none for netpbm)
  save, find, estimate and curve hand the module a document changed first by the host:
      --long-edge N         shrink it so that its longer side is N pixels at most
      --max-size WxH        shrink it into W x H pixels (both: into each); never
                            enlarged, the aspect ratio kept (the other side rounded
                            to the nearest pixel); Lanczos-3 in linear light. The
                            sizes are those of the picture as its EXIF orientation
                            shows it
      --background COLOR    flatten a document with an alpha channel onto COLOR
                            (white, black, gray, red, green, blue, #rrggbb, #rgb);
                            without it, the colours under transparent pixels are
                            saved as they are (a JPEG file keeps no transparency)
  save IN.jpg OUT.jpg --lossless [--strip LIST] [--progressive] [--no-optimize-huffman]
                        save a JPEG file again without re-compressing it: its DCT
                        coefficients are copied (the pixels decode exactly as
                        before), only the metadata, the Huffman codes (optimised
                        unless --no-optimize-huffman) and the progression (sequential
                        unless --progressive) change; also with --out-dir
  find IN OUT.jpg --target SIZE [--at-most] [--min-ssim X] [--allow-above-original]
                        save IN without the dialog at the quality whose file comes
                        nearest to SIZE (bytes; 200K, 1.5M, 200KiB or 2MiB count in
                        1024s, 200KB or 2MB in 1000s; the bytes are printed),
                        found by the module's own search, its trials measured in
                        memory; --at-most takes the largest quality whose file is not
                        above SIZE. With --min-ssim as well, nothing is written (exit 1)
                        when the choice's SSIM lies below X. The save settings but
                        --quality apply. The target never takes a JPEG IN above its
                        own quality (the file would only grow; the output says so)
                        unless --allow-above-original is given.
  find IN OUT.jpg --min-ssim X
                        save IN at the lowest quality whose SSIM is at least X (0..1),
                        found by bisection (SSIM almost always grows with quality)
  estimate IN [settings]
                        the module's smallest and largest file size for IN, then the
                        exact size for the settings and what each option one change
                        away costs
  curve IN [settings] [--csv FILE] [--svg FILE]
                        size, SSIM and PSNR at every quality 0..100; --csv writes them
                        as quality,bytes,ssim,psnr, --svg draws them
  --workers N           (find, estimate, curve) at most N of the module's worker threads
  about                 the module's About box

  --no-record           save or find writes OUT alone, without OUT.revert (an old
                        OUT.revert is removed)
  --plugin DLL          the module to load (default: Kestrel4.dll beside this program)
  --unattended          no one sees the screen: print every message box the module shows
                        and close it with OK; accept the options dialog with OK once its
                        first estimate is done, printing its readout line
                        (also KESTREL_UNATTENDED=1)
  --verbose             also print the module's answer to every call of the host and the
                        record it keeps with the document
  --help                this text

A save writes OUT.part and OUT.revert.part (the module's record for the document), and
only when both are whole on the disk do they replace OUT and OUT.revert: a failed save
leaves both as they were, and a read-only OUT is never replaced. The record is read
back when OUT is opened or saved again. find measures its trials in memory (sizes
include the metadata the file carries) and saves only the chosen quality, the same
way. SSIM is taken on luma (0.299 R + 0.587 G + 0.114 B) with an 11 x 11 Gaussian
window (sigma 1.5), PSNR over every channel.
OUT.revert names the version of OUT it belongs to (size and CRC-32): after a crash
between the two, a record beside another OUT is ignored, with a word. SIGINT (Ctrl-C)
and SIGTERM stop a save or find at its next step: the run's working files are
removed and OUT and OUT.revert stay as they were.
Exit status: 0 done, 1 the module or the host failed (for find --at-most also: no
quality meets SIZE), 2 wrong usage, 3 cancelled in the options dialog, 130 stopped
by SIGINT, 143 stopped by SIGTERM.
)";

// The search goes on behind the inserted value, so a value that contains the token itself is not
// replaced again without end. The token must not be empty, since an empty one is found at every
// position.
std::string replaced(std::string text, const std::string& token, const std::string& value) {
  for (size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
  return text;
}

// The switches' flags, two blanks apart.
std::string switchFlags() {
  std::string flags;
  for (const SwitchOption& option : switchOptions())
    flags += (flags.empty() ? "" : "  ") + std::string(option.flag);
  return flags;
}

const SwitchOption* switchOption(const std::string& argument) {
  for (const SwitchOption& option : switchOptions())
    if (argument == option.flag) return &option;
  return nullptr;
}

std::string usageText() {
  return replaced(replaced(replaced(usageTemplate, "{name}", programName()), "{defaults}",
                           defaultSettingsText()),
                  "{switches}", switchFlags());
}

// Prints the message and answers the status for wrong usage, so that a check can report and leave
// in one return statement.
int usageError(const std::string& message) {
  const std::string name = programName();
  printError("%s: %s\n(%s --help tells how to use it)\n", name.c_str(), message.c_str(),
             name.c_str());
  return exitUsage;
}

// Reads a whole number from 0 to 100; on failure the value keeps what it had. The options for jobs
// and workers use it too and narrow the range themselves.
bool parsePercent(const std::string& text, int32_t* value) {
  char* end = nullptr;
  const long number = strtol(text.c_str(), &end, 10);
  // An empty text needs its own test, because strtol answers 0 for it with the end at the
  // terminator, just as for a good number. A rest such as the "x" of "80x" shows in *end, and a
  // number too large for a long comes back as the largest one and fails the upper bound.
  if (text.empty() || *end || number < 0 || number > 100) return false;
  *value = int32_t(number);
  return true;
}

// The region's number is its place in the order of regionName, so the names accepted here are
// those that regionName gives for 0 to 2.
bool parseRegion(const std::string& text, uint8_t* region) {
  for (uint8_t i = 0; i < 3; i++)
    if (text == regionName(i)) {
      *region = i;
      return true;
    }
  return false;
}

bool parseSide(const std::string& text, int32_t* side) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long number = strtol(text.c_str(), nullptr, 10);
  if (number < 1 || number > maxDocumentSide) return false;
  *side = int32_t(number);
  return true;
}

// Must differ from -1 and from the exit statuses, which takeOption passes on as they are.
constexpr int notTaken = -2;

// --strip LIST, --keep and --quality same: answers an exit status, -1 to go
// on, or notTaken for any other option.
int takeMetadataOption(const std::vector<std::string>& arguments, size_t* i,
                       ProgramOptions* options) {
  const std::string& argument = arguments[*i];
  const bool hasValue = *i + 1 < arguments.size();
  if (argument == "--quality" && hasValue && arguments[*i + 1] == "same") {
    ++*i;
    options->qualitySame = true;
    options->qualityGiven = true;
    options->batch = true;
    if (options->reencodeOption.empty()) options->reencodeOption = "--quality same";
  } else if (argument == "--strip") {
    if (!hasValue || !parseStripList(arguments[*i + 1], &options->stripKinds))
      return usageError("--strip needs a list of exif, gps, xmp, iptc, icc, comment, or all");
    ++*i;
    options->metadataChosen = options->accepted.metadataChosen = true;
  } else if (argument == "--background") {
    if (!hasValue || !parseColour(arguments[*i + 1], options->pixels.background))
      return usageError(
          "--background needs a colour: white, black, gray, red, green, blue, "
          "#rrggbb or #rgb");
    ++*i;
    options->pixels.flatten = true;
  } else if (argument == "--long-edge") {
    int32_t edge = 0;
    if (!hasValue || !parseSide(arguments[*i + 1], &edge))
      return usageError("--long-edge needs a number of pixels from 1 to 32767");
    narrowBox(&options->pixels.box, edge, edge);
    ++*i;
  } else if (argument == "--max-size") {
    if (!hasValue || !parseBox(arguments[*i + 1], &options->pixels.box))
      return usageError("--max-size needs a width and a height, such as 2560x1440 (1 to 32767)");
    ++*i;
  } else if (argument == "--keep") {
    options->stripKinds = 0;
    options->metadataChosen = options->accepted.metadataChosen = true;
  } else if (argument == "--dpi") {
    char* end = nullptr;
    const long dpi = hasValue ? strtol(arguments[*i + 1].c_str(), &end, 10) : 0;
    if (!hasValue || arguments[*i + 1].empty() || *end || dpi < 1 || dpi > 65535)
      return usageError("--dpi needs a number of dots per inch from 1 to 65535");
    options->dpi = uint16_t(dpi);
    ++*i;
  } else {
    return notTaken;
  }
  return -1;
}

// Takes one of the options of where and how many outputs are written, or
// says that the option is unknown; answers an exit status, or -1 to go on.
int takeOutputOption(const std::vector<std::string>& arguments, size_t* i,
                     ProgramOptions* options) {
  const std::string& argument = arguments[*i];
  const bool hasValue = *i + 1 < arguments.size();
  if (argument == "--no-record") {
    options->noRecord = true;
  } else if (argument == "--out-dir") {
    if (!hasValue) return usageError("--out-dir needs the folder for the outputs");
    options->outDir = arguments[++*i];
  } else if (argument == "-j" || argument == "--jobs") {
    int32_t jobs = 0;
    // The upper limit of 100 comes from parsePercent. 0 is refused because in ProgramOptions it
    // means that no number was given.
    if (!hasValue || !parsePercent(arguments[*i + 1], &jobs) || jobs < 1)
      return usageError(argument + " needs a number of files at once, 1 to 100");
    options->jobs = unsigned(jobs);
    ++*i;
  } else {
    // The last stop for options: whatever neither takeOption nor takeMetadataOption recognised
    // ends here.
    return usageError("unknown option " + argument);
  }
  return -1;
}

// Takes one option and its value; answers an exit status, or -1 to go on.
int takeOption(const std::vector<std::string>& arguments, size_t* i, ProgramOptions* options) {
  const std::string& argument = arguments[*i];
  const bool hasValue = *i + 1 < arguments.size();
  if (argument == "--help" || argument == "-h") {
    printOut("%s", usageText().c_str());
    return exitSuccess;
  } else if (argument == "--unattended") {
    options->unattended = true;
  } else if (argument == "--verbose") {
    options->verbose = true;
  } else if (argument == "--plugin") {
    if (!hasValue) return usageError("--plugin needs the path of the module");
    options->plugin = arguments[++*i];
  } else if (const int taken = takeMetadataOption(arguments, i, options); taken != notTaken) {
    return taken;
  } else if (argument == "--lossless") {
    options->lossless = true;
    options->batch = true;
    return -1;
  } else if (argument == "--quality" || argument == "--smoothing") {
    int32_t* field =
        argument == "--quality" ? &options->accepted.quality : &options->accepted.smoothing;
    if (!hasValue || !parsePercent(arguments[*i + 1], field))
      return usageError(argument + " needs a number from 0 to 100" +
                        (argument == "--quality" ? std::string(" (or same)") : std::string()));
    ++*i;
    options->batch = true;
    options->qualityGiven |= argument == "--quality";
    if (options->reencodeOption.empty()) options->reencodeOption = argument;
  } else if (const SwitchOption* option = switchOption(argument)) {
    options->accepted.*option->field = option->defaultValue ? 0 : 1;
    // A lossless copy can change its Huffman codes and its progression; every
    // other switch changes the coefficients.
    const bool keepsCoefficients =
        argument == "--progressive" || argument == "--no-optimize-huffman";
    if (!keepsCoefficients && options->reencodeOption.empty()) options->reencodeOption = argument;
    options->batch = true;
  } else if (argument == "--sampling") {
    const std::string value = hasValue ? arguments[*i + 1] : std::string();
    if (value != "420" && value != "422" && value != "444")
      return usageError("--sampling needs 420, 422 or 444");
    ++*i;
    options->sampling = atoi(value.c_str());
    // --better-image is 444 already: a different sampling beside it is refused
    // once every option is read.
    if (options->sampling == 444) options->accepted.betterImage = 1;
    options->accepted.sampling422 = options->sampling == 422 ? 1 : 0;
    options->batch = true;
    if (options->reencodeOption.empty()) options->reencodeOption = argument;
  } else if (argument == "--region") {
    if (!hasValue || !parseRegion(arguments[*i + 1], &options->accepted.smoothRegion))
      return usageError("--region needs both, fore or back");
    ++*i;
    options->batch = true;
    if (options->reencodeOption.empty()) options->reencodeOption = argument;
  } else if (argument == "--target") {
    if (!hasValue || !parseTargetSize(arguments[*i + 1], &options->targetBytes))
      return usageError(
          "--target needs a size such as 500000 (bytes), 200K or 1.5M (K and M in 1024s), "
          "200KB or 2MB (in 1000s), 200KiB or 2MiB");
    ++*i;
  } else if (argument == "--at-most") {
    options->atMost = true;
  } else if (argument == "--allow-above-original") {
    options->allowAboveOriginal = true;
  } else if (argument == "--min-ssim") {
    char* end = nullptr;
    const double value = hasValue ? strtod(arguments[*i + 1].c_str(), &end) : -1;
    if (!hasValue || *end || !(value >= 0 && value <= 1))
      return usageError("--min-ssim needs a number from 0 to 1, such as 0.95");
    options->minSsim = value;
    ++*i;
  } else if (argument == "--csv" || argument == "--svg") {
    if (!hasValue) return usageError(argument + " needs a file name");
    (argument == "--csv" ? options->csvFile : options->svgFile) = arguments[++*i];
  } else if (argument == "--workers") {
    int32_t workers = 0;
    if (!hasValue || !parsePercent(arguments[*i + 1], &workers) || workers < 1 || workers > 64)
      return usageError("--workers needs a number from 1 to 64");
    options->workers = workers;
    ++*i;
  } else {
    return takeOutputOption(arguments, i, options);
  }
  return -1;
}

// A command takes `files` names, or with --out-dir (save and find) one or more.
int checkFileNames(const ProgramOptions& options, size_t files) {
  // The folder changes what the names mean: "save a.jpg b.jpg" is an input and its output, but
  // with --out-dir both are inputs.
  const bool many = !options.outDir.empty();
  if (many && options.command != "save" && options.command != "find")
    return usageError("--out-dir belongs to the save and find commands");
  // jobs is 0 unless -j was given, since takeOutputOption refuses a 0 from the user.
  if (!many && options.jobs != 0) return usageError("-j belongs to a batch: use --out-dir DIR");
  if (many && options.files.empty())
    return usageError(options.command + " --out-dir DIR takes one file name or more");
  if (!many && options.files.size() != files)
    return usageError(options.command + " takes " + std::to_string(files) + " file name" +
                      (files == 1 ? "" : "s"));
  return -1;
}

// Which commands take the settings, the metadata choice and the options of
// find and of the sizing engine; an exit status, or -1 to go on.
int checkSizingOptions(const ProgramOptions& options) {
  const bool find = options.command == "find";
  const bool curve = options.command == "curve";
  const bool sizing = find || curve || options.command == "estimate";
  const bool saves = find || options.command == "save";
  if (options.batch && options.command != "save" && !sizing)
    return usageError("the save settings belong to the save, find, estimate and curve commands");
  if (options.metadataChosen && !saves)
    return usageError("--strip and --keep belong to the save and find commands");
  if ((options.pixels.flatten || options.pixels.box.limits()) && !saves && !sizing)
    return usageError(
        "--background, --long-edge and --max-size belong to the save, find, estimate and "
        "curve commands");
  if (options.dpi && !saves) return usageError("--dpi belongs to the save and find commands");
  if ((find || curve) && options.qualityGiven)
    return usageError(options.command + " chooses the quality itself: --quality belongs to save");
  if (options.qualitySame && !saves)
    return usageError("--quality same belongs to the save command");
  if (options.sampling != 0 && options.sampling != 444 && options.accepted.betterImage)
    return usageError("--better-image is --sampling 444: it cannot go with --sampling " +
                      std::to_string(options.sampling));
  if (find && options.targetBytes == 0 && options.minSsim < 0)
    return usageError("find needs --target SIZE or --min-ssim X");
  if (find && options.atMost && options.targetBytes == 0)
    return usageError("--at-most needs --target SIZE");
  if (!find && (options.targetBytes != 0 || options.atMost || options.minSsim >= 0))
    return usageError("--target, --at-most and --min-ssim belong to the find command");
  if (options.allowAboveOriginal && (!find || options.targetBytes == 0))
    return usageError("--allow-above-original belongs to a find with --target SIZE");
  if (!options.outDir.empty() && options.workers)
    return usageError("--workers belongs to a find of one file");
  if (!curve && (!options.csvFile.empty() || !options.svgFile.empty()))
    return usageError("--csv and --svg belong to the curve command");
  if (!sizing && options.workers)
    return usageError("--workers belongs to the find, estimate and curve commands");
  if (options.lossless && options.command != "save")
    return usageError("--lossless belongs to the save command");
  if (options.lossless && !options.reencodeOption.empty())
    return usageError("--lossless keeps the file's coefficients, and " + options.reencodeOption +
                      " needs the image compressed again: with --lossless only --strip, --keep, "
                      "--progressive and --no-optimize-huffman apply");
  if (options.lossless && (options.pixels.flatten || options.pixels.box.limits()))
    return usageError(
        "--lossless keeps the pixels as they are: --background, --long-edge and --max-size "
        "change them");
  if (options.noRecord && !saves)
    return usageError("--no-record belongs to the save and find commands");
  return -1;
}

// The table gives the number of names each command takes without --out-dir. The names are checked
// before the options, so when both are wrong the message is about the names.
int checkCommand(const ProgramOptions& options) {
  struct Command {
    const char* name;
    size_t files;
  };
  static const Command commands[] = {{"open", 2},     {"save", 2},  {"find", 2},
                                     {"estimate", 1}, {"curve", 1}, {"about", 0}};
  if (options.command.empty()) return usageError("no command given");
  for (const Command& command : commands) {
    if (options.command != command.name) continue;
    const int names = checkFileNames(options, command.files);
    if (names >= 0) return names;
    const int sizing = checkSizingOptions(options);
    if (sizing >= 0) return sizing;
    // files[1] exists here: checkFileNames refuses --out-dir for open and then insists on exactly
    // two names.
    if (options.command == "open" && !hasNetpbmExtension(options.files[1]))
      return usageError("open writes .pgm, .ppm or .pam files, not " + options.files[1]);
    return -1;
  }
  return usageError("unknown command " + options.command);
}

// The units of a target size: K and M as they always were here, in 1024s;
// KB and MB in 1000s, KiB and MiB in 1024s, as other tools spell them.
bool targetUnitOf(const std::string& suffix, double* unit) {
  // Matched exactly, upper and lower case included: "kB" is known, but "kb" and "G" are not. The
  // empty suffix stands for plain bytes.
  static const struct {
    const char* suffix;
    double bytes;
  } units[] = {
      {"", 1},        {"B", 1},        {"K", 1024},      {"k", 1024},
      {"KB", 1000},   {"kB", 1000},    {"KiB", 1024},    {"M", 1048576},
      {"m", 1048576}, {"MB", 1000000}, {"MiB", 1048576},
  };
  for (const auto& known : units)
    if (suffix == known.suffix) {
      *unit = known.bytes;
      return true;
    }
  return false;
}

}  // namespace

bool parseTargetSize(const std::string& text, uint32_t* bytes) {
  // Asking for a digit first shuts out signs, blanks and ".5", and strtod's "inf" and "nan" with
  // them. It also makes sure that number below is not empty when its last character is read.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  size_t digits = text.find_first_not_of("0123456789.");
  // No unit at all: the whole text is the number, and the suffix cut off below is empty.
  if (digits == std::string::npos) digits = text.size();
  const std::string number = text.substr(0, digits);
  // The search above lets any mix of digits and points through, so "1.2.3" and "5." are refused
  // here.
  if (number.find('.') != number.rfind('.') || number.back() == '.') return false;
  double unit = 0;
  if (!targetUnitOf(text.substr(digits), &unit)) return false;
  // strtod sets errno on a range error but does not clear it, so an old value would be mistaken
  // for one.
  errno = 0;
  const double amount = strtod(number.c_str(), nullptr) * unit;
  // Half a byte is the least that rounds up to 1. At the top, 4294967295 plus the 0.5 added for
  // rounding is cut back to 4294967295, so the conversion stays within 32 bits.
  if (errno == ERANGE || amount < 0.5 || amount > double(UINT32_MAX)) return false;
  *bytes = uint32_t(amount + 0.5);
  return true;
}

std::vector<std::string> commandLineArguments() {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // An empty list makes parseArguments answer with "no command given".
  if (!wide) return arguments;
  // Starts at 1 to leave out the program's own name. The texts are converted before the block that
  // holds them is freed.
  for (int i = 1; i < count; i++) arguments.push_back(utf8Of(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string programName() {
  wchar_t name[256];
  const DWORD length =
      GetEnvironmentVariableW(L"KESTREL_PROGRAM_NAME", name, sizeof name / sizeof name[0]);
  // The call answers 0 for a variable that is unset or empty, and the size it would need when the
  // buffer is too small. A name of 256 characters or more is therefore passed over, not cut.
  if (length == 0 || length >= sizeof name / sizeof name[0]) return "kestrel-host";
  return utf8Of(std::wstring(name, length));
}

// Fills in the options it is given. On an early end they may be half filled, so a caller must look
// at the status first.
int parseArguments(const std::vector<std::string>& arguments, ProgramOptions* options) {
  const char* envUnattended = getenv("KESTREL_UNATTENDED");
  // Unset, empty and "0" leave it off, and any other value turns it on. --unattended can only add
  // to this, as no option turns it off again.
  options->unattended = envUnattended && *envUnattended && strcmp(envUnattended, "0") != 0;
  for (size_t i = 0; i < arguments.size(); i++) {
    const std::string& argument = arguments[i];
    // A lone "-" counts as a name. A file whose name begins with a dash has to be given with a
    // folder in front, such as ".\-a.jpg".
    if (argument.size() > 1 && argument[0] == '-') {
      const int status = takeOption(arguments, &i, options);
      // 0 counts as an end too: it is what --help answers.
      if (status >= 0) return status;
    } else if (options->command.empty()) {
      options->command = argument;
    } else {
      options->files.push_back(argument);
    }
  }
  return checkCommand(*options);
}
