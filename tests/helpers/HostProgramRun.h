// Runs kestrel-host.exe as a user runs it, for the tests of the host program:
// its command line given as UTF-8 text (passed on wide, so that every name
// survives), its output and its exit status.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // stdout and stderr together, as the program wrote them (UTF-8)
};

// Runs the host with the arguments, with these environment variables set for
// it, and waits for it (a minute at most). `started`, when given, is told the
// new process's id at once.
ProgramRun runHost(const std::string& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment = {},
                   const std::function<void(DWORD processId)>& started = {});

// `path` in double quotes, for a command line.
std::string inQuotes(const std::string& path);

bool contains(const std::string& text, const std::string& part);

// A UTF-8 named file's presence and contents, through the wide API.
bool fileExists(const std::string& path);
std::string fileContents(const std::string& path);
bool writeFileContents(const std::string& path, const std::string& contents);
