// A file written beside its target under "<target>.part" until the save that
// writes it is complete: removed when the object goes, unless it was put in
// place of its target. Every step of its writing is checked, the flush to the
// disk included, so a file that did not reach the disk whole never counts as
// written.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/Owners.h"

class PendingFile {
 public:
  explicit PendingFile(std::string target);
  // Written under `path` instead: one of several candidates for one target.
  PendingFile(std::string target, std::string path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::string& path() const { return path_; }
  const std::string& target() const { return target_; }
  // Open for writing while the file is being written, invalid before and after.
  HANDLE handle() const { return handle_.get(); }
  bool placed() const { return placed_; }

  // Creates the file empty (replacing a stale one) for writing.
  bool create(std::string* error);
  // Writes all the bytes.
  bool write(const std::vector<uint8_t>& bytes, std::string* error);
  // Flushes the file to the disk and closes it.
  bool finish(std::string* error);
  // Puts the finished file in place of its target; from then on it is kept.
  bool placeAtTarget(std::string* error);
  // Holds the bytes of the file at `existing` under this file's path, to put
  // them back later: a second name for the same file when the folder allows
  // it (nothing is copied), else a copy flushed to the disk.
  bool holdCopyOf(const std::string& existing, std::string* error);

 private:
  bool fail(const char* what, std::string* error) const;

  std::string target_;
  std::string path_;
  OwnedHandle handle_;
  bool placed_ = false;
};
