// The console host's command line: its arguments as UTF-8 text (read wide, so
// that every name survives), the name it goes by and its usage.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "host/SavePixels.h"
#include "host/StoredOptionsForgery.h"

enum ExitStatus {
  exitSuccess = 0,
  exitFailure = 1,
  exitUsage = 2,
  exitCancelled = 3,  // the user cancelled the options dialog
};

struct ProgramOptions {
  std::string command;
  std::vector<std::string> files;
  std::string plugin;
  bool unattended = false;
  // The module's answer to each call and its record are printed too.
  bool verbose = false;
  bool batch = false;
  bool qualityGiven = false;
  AcceptedSettings accepted;
  uint32_t targetBytes = 0;         // find's --target; 0 when none was given
  bool atMost = false;              // find's --at-most
  double minSsim = -1;              // find's --min-ssim; negative when none was given
  bool allowAboveOriginal = false;  // find's --allow-above-original
  std::string csvFile;              // curve's --csv
  std::string svgFile;              // curve's --svg
  int32_t workers = 0;              // --workers for the module's sizing; 0 as many as fit
  uint8_t stripKinds = 0;           // --strip: metadata kinds left out (host/MetadataReport.h)
  bool metadataChosen = false;      // --strip or --keep was given
  uint16_t dpi = 0;                 // --dpi: the print resolution saved; 0 the document's own
  bool qualitySame = false;         // --quality same: the original file's quality
  int sampling = 0;                 // --sampling: 420, 422 or 444; 0 when not given
  bool noRecord = false;            // --no-record: OUT without OUT.revert
  std::string outDir;               // --out-dir: save or find every file given into it
  unsigned jobs = 0;                // -j: files at once in a batch; 0 when not given
  PixelChoices pixels;              // --background: what the host does to the pixels first
  bool lossless = false;            // --lossless: the JPEG's coefficients copied, not compressed
  std::string reencodeOption;       // the first option given that needs the pixels compressed
};

// A number of bytes, whole or with decimals, optionally followed by a unit:
// K or k and M (1024 and 1024 K, as before), KiB and MiB the same, KB or kB
// (1000) and MB (1000000), B for bytes. False for anything else, for sizes
// that round to 0 and for sizes beyond 32 bits.
bool parseTargetSize(const std::string& text, uint32_t* bytes);

// The arguments after the program's own name, from the wide command line.
std::vector<std::string> commandLineArguments();

// What the user typed to run the host: $KESTREL_PROGRAM_NAME (the ./kestrel
// launcher sets it), else "kestrel-host". Messages and hints use it.
std::string programName();

// Parses the arguments (help and usage errors are printed); answers an exit
// status when the program should end at once, -1 otherwise.
int parseArguments(const std::vector<std::string>& arguments, ProgramOptions* options);
