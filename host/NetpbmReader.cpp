// Netpbm headers come from anywhere: every number is capped while it is read,
// every size is checked against the file before anything is allocated.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "api/Owners.h"
#include "host/Netpbm.h"
#include "host/SystemError.h"
#include "host/TextEncoding.h"

namespace {

// Writes a byte into each page of a buffer that a read is to fill. Wine
// checks a read's buffer by reading each page and then writing it back: a
// page not yet touched is first mapped as the system's shared page of zeros,
// and the write then copies it and flushes that page from the TLB of every
// processor the process runs on, an interrupt to each of them. In a batch of
// 40 photographs 15 at once that was 0.18 s of its 0.41 s of system time; a
// page written first is simply a fresh page.
void writeEachPage(uint8_t* bytes, size_t count) {
  constexpr size_t pageBytes = 4096;
  for (size_t i = 0; i < count; i += pageBytes) bytes[i] = 0;
}

// A header reader over a file; every failure leaves a reason in `error`.
class HeaderReader {
 public:
  // The file is borrowed; readNetpbm owns and closes it. Header and raster share its one read
  // position, so whatever is consumed here decides where the pixels begin.
  explicit HeaderReader(FILE* file) : file_(file) {}

  int next() { return fgetc(file_); }

  // Skips whitespace and # comments; false at the end of the file.
  bool skipSpace() {
    for (;;) {
      int c = next();
      if (c == EOF) return false;
      // A comment runs to the end of its line; the loop then goes on, so several comments and
      // blank lines in a row are passed over.
      if (c == '#') {
        while (c != '\n' && c != '\r' && c != EOF) c = next();
        if (c == EOF) return false;
        continue;
      }
      if (!isspace(c)) {
        // The first byte of the next token goes back for the caller to read. C guarantees only one
        // byte of pushback, and no more than one is ever outstanding here.
        ungetc(c, file_);
        return true;
      }
    }
  }

  // A decimal number of at most `limit`, after optional whitespace.
  bool number(long limit, long* value, const char* what, std::string* error) {
    if (!skipSpace()) return fail(std::string("the header ends before the ") + what, error);
    long result = 0;
    int digits = 0;
    int c;
    while ((c = next()) != EOF && isdigit(c)) {
      // The limit is tested after each digit, so the product can't overflow a 32-bit long: with a
      // limit of 65535 the largest value formed is 655359. With 32767, "32768" passes as 3276 and
      // is refused at its last digit.
      result = result * 10 + (c - '0');
      if (result > limit)
        return fail(std::string("the ") + what + " is larger than " + std::to_string(limit), error);
      digits++;
    }
    // The byte that ended the number stays in the file: readPnmHeader needs it to check the
    // separator after the maxval.
    if (c != EOF) ungetc(c, file_);
    // No digit was read, as with "-5" or a letter; `value` is left alone.
    if (digits == 0) return fail(std::string("the ") + what + " is not a number", error);
    *value = result;
    return true;
  }

  // One whitespace-separated word of at most 63 characters.
  bool word(std::string* text, std::string* error) {
    if (!skipSpace()) return fail("the header ends early", error);
    text->clear();
    int c;
    while ((c = next()) != EOF && !isspace(c)) {
      if (text->size() >= 63) return fail("a header word is too long", error);
      text->push_back(char(c));
    }
    if (c != EOF) ungetc(c, file_);
    return true;
  }

  // The rest of a PAM header line, without leading blanks.
  bool restOfLine(std::string* text, std::string* error) {
    text->clear();
    int c;
    // Skips blanks and tabs only, unlike skipSpace: a line with nothing after its key must not
    // take its text from the next line.
    while ((c = next()) == ' ' || c == '\t') {
    }
    // The newline is consumed but not stored, and carriage returns are dropped, so a CR LF header
    // gives the same names. The end of the file also ends the line; the next word() then fails.
    while (c != EOF && c != '\n') {
      if (text->size() >= 255) return fail("a header line is too long", error);
      if (c != '\r') text->push_back(char(c));
      c = next();
    }
    return true;
  }

  // Answers false so that a caller can set the reason and return in one statement.
  static bool fail(const std::string& reason, std::string* error) {
    *error = reason;
    return false;
  }

