// kestrel-host.exe as a user runs it: what it prints, what it leaves on disk
// and its exit status, with the module's alert answered unattended.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/Owners.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "host/RevertStore.h"

namespace {

struct ProgramRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // stdout and stderr together
};

// Runs kestrel-host.exe with the arguments and waits for it (a minute at most).
ProgramRun runHost(const std::string& arguments) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
  OwnedHandle reader(readEnd), writer(writeEnd);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  std::string commandLine = "\"" + testProgramFolder() + "kestrel-host.exe\" " + arguments;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process))
    return run;
  OwnedHandle processHandle(process.hProcess), threadHandle(process.hThread);
  writer.close();  // the child holds the only write end now: its exit ends the output
  char chunk[4096];
  DWORD got;
  while (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) && got > 0)
    run.output.append(chunk, got);
  WaitForSingleObject(process.hProcess, 60000);
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  return run;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    output = std::string(scratch.path()) + ".jpg";
    const std::string program = testProgramFolder() + "kestrel-host.exe";
    ASSERT_NE(GetFileAttributesA(program.c_str()), INVALID_FILE_ATTRIBUTES)
        << program << " is not built";
  }
  void TearDown() override {
    DeleteFileA(output.c_str());
    DeleteFileA(revertPathFor(output).c_str());
  }
  ScratchFile scratch;
  std::string output;
};

TEST_F(HostProgram, UnattendedRunPrintsTheAlertAndClosesIt) {
  const ProgramRun run =
      runHost("--unattended open Z:\\no\\such\\folder\\missing.jpg \"" + output + ".ppm\"");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_TRUE(contains(run.output,
                       "ALERT: The operation could not be completed because of an I/O error. #7"))
      << run.output;
  EXPECT_TRUE(contains(run.output, "closed it with OK")) << run.output;
  EXPECT_TRUE(contains(run.output, "ReadStart        1, failed")) << run.output;
  EXPECT_EQ(GetFileAttributesA((output + ".ppm").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HostProgram, BatchSaveWritesTheFileAndItsRecord) {
  const ProgramRun run = runHost("--unattended save \"" + testImage("testorig.ppm") + "\" \"" +
                                 output + "\" --quality 90 --progressive");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_FALSE(contains(run.output, "OptionsStart")) << "batch mode runs only the write selectors";
  EXPECT_TRUE(contains(run.output, "quality 90")) << run.output;
  DecodedJpeg written;
  ASSERT_TRUE(decodeJpegFile(output.c_str(), &written)) << written.error;
  EXPECT_TRUE(written.progressive);
  EXPECT_EQ(readWholeFile(revertPathFor(output).c_str()).size(), 20u);
}

TEST_F(HostProgram, WrongUsageIsExplained) {
  const struct Case {
    const char* arguments;
    const char* explanation;
  } cases[] = {
      {"", "no command given"},
      {"paint a.jpg", "unknown command paint"},
      {"save a.ppm", "save takes 2 file names"},
      {"open a.jpg b.png", "open writes .pgm, .ppm or .pam"},
      {"save a.ppm b.jpg --quality 101", "--quality needs a number from 0 to 100"},
      {"save a.ppm b.jpg --region middle", "--region needs both, fore or back"},
      {"estimate a.ppm --progressive", "the save settings belong to the save command"},
      {"about --colour", "unknown option --colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = runHost(c.arguments);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_TRUE(contains(run.output, c.explanation)) << run.output;
  }
  const ProgramRun help = runHost("--help");
  EXPECT_EQ(help.exitCode, 0u);
  EXPECT_TRUE(contains(help.output, "usage: kestrel-host")) << help.output;
}

TEST_F(HostProgram, ForeignModuleIsRefused) {
  const ProgramRun run = runHost("--plugin \"" + testProgramFolder() + "kestrel_tests.exe\" about");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_TRUE(contains(run.output, "no PIPL resource")) << run.output;
}

}  // namespace
