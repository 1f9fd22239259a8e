// A uniquely named folder in the temporary folder for one test, emptied and
// removed when the object goes (read-only files and empty subfolders too).
// Paths are UTF-8, so that tests can use names outside the ANSI code page.
#pragma once

#include <string>
#include <vector>

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder with a trailing backslash; empty when it could not be made.
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }
  bool valid() const { return !path_.empty(); }
  std::string file(const char* name) const { return path_ + name; }
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// The names of the files and folders inside the folder (UTF-8 path, trailing
// backslash), in no particular order.
std::vector<std::string> folderNames(const std::string& folder);

// Removes everything inside the folder (UTF-8 path, trailing backslash), and
// answers whether it is empty then.
bool emptyFolder(const std::string& folder);
