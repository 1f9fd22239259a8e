// The host's own reading of a JPEG file that the module has opened: the module
// passes over the library's warnings (data cut short, corrupt entropy data)
// in silence and opens what it can, so the host reads the file once more to
// tell the user that the image may be incomplete.
#pragma once

#include <atomic>
#include <string>
#include <thread>

struct JpegWarnings {
  unsigned count = 0;
  std::string first;  // the library's text of the first warning
  // CMYK (or YCCK) data behind an Adobe marker: as Adobe's programs store it,
  // 0 is full ink, the inverse of what other programs and PAM files take.
  bool adobeInvertedCmyk = false;
};

// Reads the whole file with the library at 1/8 scale (the entropy data is all
// decoded, the pixels hardly) and collects its warnings. False when the file
// cannot be read at all; `warnings` then holds the library's error text in
// `first`.
// It stops, answering false, once `stop` is set (the answer is no longer
// wanted) or for a file of more scans than the module's limit of 256 (the
// module refuses such a file, and reading all of a hostile one took the host
// 20 s): counted from its bytes before anything is decoded, and at the scan
// past the limit for a stream the count could not follow.
bool checkJpegData(const std::string& path, JpegWarnings* warnings,
                   const std::atomic<bool>* stop = nullptr);

// The same check on a thread of its own, begun as the module starts to open
// the file, so that the two readings of it overlap instead of following each
// other. The object waits for its thread on every path; one destroyed before
// its warnings were asked for (the open failed) stops the check first.
class BackgroundJpegCheck {
 public:
  explicit BackgroundJpegCheck(std::string path);
  ~BackgroundJpegCheck();
  BackgroundJpegCheck(const BackgroundJpegCheck&) = delete;
  BackgroundJpegCheck& operator=(const BackgroundJpegCheck&) = delete;

  // Waits for the check (run here when no thread could be made) and answers it.
  const JpegWarnings& warnings();

 private:
  void run();

  std::string path_;
  JpegWarnings warnings_;
  bool done_ = false;
  std::atomic<bool> abandoned_{false};
  std::thread thread_;
};