 private:
  FILE* file_;
};

// 0 stands for "not given": the PAM reader refuses it for the sides and the depth, and readHeader
// refuses a maxval of 0 along with everything else that isn't 255.
struct Header {
  long width = 0;
  long height = 0;
  long depth = 0;
  long maxval = 0;
  int16_t mode = 0;
};

struct TupleType {
  const char* name;
  int16_t mode;
  int leastDepth;
};

// leastDepth is the colour channels plus one when the name includes alpha: 4 for CMYK, 5 for
// CMYK_ALPHA. A larger DEPTH is accepted, and the mode is the same with or without alpha.
const TupleType tupleTypes[] = {
    {"GRAYSCALE", plugInModeGrayScale, 1}, {"GRAYSCALE_ALPHA", plugInModeGrayScale, 2},
    {"RGB", plugInModeRGBColor, 3},        {"RGB_ALPHA", plugInModeRGBColor, 4},
    {"CMYK", plugInModeCMYKColor, 4},      {"CMYK_ALPHA", plugInModeCMYKColor, 5},
};

// P5 and P6 files don't state a depth, so readHeader passes it: 1 or 3.
bool readPnmHeader(HeaderReader& reader, int depth, Header* header, std::string* error) {
  header->depth = depth;
  header->mode = depth == 1 ? plugInModeGrayScale : plugInModeRGBColor;
  if (!reader.number(maxDocumentSide, &header->width, "width", error) ||
      !reader.number(maxDocumentSide, &header->height, "height", error) ||
      !reader.number(65535, &header->maxval, "maxval", error))
    return false;
  // Exactly one whitespace byte separates the header from the raster.
  const int c = reader.next();
  // Further whitespace must not be skipped: a first sample of 10 or 32 looks like a newline or a
  // space, and losing it would shift the whole raster.
  if (c == EOF || !isspace(c)) return HeaderReader::fail("no whitespace after the maxval", error);
  return true;
}

// The fields may come in any order, so what depends on two of them is checked only after ENDHDR.
bool readPamHeader(HeaderReader& reader, Header* header, std::string* error) {
  const TupleType* tupleType = nullptr;
  for (;;) {
    std::string key;
    if (!reader.word(&key, error)) return HeaderReader::fail("the header has no ENDHDR", error);
    if (key == "ENDHDR") {
      int c = reader.next();
      // Accepts LF or CR LF, and nothing else, before the raster.
      if (c == '\r') c = reader.next();
      if (c != '\n') return HeaderReader::fail("ENDHDR is not followed by a newline", error);
      break;
    }
    bool ok = true;
    if (key == "WIDTH") {
      ok = reader.number(maxDocumentSide, &header->width, "width", error);
    } else if (key == "HEIGHT") {
      ok = reader.number(maxDocumentSide, &header->height, "height", error);
    } else if (key == "DEPTH") {
      ok = reader.number(maxDocumentChannels, &header->depth, "depth", error);
    } else if (key == "MAXVAL") {
      ok = reader.number(65535, &header->maxval, "maxval", error);
    } else if (key == "TUPLTYPE") {
      std::string name;
      ok = reader.restOfLine(&name, error);
      tupleType = nullptr;
      for (const TupleType& candidate : tupleTypes)
        if (name == candidate.name) tupleType = &candidate;
      // `ok` is tested first so that a reason left by restOfLine isn't replaced by this one.
      if (ok && !tupleType)
        return HeaderReader::fail("TUPLTYPE " + name + " is not supported", error);
    } else {
      return HeaderReader::fail("unknown header field " + key, error);
    }
    if (!ok) return false;
  }
  if (header->width == 0 || header->height == 0 || header->depth == 0)
    return HeaderReader::fail("WIDTH, HEIGHT and DEPTH must be given and not 0", error);
  if (tupleType) {
    // DEPTH may stand after TUPLTYPE, so the two can't be compared inside the loop.
    if (header->depth < tupleType->leastDepth)
      return HeaderReader::fail(std::string("TUPLTYPE ") + tupleType->name + " needs DEPTH " +
                                    std::to_string(tupleType->leastDepth) + " or more",
                                error);
    header->mode = tupleType->mode;
  } else {
    // Depth 2 is gray with one extra channel. Depth 4 becomes RGB with one extra channel; CMYK has
    // to be named by TUPLTYPE.
    header->mode = header->depth <= 2 ? plugInModeGrayScale : plugInModeRGBColor;
  }
  return true;
}

bool readHeader(FILE* file, Header* header, std::string* error) {
  HeaderReader reader(file);
  const int p = reader.next();
  const int kind = reader.next();
  bool ok;
  if (p == 'P' && kind == '5') {
    ok = readPnmHeader(reader, 1, header, error);
  } else if (p == 'P' && kind == '6') {
    ok = readPnmHeader(reader, 3, header, error);
  } else if (p == 'P' && kind == '7') {
    ok = readPamHeader(reader, header, error);
  } else {
    return HeaderReader::fail("not a PGM (P5), PPM (P6) or PAM (P7) file", error);
  }
  if (!ok) return false;
  // Catches the zeros of PGM and PPM files; a PAM header with a zero side has already been
  // refused.
  if (header->width < 1 || header->height < 1)
    return HeaderReader::fail("the width and height must be at least 1", error);
  // The readers let a maxval up to 65535 through so that a file with 16-bit samples is refused
  // with this plainer reason.
  if (header->maxval != 255)
    return HeaderReader::fail(
        "maxval " + std::to_string(header->maxval) + " is not supported (only 255)", error);
  return true;
}

// Bytes from the current position to the end of the file.
long long bytesLeft(FILE* file) {
  // 64-bit offsets, as a long has 32 bits on Windows and a raster can pass 2 GB. A failure gives a
  // negative number, which is below any raster size, so readNetpbm refuses the file.
  const long long here = ftello64(file);
  if (here < 0 || fseeko64(file, 0, SEEK_END) != 0) return -1;
  const long long end = ftello64(file);
  // Goes back to the first byte of the raster, where readNetpbm's fread has to start.
  if (fseeko64(file, here, SEEK_SET) != 0) return -1;
  return end - here;
}

// The raster of a checked file, read at its offsets through a handle of its
// own (large reads, no stream buffer in between).
class FileRows : public OutsideRows {
 public:
  FileRows(HANDLE file, std::string path, uint64_t rasterOffset, size_t rowBytes)
      : file_(file), path_(std::move(path)), rasterOffset_(rasterOffset), rowBytes_(rowBytes) {}
  ~FileRows() override { CloseHandle(file_); }
  FileRows(const FileRows&) = delete;
  FileRows& operator=(const FileRows&) = delete;

