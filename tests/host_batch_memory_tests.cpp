// Batches of images too large to be worked on all at once in the 32-bit
// address space, made small: the test holds all of the process's address
// space but one region of 64 MB (and the small gaps), so that three images of
// 18 MB stand for six photographs of 96 megapixels in 4 GB. Planned from the
// free regions, the batch works on them one at a time; planned from a
// planted space that is far too large, the files that fail beside the others
// are worked on again alone and written. Either way every file is written,
// as it would be with -j 1.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "helpers/AddressSpaceHeld.h"
#include "helpers/HostProgramRun.h"
#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFolder.h"
#include "host/AlertWatcher.h"
#include "host/BatchCommand.h"
#include "host/Netpbm.h"

namespace {

constexpr size_t megabyte = size_t(1) << 20;

// A 3000 x 2000 RGB image (18 MB as the host holds it) with some detail.
bool writeLargeImage(const std::string& path, int seed) {
  Document document;
  std::string error;
  if (!document.create(3000, 2000, plugInModeRGBColor, 3, &error)) return false;
  for (int32_t y = 0; y < document.height(); y++)
    for (int32_t x = 0; x < document.width(); x++) {
      uint8_t* pixel = document.pixel(x, y);
      pixel[0] = uint8_t(x + seed);
      pixel[1] = uint8_t((x * y) >> 5);
      pixel[2] = uint8_t(y * 3);
    }
  return writeNetpbm(path, document, &error);
}

TEST(HostBatchMemory, FilesTooLargeToWorkOnAtOnceAreAllWritten) {
  // A failure for memory is also told in the module's alert.
  AlertWatcher alerts;
  ScratchFolder folder;
  std::vector<std::string> inputs;
  for (int i = 0; i < 3; i++) {
    inputs.push_back(folder / ("large" + std::to_string(i) + ".ppm"));
    ASSERT_TRUE(writeLargeImage(inputs.back(), i));
  }
  const struct Case {
    const char* name;
    uint64_t plantedSpace;  // 0: planned from the free regions
  } cases[] = {{"planned", 0}, {"planted too large, retried alone", 16ull << 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchOptions options;
    options.inputs = inputs;
    options.outDir = folder / (std::string("out-") + (c.plantedSpace ? "planted" : "planned"));
    options.settings.quality = 80;
    options.jobs = 3;
    options.addressSpace = c.plantedSpace;
    std::vector<FileOutcome> outcomes;
    int status = -1;
    {
      AddressSpaceHeld held(64 * megabyte, 16 * megabyte);
      ASSERT_TRUE(held.leftFree());
      status = runBatch(kestrelModule(), options, &outcomes);
    }
    EXPECT_EQ(status, 0);
    ASSERT_EQ(outcomes.size(), 3u);
    for (const FileOutcome& outcome : outcomes) {
      EXPECT_TRUE(outcome.written) << outcome.input << ": " << outcome.error;
      DecodedJpeg decoded;
      EXPECT_TRUE(decodeJpegFile(outcome.output.c_str(), &decoded)) << decoded.error;
      EXPECT_EQ(decoded.width, 3000u);
      // Three at once did not fit: a file that failed then says it was
      // worked on again.
      const bool again = outcome.note.find("worked on again alone") != std::string::npos;
      EXPECT_TRUE(outcome.note.empty() || again) << outcome.note;
    }
  }
}

// The host program takes a planted address space from its environment: one
// that holds one file's blocks at a time works on one at a time, says why,
// and writes every file.
TEST(HostBatchMemory, TheAddressSpaceSetsHowManyFilesAreWorkedOnAtOnce) {
  ScratchFolder folder;
  const std::string image = testImage("testorig.ppm");
  const struct Case {
    const char* space;
    const char* line;
  } cases[] = {
      {"170000000",
       "1 at a time (the address space holds no more of these files at once; -j 3 "
       "was asked)"},
      {"1000000000", "2 at a time:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    std::vector<std::string> inputs;
    std::string arguments = "--unattended save";
    for (const char* name : {"a", "b"}) {
      inputs.push_back(folder / (std::string(c.space) + name + ".ppm"));
      CopyFileA(image.c_str(), inputs.back().c_str(), FALSE);
      arguments += " " + inQuotes(inputs.back());
    }
    const std::string out = folder / (std::string("out") + c.space);
    const ProgramRun run = runHost(arguments + " --out-dir " + inQuotes(out) + " --quality 80 -j 3",
                                   {{"KESTREL_ADDRESS_SPACE", c.space}});
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(contains(run.output, c.line)) << run.output;
    EXPECT_TRUE(contains(run.output, "2 of 2 files written")) << run.output;
  }
}

}  // namespace
