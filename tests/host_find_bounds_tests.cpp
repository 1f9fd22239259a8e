// What bounds a find besides its target, through kestrel-host.exe and the
// built module: a target never raises a JPEG above the quality it was made
// with unless asked (and says so when it caps), a batch find takes
// --min-ssim as each file's floor (the target chooses, the floor wins when
// the choice lies below it, and the file's line says so), and a find that
// lands at a quality that shows its blocks warns.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

#include "helpers/HostProgramRun.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFolder.h"
#include "host/FindCommand.h"
#include "host/HostWindow.h"
#include "host/Netpbm.h"
#include "host/QualityFloor.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& path) {
  const std::string text = fileContents(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The quality on the line "wrote OUT at quality N: ..." or a batch's
// "..., quality N, ..."; -1 when there is none.
int printedQuality(const std::string& output, const char* lead) {
  const size_t at = output.find(lead);
  return at == std::string::npos ? -1 : atoi(output.c_str() + at + strlen(lead));
}

// libjpeg's own test photograph is a quality-75 JPEG of the standard tables;
// targets between its sizes at 75 and 79 lie above its quality.
TEST(HostFindBounds, ATargetDoesNotRaiseAJpegAboveItsQualityUnlessAsked) {
  const std::string original = testImage("testorig.jpg");
  const struct Case {
    const char* target;
    const char* options;
    bool capped;
  } cases[] = {
      // Nearest 78: no trial at 75 is kept, so the cap has a round of its own.
      {"5600", "", true},
      // Nearest 76 with 75 the bracket's other end: the kept trial is written.
      {"5475", "", true},
      {"5600", " --allow-above-original", false},
      // At and below the original's quality nothing changes.
      {"4000", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + c.options);
    ScratchFolder folder;
    const std::string output = folder / "out.jpg";
    const ProgramRun run = runHost("--unattended find " + inQuotes(original) + " " +
                                   inQuotes(output) + " --target " + c.target + c.options);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const int written = printedQuality(run.output, "at quality ");
    const int nearest = printedQuality(run.output, "the nearest size is quality ");
    const std::vector<uint8_t> table = firstQuantTable(bytesOf(output));
    ASSERT_FALSE(table.empty());
    if (c.capped) {
      EXPECT_GT(nearest, 75) << run.output;
      EXPECT_EQ(written, 75) << run.output;
      EXPECT_EQ(table, firstQuantTable(bytesOf(original)));
      EXPECT_TRUE(contains(run.output,
                           "note: capped at the original's quality 75 (the target "
                           "asked for " +
                               std::to_string(nearest)))
          << run.output;
    } else {
      EXPECT_EQ(written, nearest) << run.output;
      EXPECT_FALSE(contains(run.output, "capped")) << run.output;
      EXPECT_EQ(table == firstQuantTable(bytesOf(original)), written == 75);
    }
  }
}

TEST(HostFindBounds, ABatchTakesTheFloorPerFileAndWarnsOfBlockyFiles) {
  HostWindow window;
  Document photo;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &photo, &error)) << error;
  ScratchFolder scratch;
  const FloorReport floor = findQualityFloor(kestrelModule(), window.handle(), &photo,
                                             scratch / "floor.jpg", AcceptedSettings(), 0.9);
  ASSERT_TRUE(floor.written) << floor.error;
  ASSERT_GE(floor.chosen, 20) << "the floor lies above a blocky quality";
  const struct Case {
    const char* options;
    int quality;  // -1: the target's own choice, below 20
    bool floorWins;
    bool blocky;
  } cases[] = {
      {" --target 1200", -1, false, true},
      {" --target 1200 --min-ssim 0.9", floor.chosen, true, false},
      {" --min-ssim 0.9", floor.chosen, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ScratchFolder folder;
    const ProgramRun run = runHost("--unattended find " + inQuotes(testImage("testorig.ppm")) +
                                   " --out-dir " + inQuotes(folder / "out") + c.options);
    ASSERT_EQ(run.exitCode, 0u) << run.output;
    const int quality = printedQuality(run.output, "quality ");
    if (c.quality >= 0)
      EXPECT_EQ(quality, c.quality) << run.output;
    else
      EXPECT_LT(quality, blockyQuality) << run.output;
    EXPECT_EQ(contains(run.output, "the SSIM floor 0.90000 won over the target: its quality "),
              c.floorWins)
        << run.output;
    EXPECT_EQ(contains(run.output, "warning: quality " + std::to_string(quality) +
                                       " is very low: the file will look blocky"),
              c.blocky)
        << run.output;
    EXPECT_EQ(firstQuantTable(bytesOf(folder / "out\\testorig.jpg")).empty(), false);
  }
}

}  // namespace