  bool read(int32_t top, int32_t count, uint8_t* into, std::string* error) override {
    writeEachPage(into, size_t(count) * rowBytes_);
    uint64_t offset = rasterOffset_ + uint64_t(top) * rowBytes_;
    size_t left = size_t(count) * rowBytes_;
    while (left > 0) {
      // ReadFile counts in 32 bits; one call stays well below that.
      const DWORD chunk = left > (1u << 30) ? DWORD(1u << 30) : DWORD(left);
      OVERLAPPED at = {};
      at.Offset = DWORD(offset);
      at.OffsetHigh = DWORD(offset >> 32);
      DWORD got = 0;
      if (!ReadFile(file_, into, chunk, &got, &at) || got == 0) {
        *error =
            path_ + ": the file ends or cannot be read before row " + std::to_string(top + count);
        return false;
      }
      into += got;
      offset += got;
      left -= got;
    }
    return true;
  }

 private:
  HANDLE file_;
  std::string path_;
  uint64_t rasterOffset_;
  size_t rowBytes_;
};

// Checks the header and the length of the file just opened as `input` (null
// when it could not be); `input` is left at the first byte of the raster.
bool checkNetpbm(const std::string& path, FILE* input, Header* header, std::string* error) {
  if (!input) {
    *error = path + ": cannot open (" + strerror(errno) + ")";
    return false;
  }
  if (!readHeader(input, header, error)) {
    *error = path + ": " + *error;
    return false;
  }
  const long long raster = (long long)header->width * header->height * header->depth;
  if (bytesLeft(input) < raster) {
    *error = path + ": the file ends before its " + std::to_string(raster) + " bytes of pixels";
    return false;
  }
  return true;
}

}  // namespace

bool netpbmImageBytes(const std::string& path, uint64_t* bytes) {
  OwnedFile input(_wfopen(widen(path).c_str(), L"rb"));
  Header header;
  std::string error;
  if (!input || !readHeader(input.get(), &header, &error)) return false;
  *bytes = uint64_t(header.width) * uint64_t(header.height) * uint64_t(header.depth);
  return true;
}

bool openNetpbmRows(const std::string& path, Document* document, std::string* error) {
  Header header;
  OwnedFile input(_wfopen(widen(path).c_str(), L"rb"));
  if (!checkNetpbm(path, input.get(), &header, error)) return false;
  const long long rasterOffset = ftello64(input.get());
  // Held open for the whole save without keeping others from the file: one
  // that changes meanwhile ends the save with a reason, never garbage past
  // its end.
  HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = path + ": cannot open (" + systemErrorText(GetLastError()) + ")";
    return false;
  }
  std::unique_ptr<OutsideRows> rows(new FileRows(file, path, uint64_t(rasterOffset),
                                                 size_t(header.width) * size_t(header.depth)));
  Document result;
  if (!result.describe(int32_t(header.width), int32_t(header.height), header.mode,
                       int(header.depth), std::move(rows), error)) {
    *error = path + ": " + *error;
    return false;
  }
  result.path = path;
  *document = std::move(result);
  return true;
}

bool readNetpbm(const std::string& path, Document* document, std::string* error) {
  OwnedFile input(_wfopen(widen(path).c_str(), L"rb"));
  Header header;
  if (!checkNetpbm(path, input.get(), &header, error)) return false;
  Document result;
  if (!result.create(int32_t(header.width), int32_t(header.height), header.mode, int(header.depth),
                     error)) {
    *error = path + ": " + *error;
    return false;
  }
  writeEachPage(result.samples(), result.byteCount());
  if (fread(result.samples(), 1, result.byteCount(), input.get()) != result.byteCount()) {
    *error = path + ": read error";
    return false;
  }
  result.path = path;
  *document = std::move(result);
  return true;
}
