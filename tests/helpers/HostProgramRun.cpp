/*
 * Starts the host program as a child process, collects what it prints and returns that with its
 * exit code; the quoting, text and file helpers serve the tests around such a run. The output
 * comes through an anonymous pipe whose write end the child inherits as both stdout and stderr.
 * The order of steps matters: the parent closes its own write end once the child runs, reads until
 * the pipe ends, and only then waits for the process.
 */
#include "helpers/HostProgramRun.h"

#include "api/Owners.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/PersistedState.h"
#include "host/TextEncoding.h"

namespace {

constexpr DWORD longestRun = 60000;

// Sets environment variables for as long as it lives, then puts the old values back.
class EnvironmentChange {
 public:
  explicit EnvironmentChange(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& variable : variables) {
      const std::wstring name = widen(variable.first);
      wchar_t old[1024];
      const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 1024);
      saved_.push_back(
          {name, length > 0 && length < 1024, std::wstring(old, length < 1024 ? length : 0)});
      SetEnvironmentVariableW(name.c_str(), widen(variable.second).c_str());
    }
  }
  ~EnvironmentChange() {
    // A null value deletes a variable, so one that was not set before disappears again.
    for (const Saved& saved : saved_)
      SetEnvironmentVariableW(saved.name.c_str(), saved.existed ? saved.value.c_str() : nullptr);
  }

 private:
  struct Saved {
    std::wstring name;
    bool existed;
    std::wstring value;
  };
  std::vector<Saved> saved_;
};

}  // namespace

ProgramRun runHost(const std::string& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   const std::function<void(DWORD processId)>& started) {
  // A save may show the options dialog, which reads and writes the module's
  // remembered state beside the host program: no test of that state runs
  // meanwhile.
  PersistedStateLock persistedState;
  ProgramRun run;
  // TRUE makes both ends of the pipe inheritable; the child needs that for the write end, and the
  // read end is taken out again below.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  OwnedHandle reader(readEnd), writer(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  // CreateProcessW may write into its command line buffer, so it gets a modifiable string.
  std::wstring commandLine =
      widen(inQuotes(testProgramFolder() + "kestrel-host.exe") + " " + arguments);
  PROCESS_INFORMATION process = {};
  {
    // With no environment block passed, the child copies this process's variables as it is
    // created, so the change has to last only through CreateProcessW.
    EnvironmentChange change(environment);
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
      return run;
  }
  OwnedHandle processHandle(process.hProcess), threadHandle(process.hThread);
  if (started) started(process.dwProcessId);
  writer.close();  // the child holds the only write end now: its exit ends the output
  char chunk[4096];
  DWORD got;
  // Reading comes before waiting: a child that fills the pipe blocks until someone reads, and
  // would never exit if the parent waited first.
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    run.output.append(chunk, got);
  WaitForSingleObject(process.hProcess, longestRun);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  return run;
}

std::string inQuotes(const std::string& path) { return "\"" + path + "\""; }

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool fileExists(const std::string& path) {
  return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string fileContents(const std::string& path) {
  OwnedHandle file(CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  std::string contents;
  char chunk[4096];
  DWORD got;
  while (file.valid() && ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
    contents.append(chunk, got);
  return contents;
}

bool writeFileContents(const std::string& path, const std::string& contents) {
  OwnedHandle file(CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // The checks stop at the first failure, so nothing is written through a handle that did not
  // open, and a short write counts as a failure.
  return file.valid() &&
         WriteFile(file.get(), contents.data(), DWORD(contents.size()), &written, nullptr) &&
         written == contents.size() && file.close();
}
