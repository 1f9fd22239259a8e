#include "host/JpegCheck.h"

#include <stdio.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "api/Owners.h"
#include "api/ScanCount.h"
#include "host/TextEncoding.h"

namespace {

// The library's error manager with the warnings kept. A fatal error is thrown
// out of error_exit, which the library's documentation allows as long as
// error_exit never returns (the library is built with unwind tables).
struct CheckErrors {
  jpeg_error_mgr manager;
  JpegWarnings* warnings;
};

struct FatalJpegError {};

std::string messageOf(j_common_ptr codec) {
  char text[JMSG_LENGTH_MAX];
  (*codec->err->format_message)(codec, text);
  return text;
}

void collectWarning(j_common_ptr codec, int level) {
  if (level >= 0) return;  // trace messages
  JpegWarnings* warnings = reinterpret_cast<CheckErrors*>(codec->err)->warnings;
  if (warnings->count++ == 0) warnings->first = messageOf(codec);
}

const std::string tooManyScansText = "more than " + std::to_string(largestScanCount) + " scans";

// Counted from the bytes, in a time that grows with the file, not the image:
// a flood is refused before the library decodes any of it over the image.
bool tooManyScans(FILE* file) {
  JpegScanCounter counter(largestScanCount);
  uint8_t chunk[16384];
  size_t got;
  while (!counter.finished() && (got = fread(chunk, 1, sizeof chunk, file)) > 0)
    counter.feed(chunk, got);
  clearerr(file);
  return counter.overLimit();
}

// Called by the library as it reads; a stop is thrown out of it as a fatal
// error is, which the library's frames let pass.
struct CheckProgress {
  jpeg_progress_mgr manager;
  const std::atomic<bool>* stop;
  JpegWarnings* warnings;
};

[[noreturn]] void throwFatal(j_common_ptr codec) {
  JpegWarnings* warnings = reinterpret_cast<CheckErrors*>(codec->err)->warnings;
  warnings->first = messageOf(codec);
  throw FatalJpegError{};
}

class Decompressor {
 public:
  Decompressor(JpegWarnings* warnings, const std::atomic<bool>* stop) {
    errors_.warnings = warnings;
    codec_.err = jpeg_std_error(&errors_.manager);
    errors_.manager.emit_message = collectWarning;
    errors_.manager.error_exit = throwFatal;
    jpeg_create_decompress(&codec_);
    progress_.manager.progress_monitor = checkProgress;
    progress_.stop = stop;
    progress_.warnings = warnings;
    codec_.progress = &progress_.manager;
  }
  ~Decompressor() { jpeg_destroy_decompress(&codec_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;

  void readAll(FILE* file) {
    jpeg_stdio_src(&codec_, file);
    jpeg_read_header(&codec_, TRUE);
    errors_.warnings->adobeInvertedCmyk =
        codec_.saw_Adobe_marker &&
        (codec_.jpeg_color_space == JCS_CMYK || codec_.jpeg_color_space == JCS_YCCK);
    codec_.scale_num = 1;
    codec_.scale_denom = 8;
    codec_.dct_method = JDCT_IFAST;
    codec_.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&codec_);
    std::vector<JSAMPLE> row(size_t(codec_.output_width) * size_t(codec_.output_components));
    JSAMPROW rows[1] = {row.data()};
    while (codec_.output_scanline < codec_.output_height) jpeg_read_scanlines(&codec_, rows, 1);
    jpeg_finish_decompress(&codec_);
  }

 private:
  static void checkProgress(j_common_ptr codec) {
    const CheckProgress* progress = reinterpret_cast<CheckProgress*>(codec->progress);
    if (progress->stop && *progress->stop) {
      progress->warnings->first = "the check was stopped";
      throw FatalJpegError{};
    }
    // The streams whose scans the count could not follow.
    if (reinterpret_cast<j_decompress_ptr>(codec)->input_scan_number > largestScanCount) {
      progress->warnings->first = tooManyScansText;
      throw FatalJpegError{};
    }
  }

  CheckErrors errors_;
  CheckProgress progress_ = {};
  jpeg_decompress_struct codec_;
};

}  // namespace

bool checkJpegData(const std::string& path, JpegWarnings* warnings, const std::atomic<bool>* stop) {
  OwnedFile file(_wfopen(widen(path).c_str(), L"rb"));
  if (!file) {
    warnings->first = "cannot open the file";
    return false;
  }
  if (tooManyScans(file.get())) {
    warnings->first = tooManyScansText;
    return false;
  }
  if (fseek(file.get(), 0, SEEK_SET) != 0) {
    warnings->first = "cannot read the file again";
    return false;
  }
  try {
    Decompressor decompressor(warnings, stop);
    decompressor.readAll(file.get());
  } catch (const FatalJpegError&) {
    return false;
  }
  return true;
}

BackgroundJpegCheck::BackgroundJpegCheck(std::string path) : path_(std::move(path)) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: warnings() checks on the caller's.
  }
}

BackgroundJpegCheck::~BackgroundJpegCheck() {
  abandoned_ = true;
  if (thread_.joinable()) thread_.join();
}

void BackgroundJpegCheck::run() {
  try {
    checkJpegData(path_, &warnings_, &abandoned_);
  } catch (const std::bad_alloc&) {
    // A check without memory finds nothing to warn of; the open itself says
    // whether the file could be read.
  }
  done_ = true;
}

const JpegWarnings& BackgroundJpegCheck::warnings() {
  if (thread_.joinable()) thread_.join();
  if (!done_) run();
  return warnings_;
}
