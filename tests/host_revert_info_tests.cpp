// The module's record kept with the document by the host, through the real
// Kestrel4.dll: a save stores it beside the file it wrote, and opening that
// file later hands it back to the module as a host keeps it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "helpers/StoredRecord.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"
#include "host/Netpbm.h"
#include "host/RevertStore.h"

namespace {

class RevertInfo : public ::testing::Test {
 protected:
  void SetUp() override { target = std::string(scratch.path()) + ".jpg"; }
  void TearDown() override {
    DeleteFileA(target.c_str());
    DeleteFileA(revertPathFor(target).c_str());
  }

  HostWindow window;
  AlertWatcher alerts;
  ScratchFile scratch;
  std::string target;
};

TEST_F(RevertInfo, SavedRecordIsFoundWhenTheFileIsOpenedAgain) {
  Document document;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &document, &error)) << error;
  ASSERT_TRUE(document.revertInfo.empty());
  AcceptedSettings settings;
  settings.quality = 77;
  settings.progressive = 1;
  const SequenceReport saved =
      saveDocument(kestrelModule(), window.handle(), &document, target, &settings);
  ASSERT_TRUE(saved.succeeded()) << saved.hostError << " result " << saved.failedResult();

  // The module wrote with the record the host handed it.
  DecodedJpeg written;
  ASSERT_TRUE(decodeJpegFile(target.c_str(), &written)) << written.error;
  EXPECT_TRUE(written.progressive);
  EXPECT_EQ(written.width, 227u);

  StoredOptions stored;
  ASSERT_TRUE(storedOptionsOf(loadRevertInfo(target, sizeof(StoredOptions)), &stored));
  EXPECT_EQ(readWholeFile(revertPathFor(target).c_str()).size(), 32u)
      << "the raw record and its tie to the file";
  EXPECT_EQ(stored.needsDialog, 0);
  EXPECT_EQ(stored.quality, 77);
  EXPECT_EQ(stored.progressive, 1);
  EXPECT_EQ(stored.written, 1);
  EXPECT_EQ(stored.writePending, 0);

  // A later open of that file: the reader reuses the record it finds.
  Document reopened;
  const SequenceReport opened = openDocument(kestrelModule(), window.handle(), target, &reopened);
  ASSERT_TRUE(opened.succeeded()) << opened.hostError;
  StoredOptions record;
  ASSERT_TRUE(storedOptionsOf(reopened.revertInfo, &record));
  EXPECT_EQ(record.quality, 77) << "the stored settings came back to the module";
  EXPECT_EQ(record.needsDialog, 1);
  EXPECT_EQ(record.fromFile, 1);
  EXPECT_EQ(record.written, 0);
  EXPECT_EQ(record.progressive, 1) << "as the file is";
  EXPECT_EQ(loadRevertInfo(target, sizeof(StoredOptions)), document.revertInfo)
      << "an open writes nothing beside the file";
  EXPECT_EQ(alerts.count(), 0u);
}

TEST_F(RevertInfo, DamagedRecordIsNeverHandedToTheModule) {
  const std::vector<uint8_t> jpeg = readWholeFile(testImage("testorig.jpg").c_str());
  ASSERT_TRUE(writeWholeFile(target, jpeg.data(), jpeg.size()));
  // Cut short: the module would read its 20 bytes beyond the block.
  StoredOptions stored = {};
  stored.quality = 77;
  ASSERT_TRUE(writeWholeFile(revertPathFor(target), &stored, 5));
  Document document;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), target, &document).succeeded());
  StoredOptions record;
  ASSERT_TRUE(storedOptionsOf(document.revertInfo, &record));
  EXPECT_EQ(record.quality, 0) << "a fresh record, not the damaged one";
  EXPECT_EQ(record.fromFile, 1);
}

// A record names the version of the file it belongs to; one written before
// records did (the module's 20 bytes alone) is still taken.
TEST_F(RevertInfo, RecordIsTakenOnlyBesideTheFileItNames) {
  const std::vector<uint8_t> jpeg = readWholeFile(testImage("testorig.jpg").c_str());
  ASSERT_TRUE(writeWholeFile(target, jpeg.data(), jpeg.size()));
  StoredOptions stored = {};
  stored.quality = 77;
  const std::vector<uint8_t> record(reinterpret_cast<const uint8_t*>(&stored),
                                    reinterpret_cast<const uint8_t*>(&stored) + sizeof stored);
  const std::vector<uint8_t> tied = recordFileBytes(record, target);
  ASSERT_EQ(tied.size(), 32u);
  EXPECT_EQ(std::string(tied.begin() + 20, tied.begin() + 24), "KJPG");

  const struct Case {
    const char* what;
    std::vector<uint8_t> recordFile;
    bool changeTheFile;
    bool taken;
  } cases[] = {
      {"tied to this file", tied, false, true},
      {"from before the tie", record, false, true},
      {"tied to another version", tied, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> file = jpeg;
    if (c.changeTheFile) file[file.size() / 2] ^= 1;
    ASSERT_TRUE(writeWholeFile(target, file.data(), file.size()));
    ASSERT_TRUE(writeWholeFile(revertPathFor(target), c.recordFile.data(), c.recordFile.size()));
    std::string ignored;
    EXPECT_EQ(loadRevertInfo(target, sizeof(StoredOptions), &ignored),
              c.taken ? record : std::vector<uint8_t>{});
    EXPECT_EQ(ignored.empty(), c.taken) << ignored;
    EXPECT_EQ(ignored.find("belongs to another version of") != std::string::npos, !c.taken);
  }
}

}  // namespace
