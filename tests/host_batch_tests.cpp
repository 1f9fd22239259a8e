// A batch whose inputs stay in their files writes what a save of the input
// read whole writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFolder.h"
#include "host/BatchCommand.h"
#include "host/HostSequences.h"
#include "host/Netpbm.h"

namespace {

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
