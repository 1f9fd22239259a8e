// kestrel-host.exe as a user runs it: what it prints, what it leaves on disk
// and its exit status, with the module's alert answered unattended.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "helpers/FileBytes.h"
#include "helpers/HostProgramRun.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "helpers/ScratchFolder.h"
#include "helpers/StoredRecord.h"
#include "host/Netpbm.h"
#include "host/RevertStore.h"
#include "host/TextEncoding.h"
#include "host/WindowText.h"

namespace {

// Runs kestrel-host.exe through runHost and judges it by its exit status, its printed text and the
// files it leaves. The statuses met here are 0 for done, 1 for a failure, 2 for wrong usage and 3
// for a cancelled options dialog. The HostProgram fixture names one .jpg beside a scratch file and
// removes it and its record afterwards; tests that write under other names delete those
// themselves. Runs that may open a window pass --unattended, except the cancel test, where
// PersonWhoCancels watches from a second thread and needs the process id that runHost hands out.
constexpr int optionsDialogId = 101;
constexpr int aboutDialogId = 118;

class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    output = std::string(scratch.path()) + ".jpg";
    const std::string program = testProgramFolder() + "kestrel-host.exe";
    // A failed ASSERT in SetUp keeps the test body from running, so a program that was not built
    // gives this one message and not a string of odd failures.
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
  // A JPEG's first bytes and nothing after them: the host hands it over, the
  // library refuses it.
  const std::string broken = output + ".broken.jpg";
  // Four marker bytes and the seven letters of "garbage" make the 11. The escape \xE0 ends before
  // the g, which is not a hexadecimal digit.
  ASSERT_TRUE(writeFileContents(broken, std::string("\xFF\xD8\xFF\xE0garbage", 11)));
  const ProgramRun run = runHost("--unattended open \"" + broken + "\" \"" + output + ".ppm\"");
  DeleteFileA(broken.c_str());
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_TRUE(contains(
      run.output, "ALERT: The operation could not be completed because of an unkown error. #1"))
      << run.output;
  EXPECT_TRUE(contains(run.output, "closed it with OK")) << run.output;
  EXPECT_TRUE(contains(run.output, "ReadStart        1, failed")) << run.output;
  // A failed open must not leave an output picture, not even an empty one.
  EXPECT_EQ(GetFileAttributesA((output + ".ppm").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(HostProgram, BatchSaveWritesTheFileAndItsRecord) {
  const ProgramRun run = runHost("--unattended save \"" + testImage("testorig.ppm") + "\" \"" +
                                 output + "\" --quality 90 --progressive");
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // Settings on the command line take the place of the dialog, so the options selectors must not
  // appear in the log.
  EXPECT_FALSE(contains(run.output, "OptionsStart")) << "batch mode runs only the write selectors";
  EXPECT_TRUE(contains(run.output, "quality 90")) << run.output;
  DecodedJpeg written;
  ASSERT_TRUE(decodeJpegFile(output.c_str(), &written)) << written.error;
  EXPECT_TRUE(written.progressive);
  EXPECT_EQ(readWholeFile(revertPathFor(output).c_str()).size(), 32u);

  // Without a record: the JPEG alone, and the earlier record goes with the file it named.
  for (const char* command : {"save", "find"}) {
    SCOPED_TRACE(command);
    // Makes sure there is a record to remove: the first pass finds the one from the save above,
    // the second the stale one written at the end of the first pass.
    ASSERT_TRUE(fileExists(revertPathFor(output)));
    const std::string settings = std::string(command) == "save" ? "--quality 40" : "--target 5K";
    const ProgramRun bare =
        runHost(std::string("--unattended ") + command + " " + inQuotes(testImage("testorig.ppm")) +
                " " + inQuotes(output) + " --no-record " + settings);
    ASSERT_EQ(bare.exitCode, 0u) << bare.output;
    EXPECT_FALSE(fileExists(revertPathFor(output))) << bare.output;
    EXPECT_TRUE(contains(bare.output, "(no record)")) << bare.output;
    ASSERT_TRUE(decodeJpegFile(output.c_str(), &written)) << written.error;
    // The save before this loop was progressive and these runs are not, so in the first pass this
    // also proves that the JPEG was really replaced.
    EXPECT_FALSE(written.progressive);
    // Any contents will do, since the next run has to delete the file whatever it holds. After the
    // last pass TearDown removes it.
    ASSERT_TRUE(writeFileContents(revertPathFor(output), "stale"));
  }
}

// --smaller as the user types it: a save, a find and a batch save leave it in
// the record beside their files, the record says so, and the estimate's
// table offers the switch the other way.
TEST_F(HostProgram, SmallerFlagReachesTheRecordsAndTheEstimate) {
  const std::string input = inQuotes(testImage("testorig.ppm"));
  ScratchFolder folder;
  ASSERT_TRUE(folder.valid());
  // Reads the record beside a JPEG and answers whether bit 0x80 of its flags is set, the bit that
  // --smaller leaves there. A record that cannot be decoded fails the test here, and the answer
  // then comes from a zeroed structure.
  auto smallerFileIn = [](const std::string& jpeg) {
    StoredOptions record = {};
    EXPECT_TRUE(storedOptionsOf(loadRevertInfo(jpeg, storedRecordSize()), &record)) << jpeg;
    return (record.originalFlags & 0x80) != 0;
  };
  for (const char* command : {"save", "find"}) {
    SCOPED_TRACE(command);
    const std::string rest = std::string(command) == "save" ? " --quality 70" : " --target 5K";
    // Both runs write the same output, with the flag first and then without, so the second has to
    // clear the bit in the record that the first left.
    for (bool given : {true, false}) {
      const ProgramRun run = runHost(std::string("--unattended ") + command + " " + input + " " +
                                     inQuotes(output) + rest + (given ? " --smaller" : ""));
      ASSERT_EQ(run.exitCode, 0u) << run.output;
      EXPECT_EQ(smallerFileIn(output), given);
      EXPECT_TRUE(contains(run.output, given ? "smaller file yes" : "smaller file no"))
          << run.output;
    }
  }
  // A batch names its own outputs: testorig.ppm becomes testorig.jpg in the folder given by
  // --out-dir, with its record beside it.
  const ProgramRun batch = runHost("--unattended save " + input + " --out-dir " +
                                   inQuotes(folder / "out") + " --smaller -j 1");
  ASSERT_EQ(batch.exitCode, 0u) << batch.output;
  EXPECT_TRUE(smallerFileIn(folder / "out\\testorig.jpg"));
  for (bool given : {false, true}) {
    const ProgramRun estimate =
        runHost("--unattended estimate " + input + (given ? " --smaller" : ""));
    ASSERT_EQ(estimate.exitCode, 0u) << estimate.output;
    EXPECT_TRUE(contains(estimate.output, given ? "smaller file off" : "smaller file on"))
        << estimate.output;
  }
}

TEST_F(HostProgram, WrongUsageIsExplained) {
  // Arguments as typed and a part of the message they must bring. The files named need not exist:
  // the command line is judged before any of them is opened, which status 2 shows, as against 1
  // for a file that fails.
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
      {"open a.jpg b.ppm --progressive", "the save settings belong to the save, find, estimate"},
      {"find a.ppm b.jpg", "find needs --target SIZE or --min-ssim X"},
      {"save a.jpg b.jpg --strip exif,location",
       "--strip needs a list of exif, gps, xmp, iptc, icc"},
      {"save a.jpg b.jpg --strip", "--strip needs a list"},
      {"estimate a.jpg --strip all", "--strip and --keep belong to the save and find commands"},
      {"curve a.jpg --keep", "--strip and --keep belong to the save and find commands"},
      {"find a.jpg b.jpg --target 5K --quality same", "find chooses the quality itself"},
      {"estimate a.jpg --quality same", "--quality same belongs to the save command"},
      {"find a.ppm --out-dir d --target 5K --workers 2", "--workers belongs to a find of one file"},
      {"find a.ppm b.jpg --min-ssim 0.9 --allow-above-original",
       "--allow-above-original belongs to a find with --target SIZE"},
      {"find a.ppm b.jpg --at-most", "find needs --target SIZE"},
      {"find a.ppm b.jpg --min-ssim 1.5", "--min-ssim needs a number from 0 to 1"},
      {"find a.ppm b.jpg --min-ssim 0.9 --at-most", "--at-most needs --target SIZE"},
      {"curve a.ppm --quality 50", "curve chooses the quality itself"},
      {"estimate a.ppm --csv c.csv", "--csv and --svg belong to the curve command"},
      {"curve a.ppm --workers 0", "--workers needs a number from 1 to 64"},
      {"open a.jpg b.ppm --workers 2", "--workers belongs to the find, estimate and curve"},
      {"find a.ppm b.jpg --target 5K --quality 80", "find chooses the quality itself"},
      {"find a.ppm b.jpg --target 5Kb", "--target needs a size such as 500000 (bytes), 200K"},
      {"estimate a.ppm --no-record", "--no-record belongs to the save and find commands"},
      {"open a.jpg --out-dir d", "--out-dir belongs to the save and find commands"},
      {"save a.ppm b.jpg -j 2", "-j belongs to a batch: use --out-dir DIR"},
      {"save --out-dir d", "save --out-dir DIR takes one file name or more"},
      {"save a.ppm --out-dir d -j 0", "-j needs a number of files at once"},
      {"find a.ppm b.jpg --target", "--target needs a size"},
      {"save a.ppm b.jpg --target 5K", "--target, --at-most and --min-ssim belong to the find"},
      {"estimate a.ppm --at-most", "--target, --at-most and --min-ssim belong to the find"},
      {"about --colour", "unknown option --colour"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    // No --unattended is needed, as these runs end before the host has anything to show.
    const ProgramRun run = runHost(c.arguments);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_TRUE(contains(run.output, c.explanation)) << run.output;
  }
  // Help that was asked for is a success, hence 0 and not the 2 of a wrong command line.
  const ProgramRun help = runHost("--help");
  EXPECT_EQ(help.exitCode, 0u);
  EXPECT_TRUE(contains(help.output, "usage: kestrel-host")) << help.output;
}

TEST_F(HostProgram, ForeignModuleIsRefused) {
  // The test program itself stands in for a plug-in: a sound Windows executable without the
  // resource that describes a plug-in, so the refusal is about that resource and not about a
  // damaged file.
  const ProgramRun run = runHost("--plugin \"" + testProgramFolder() + "kestrel_tests.exe\" about");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_TRUE(contains(run.output, "no PIPL resource")) << run.output;
}

TEST_F(HostProgram, HintsUseTheNameTheUserTyped) {
  // Environment variables for the run. This one replaces the name kestrel-host in the messages and
  // in the usage line, so that a hint can be typed back as it stands.
  const std::vector<std::pair<std::string, std::string>> launcher = {
      {"KESTREL_PROGRAM_NAME", "./kestrel"}};
  const ProgramRun run = runHost("paint", launcher);
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_TRUE(contains(run.output,
                       "./kestrel: unknown command paint\n(./kestrel --help tells how to use it)"))
      << run.output;
  const ProgramRun help = runHost("--help", launcher);
  EXPECT_TRUE(contains(help.output, "usage: ./kestrel [--plugin DLL]")) << help.output;
}

// Names from three scripts: one that the ANSI code page holds (the module is
// given the full path) and two that it does not (the module is given the
// short 8.3 form). The host reads, writes and prints them all as they are.
TEST(HostProgramNames, NamesOfAnyScriptAreSavedOpenedAndPrinted) {
  for (const char* name : {"café", "Привет", "日本語"}) {
    SCOPED_TRACE(name);
    // A folder for each name, so no earlier file can be taken for the result of this pass.
    ScratchFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string input = folder / (std::string(name) + ".ppm");
    const std::string saved = folder / (std::string(name) + ".jpg");
    const std::string reopened = folder / (std::string(name) + " again.ppm");
    // Copied with the wide function, because CopyFileA can only take names that the ANSI code page
    // holds.
    ASSERT_TRUE(CopyFileW(widen(testImage("testorig.ppm")).c_str(), widen(input).c_str(), FALSE));

    const ProgramRun save =
        runHost("--unattended save " + inQuotes(input) + " " + inQuotes(saved) + " --quality 80");
    EXPECT_EQ(save.exitCode, 0u) << save.output;
    EXPECT_TRUE(contains(save.output, "read " + input + ": 227 x 149 RGB")) << save.output;
    EXPECT_TRUE(contains(save.output, "wrote " + saved + " (record in " + saved + ".revert)"))
        << save.output;
    EXPECT_EQ(fileContents(saved + ".revert").size(), 32u);

    const ProgramRun open =
        runHost("--unattended open " + inQuotes(saved) + " " + inQuotes(reopened));
    EXPECT_EQ(open.exitCode, 0u) << open.output;
    // The size has to survive the whole way: PPM to JPEG under the same script's name, and back to
    // PPM.
    EXPECT_TRUE(contains(open.output, "opened " + saved + ": 227 x 149 RGB")) << open.output;
    Document document;
    std::string error;
    EXPECT_TRUE(readNetpbm(reopened, &document, &error)) << error;
    EXPECT_EQ(document.width(), 227);
  }
}

TEST_F(HostProgram, FailuresSayWhatTheSystemSays) {
  // Relies on there being no such folder on drive Z, whether or not the drive exists.
  const ProgramRun run = runHost("--unattended save " + inQuotes(testImage("testorig.ppm")) +
                                 " \"Z:\\no\\such\\folder\\café.jpg\" --quality 5");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  // The message names the .part file because that is the one the host tries to create. Error 3 is
  // the system's ERROR_PATH_NOT_FOUND: the folder is missing, not just the file, which would be 2.
  EXPECT_TRUE(contains(run.output, "Z:\\no\\such\\folder\\café.jpg.part: cannot create ("))
      << run.output;
  EXPECT_TRUE(contains(run.output, ", error 3)")) << run.output;
  EXPECT_FALSE(contains(run.output, "(error 3)")) << "the system's words come with the number";

  // A name outside the ANSI code page that names no file: the system's
  // answer, not a complaint about the name.
  const std::string missing = std::string(scratch.path()) + " Нет.jpg";
  const ProgramRun open =
      runHost("--unattended open " + inQuotes(missing) + " " + inQuotes(output + ".ppm"));
  EXPECT_EQ(open.exitCode, 1u) << open.output;
  EXPECT_TRUE(contains(open.output, missing + ": no such file")) << open.output;
}

TEST_F(HostProgram, SmoothingRegionIsReportedAsTheModuleUsedIt) {
  // Each case asks for the same region and differs only in the channel count, which decides what
  // the module can do with it. The line break in "region fore\n" matters: it makes sure that no
  // remark in brackets follows.
  const struct Case {
    const char* what;
    int channels;
    const char* region;
  } cases[] = {
      {"no alpha channel: the module smooths it all", 3,
       "region both (fore asked for, but the document has no alpha channel)"},
      {"an alpha channel to confine it to", 4, "region fore\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document document;
    std::string error;
    ASSERT_TRUE(document.create(32, 16, plugInModeRGBColor, c.channels, &error)) << error;
    // PAM for both cases, because a PPM cannot hold the fourth channel.
    const std::string input = output + ".pam";
    ASSERT_TRUE(writeNetpbm(input, document, &error)) << error;
    const ProgramRun run = runHost("--unattended save " + inQuotes(input) + " " + inQuotes(output) +
                                   " --region fore --smoothing 40");
    // Deleted before the checks, since TearDown does not know this name.
    DeleteFileA(input.c_str());
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(contains(run.output, c.region)) << run.output;
  }
}

TEST_F(HostProgram, SaveUnderAnotherExtensionWarnsAndWritesAJpeg) {
  const std::string png = output + ".png";
  const ProgramRun run = runHost("--unattended save " + inQuotes(testImage("testorig.ppm")) + " " +
                                 inQuotes(png) + " --quality 60");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  // The odd extension brings a warning only: the status stays 0 and the file is still a JPEG, as
  // the decoding below shows.
  EXPECT_TRUE(contains(run.output, "warning: " + png + " does not end in .jpg or .jpeg"))
      << run.output;
  DecodedJpeg written;
  EXPECT_TRUE(decodeJpegFile(png.c_str(), &written)) << written.error;
  // TearDown removes only the fixture's own output and its record, so this pair goes here.
  DeleteFileA(png.c_str());
  DeleteFileA(revertPathFor(png).c_str());
}

TEST_F(HostProgram, AboutIsShownOrSaidToBeMissing) {
  const ProgramRun run = runHost("--unattended --verbose about");
  // The module is asked for the dialog first, and each answer has its own expected outcome, so the
  // test holds for a module with the box and for one without.
  if (kestrelModule().hasDialog(aboutDialogId)) {
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(contains(run.output, "About            0, done")) << run.output;
  } else {
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_TRUE(contains(run.output, "has no About box yet")) << run.output;
    EXPECT_FALSE(contains(run.output, "done")) << "nothing was shown";
  }
}

TEST_F(HostProgram, UnattendedSaveGoesThroughTheOptionsDialog) {
  // No quality or other save setting is given, which is what sends the save to the options dialog.
  const ProgramRun run = runHost("--unattended --verbose save " +
                                 inQuotes(testImage("testorig.ppm")) + " " + inQuotes(output));
  // Without the dialog the host has to stop early: it names the option that avoids the dialog,
  // does not call the module's options selector and writes no file.
  if (!kestrelModule().hasDialog(optionsDialogId)) {
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_TRUE(contains(run.output, "has no options dialog yet")) << run.output;
    EXPECT_TRUE(contains(run.output, "--quality 75")) << "the way out is named";
    EXPECT_FALSE(contains(run.output, "OptionsStart")) << "the module is not asked";
    EXPECT_FALSE(fileExists(output));
    return;
  }
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  const size_t readout = run.output.find("dialog readout: ");
  ASSERT_NE(readout, std::string::npos) << run.output;
  // 16 is the length of "dialog readout: ", so this is the first character after it; a line break
  // there would mean an empty readout.
  EXPECT_NE(run.output[readout + 16], '\n') << "the readout line is not empty";
  EXPECT_TRUE(contains(run.output, "OptionsStart     0, done")) << run.output;
  DecodedJpeg written;
  EXPECT_TRUE(decodeJpegFile(output.c_str(), &written)) << written.error;
}

// 96 megapixels through the dialog, which the large-address-aware host can
// hold beside its panes and coefficients: the file that "OK" writes (the
// dialog run's own stream) is byte for byte the batch save of the settings
// that the dialog accepted. Those are the last settings of whichever dialog
// test ran before in this prefix, so every one of them is carried over.
TEST_F(HostProgram, LargeImageSavedThroughTheDialogEqualsTheBatchSave) {
  Document document;
  std::string error;
  // 12000 * 8000 pixels of three bytes are 288,000,000 bytes.
  ASSERT_TRUE(document.create(12000, 8000, plugInModeRGBColor, 3, &error)) << error;
  uint8_t* sample = document.samples();
  for (int32_t y = 0; y < 8000; y++) {
    for (int32_t x = 0; x < 12000; x++, sample += 3) {
      // Slopes in the first channel and finer patterns in the other two, so that the JPEG has real
      // detail to code. The largest product, 11999 * 7999 = 95,980,001, stays well within int32_t.
      sample[0] = uint8_t(x / 47 + y / 13);
      sample[1] = uint8_t((x ^ y) >> 4);
      sample[2] = uint8_t((x * y) >> 11);
    }
  }
  const std::string input = output + ".ppm";
  ASSERT_TRUE(writeNetpbm(input, document, &error)) << error;
  // Gives up the test's own copy of the samples before the host has to load the same picture.
  document = Document();
  const ProgramRun dialog =
      runHost("--unattended --verbose save " + inQuotes(input) + " " + inQuotes(output));
  ASSERT_EQ(dialog.exitCode, 0u) << dialog.output;
  EXPECT_TRUE(contains(dialog.output, "OptionsStart     0, done")) << dialog.output;
  // The record beside the dialog's file tells which settings were in force, as the dialog may
  // start from any.
  StoredOptions accepted = {};
  ASSERT_TRUE(storedOptionsOf(fileBytes(revertPathFor(output)), &accepted));
  const std::string batchOutput = output + ".batch.jpg";
  // Turns the record back into command line options. A save setting left out here would make the
  // two files differ whenever the dialog had it switched on.
  std::string settings = " --quality " + std::to_string(accepted.quality) + " --smoothing " +
                         std::to_string(accepted.smoothing);
  if (accepted.progressive) settings += " --progressive";
  if (accepted.betterImage) settings += " --better-image";
  // Bit 0x40 of the flags stands for 4:2:2 sampling and 0x80 for the smaller file.
  if (accepted.originalFlags & 0x40) settings += " --sampling 422";
  if (accepted.originalFlags & 0x80) settings += " --smaller";
  // The other way round from the switches above: the option exists to turn the optimizing off, so
  // it is added when the record says that it was off.
  if (!accepted.optimizeHuffman) settings += " --no-optimize-huffman";
  const ProgramRun batch =
      runHost("--unattended save " + inQuotes(input) + " " + inQuotes(batchOutput) + settings);
  // Before the check on the batch, so that a failure does not leave 288 MB on the disk.
  DeleteFileA(input.c_str());
  ASSERT_EQ(batch.exitCode, 0u) << batch.output;
  const std::vector<uint8_t> fromDialog = fileBytes(output);
  const std::vector<uint8_t> fromBatch = fileBytes(batchOutput);
  DeleteFileA(batchOutput.c_str());
  DeleteFileA(revertPathFor(batchOutput).c_str());
  // Two empty results would compare equal, so the size is checked first.
  ASSERT_GT(fromDialog.size(), 100000u);
  // A plain comparison that reports the two sizes, which say more than the first bytes of each
  // file would.
  EXPECT_TRUE(fromDialog == fromBatch) << fromDialog.size() << " against " << fromBatch.size();
}

// Presses Cancel in the options dialog of the host program once its first
// estimate is done, as a person at the screen would.
class PersonWhoCancels {
 public:
  PersonWhoCancels() : thread_([this] { watch(); }) {}
  // The thread must be joined before it is destroyed, or std::terminate ends the test program. It
  // sees the flag at its next turn, about 20 ms later at most, also when no dialog ever appeared.
  ~PersonWhoCancels() {
    stopping_ = true;
    thread_.join();
  }
  // Called once the host has started and its id is known. Until then the id is 0 and watch does
  // not search.
  void watchProcess(DWORD process) { process_ = process; }
  bool pressed() const { return pressed_; }

 private:
  struct Search {
    DWORD process;
    HWND dialog;
  };
  // Called for each top-level window. The process id keeps it away from dialogs of other programs,
  // "#32770" is the class of standard Windows dialogs, and rfind with position 0 tests that the
  // caption begins with the text.
  static BOOL CALLBACK find(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window) &&
        windowClassName(window) == "#32770" && windowText(window).rfind("Kestrel[tm] 4.0", 0) == 0)
      search->dialog = window;
    // Goes on after a match as well; if there were two, the last one found would count.
    return TRUE;
  }
  void watch() {
    while (!stopping_ && !pressed_) {
      Search search{process_, nullptr};
      if (search.process) EnumWindows(find, reinterpret_cast<LPARAM>(&search));
      // Text in control 1064 is taken as the sign that the first estimate is done; before that the
      // loop waits and looks again.
      if (search.dialog && !windowText(GetDlgItem(search.dialog, 1064)).empty()) {
        // The message that a click on Cancel sends, with the button's id and handle. It is posted,
        // so this thread does not wait for the dialog in the other process to handle it.
        PostMessageW(search.dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(search.dialog, IDCANCEL)));
        // Ends the loop, so Cancel is pressed once only.
        pressed_ = true;
      }
      Sleep(20);
    }
  }
  // Atomic because two threads use them: the test sets the process id and the stop flag, and the
  // watching thread reads both and sets pressed_.
  std::atomic<DWORD> process_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> pressed_{false};
  // Declared last because members are built in this order: the thread starts at once and reads the
  // three above.
  std::thread thread_;
};

TEST_F(HostProgram, CancelledDialogEndsWithStatus3AndLeavesTheOldFile) {
  if (!kestrelModule().hasDialog(optionsDialogId))
    GTEST_SKIP() << "Kestrel4.dll has no options dialog (dialog 101) yet";
  // An earlier JPEG and its record, with contents that the host would not write, so that any
  // change to either shows at the end.
  ASSERT_TRUE(writeFileContents(output, "old"));
  ASSERT_TRUE(writeFileContents(revertPathFor(output), std::string(20, 'r')));
  // Made before the run so that it is already watching when the dialog opens. The run sets
  // KESTREL_UNATTENDED to 0 for the host, so that a value in the tester's environment cannot have
  // the dialog answered by the host itself.
  PersonWhoCancels person;
  // Not unattended: the host waits for the person, who cancels.
  const ProgramRun run =
      runHost("save " + inQuotes(testImage("testorig.ppm")) + " " + inQuotes(output),
              {{"KESTREL_UNATTENDED", "0"}}, [&](DWORD process) { person.watchProcess(process); });
  // Shows that the status below comes from the click and not from a run that ended by itself.
  EXPECT_TRUE(person.pressed());
  EXPECT_EQ(run.exitCode, 3u) << run.output;
  EXPECT_TRUE(contains(run.output, "cancelled in the options dialog")) << run.output;
  EXPECT_EQ(fileContents(output), "old");
  EXPECT_EQ(fileContents(revertPathFor(output)), std::string(20, 'r'));
}

}  // namespace
