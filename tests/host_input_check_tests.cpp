// What the host program says about an input it cannot or should not open,
// before any module is asked: one line naming the file and what it is, exit
// status 1; and a damaged JPEG that the module opens in silence is named.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "helpers/HostProgramRun.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFolder.h"
#include "host/JpegCheck.h"

namespace {

// Runs the host program on files made in a scratch folder and judges it by its exit code, its
// output text and the files it leaves. The first test gives each input of a table to three
// commands and expects status 1 with no trace of the module in the output. The second opens half a
// JPEG and then the whole one, so that the damage warning is seen both to appear and to stay away.
struct InputCase {
  const char* name;
  std::string contents;  // empty with `folder`: a folder of that name
  bool folder;
  const char* said;
};

TEST(HostInputCheck, EachRefusedInputGetsOneLineAndStatus1) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.valid());
  // Contents with zero bytes inside pass their length to std::string, since a plain literal stops
  // at the first zero: the GIF row becomes 7 bytes, the BMP row 3. The HEIF literal is split after
  // \x18 because the f of ftyp is a hex digit and would join the escape.
  const std::vector<InputCase> cases = {
      {"missing.jpg", "", false, "missing.jpg: no such file"},
      {"adir", "", true, "adir is a folder, not an image file"},
      {"empty.jpg", "", false, "empty.jpg is empty"},
      {"photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false,
       "photo.png is a PNG image; the host opens JPEG, PGM, PPM and PAM files"},
      {"a.gif", "GIF89a\1\0\1\0", false, "a.gif is a GIF image"},
      {"a.tif", std::string("II*\0\x08\0\0\0", 8), false, "a.tif is a TIFF image"},
      {"a.webp", std::string("RIFF\x20\0\0\0WEBPVP8 ", 16), false, "a.webp is a WebP image"},
      {"a.bmp", "BM\x36\0\0\0", false, "a.bmp is a BMP image"},
      {"a.heic",
       std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0",
                   16),
       false, "a.heic is a HEIF image"},
      {"noise.jpg", "\x3F\x2A\x91\x05zz", false,
       "noise.jpg is not a JPEG, PGM, PPM or PAM file (it begins with 3F 2A 91 05 7A 7A)"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder / c.name;
    if (c.folder) {
      ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    } else if (std::string(c.name) != "missing.jpg") {
      // Only missing.jpg gets no file; empty.jpg is written with no bytes, which keeps the two
      // answers apart.
      ASSERT_TRUE(writeFileContents(path, c.contents));
    }
    for (const char* command : {"open", "save", "estimate"}) {
      SCOPED_TRACE(command);
      std::string arguments = std::string("--unattended ") + command + " " + inQuotes(path);
      if (std::string(command) == "open") arguments += " " + inQuotes(folder / "out.ppm");
      if (std::string(command) == "save")
        arguments += " " + inQuotes(folder / "out.jpg") + " --quality 50";
      const ProgramRun run = runHost(arguments);
      EXPECT_EQ(run.exitCode, 1u) << run.output;
      EXPECT_TRUE(contains(run.output, c.said)) << run.output;
      EXPECT_FALSE(contains(run.output, "ALERT")) << "the module is not asked";
      EXPECT_FALSE(contains(run.output, "ReadStart")) << run.output;
      // The folder serves the whole table, so an out.jpg left by one row would fail the later rows
      // too.
      EXPECT_FALSE(fileExists(folder / "out.jpg"));
    }
  }
}

TEST(HostInputCheck, JpegCutShortOpensAndIsSaidToBeDamaged) {
  ScratchFolder folder;
  const std::string whole = fileContents(testImage("testorig.jpg"));
  ASSERT_GT(whole.size(), 2000u);
  const std::string cut = folder / "cut.jpg";
  ASSERT_TRUE(writeFileContents(cut, whole.substr(0, whole.size() / 2)));
  const ProgramRun run =
      runHost("--unattended open " + inQuotes(cut) + " " + inQuotes(folder / "cut.ppm"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_TRUE(contains(run.output, "warning: " + cut + " is damaged")) << run.output;
  EXPECT_TRUE(contains(run.output, "Premature end of JPEG file")) << run.output;
  EXPECT_TRUE(fileExists(folder / "cut.ppm"));

  // The control: without it, a host that warned about every JPEG would pass.
  const ProgramRun intact = runHost("--unattended open " + inQuotes(testImage("testorig.jpg")) +
                                    " " + inQuotes(folder / "whole.ppm"));
  EXPECT_EQ(intact.exitCode, 0u) << intact.output;
  EXPECT_FALSE(contains(intact.output, "damaged")) << intact.output;
}

// The host's own reading of a JPEG for its warnings stops where the module
// stops (256 scans) and when its answer is no longer wanted, so that a
// hostile file the module refuses does not keep the host reading it.
TEST(HostJpegCheck, StopsBeyondTheModulesScanLimitAndWhenAskedTo) {
  const std::string flood = testFixture("scan-flood-5000-scans-8000x8000.jpg");
  JpegWarnings beyond;
  EXPECT_FALSE(checkJpegData(flood, &beyond));
  EXPECT_EQ(beyond.first, "more than 256 scans");

  const std::atomic<bool> stop{true};
  JpegWarnings stopped;
  EXPECT_FALSE(checkJpegData(testImage("testorig.jpg"), &stopped, &stop));
  EXPECT_EQ(stopped.first, "the check was stopped");

  JpegWarnings whole;
  EXPECT_TRUE(checkJpegData(testImage("testorig.jpg"), &whole));
  EXPECT_EQ(whole.count, 0u);
}

}  // namespace
