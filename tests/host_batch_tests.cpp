// A batch whose inputs stay in their files writes what a save of the input
// read whole writes; a worker's own module copy leaves out what only a
// debugger reads, loads under its own name and writes the very file the
// original writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFolder.h"
#include "host/BatchCommand.h"
#include "host/BatchWorkers.h"
#include "host/HostSequences.h"
#include "host/Netpbm.h"

namespace {

std::vector<uint8_t> savedWith(PluginModule& module, const std::string& input,
                               const std::string& path) {
  Document document;
  std::string error;
  EXPECT_TRUE(openNetpbmRows(input, &document, &error)) << error;
  AcceptedSettings settings;
  settings.quality = 80;
  const SequenceReport report = saveDocument(module, nullptr, &document, path, &settings);
  EXPECT_TRUE(report.succeeded()) << report.hostError;
  return fileBytes(path);
}

TEST(HostBatchWorkers, AModuleCopyIsSmallerAndWritesTheSameFile) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.valid());
  std::string error;
  ModuleCopy copy;
  ASSERT_TRUE(copy.load(kestrelModule().path(), 7, &error)) << error;
  const std::string copyPath = copy.module().path();
  EXPECT_NE(copyPath, kestrelModule().path());
  // The tests' module is built with the debugger's sections, which the copy leaves out.
  const size_t originalBytes = fileBytes(kestrelModule().path()).size();
  const size_t copyBytes = fileBytes(copyPath).size();
  EXPECT_GT(copyBytes, 0u);
  EXPECT_LT(copyBytes, originalBytes / 2);
  ASSERT_TRUE(copy.module().loaded());

  const std::string photo = testImage("testorig.ppm");
  const std::vector<uint8_t> byOriginal = savedWith(kestrelModule(), photo, folder / "a.jpg");
  const std::vector<uint8_t> byCopy = savedWith(copy.module(), photo, folder / "b.jpg");
  ASSERT_FALSE(byOriginal.empty());
  EXPECT_EQ(byOriginal, byCopy);
}

TEST(HostBatch, InputsLeftInTheirFilesSaveAsInputsReadWhole) {
  ScratchFolder folder;
  ASSERT_TRUE(folder.valid());
  const std::string input = testImage("testorig.ppm");
  // Plain codes fetch bands, optimised ones the whole image at once.
  const struct Case {
    const char* what;
    uint8_t optimizeHuffman;
  } cases[] = {{"plain codes, in bands", 0}, {"optimised codes, whole", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AcceptedSettings settings;
    settings.quality = 70;
    settings.optimizeHuffman = c.optimizeHuffman;
    Document whole;
    std::string error;
    ASSERT_TRUE(readNetpbm(input, &whole, &error)) << error;
    ASSERT_TRUE(saveDocument(kestrelModule(), nullptr, &whole, folder / "whole.jpg", &settings)
                    .succeeded());
    BatchOptions options;
    options.inputs = {input};
    options.outDir = folder.path() + "batch";
    options.settings = settings;
    options.jobs = 1;
    ASSERT_EQ(runBatch(kestrelModule(), options), 0);
    const std::vector<uint8_t> fromBatch = fileBytes(folder.path() + "batch\\testorig.jpg");
    ASSERT_FALSE(fromBatch.empty());
    EXPECT_EQ(fromBatch, fileBytes(folder / "whole.jpg"));
  }
}

}  // namespace
