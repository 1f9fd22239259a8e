// The metadata fields of the host record through the built module: a host
// that keeps metadata gets the file's blocks on open and hands them back on
// save and estimate; a host that leaves both fields zero (every host that
// knows nothing of them) sees no change at all.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "api/MetadataRecord.h"
#include "helpers/FileBytes.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/MetadataPhoto.h"
#include "helpers/ScratchFile.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostSession.h"
#include "host/HostWindow.h"
#include "host/SizingClient.h"
#include "host/StoredOptionsForgery.h"

namespace {

class HostMetadata : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> photo = photographWithProfile(syntheticProfile());
    ASSERT_TRUE(writeWholeFile(input.path(), photo.data(), photo.size()));
  }
  ScratchFile input;
  HostWindow window;
  AlertWatcher alerts;
};

TEST_F(HostMetadata, HostThatLeavesTheFieldsZeroSeesNoChange) {
  HostSession session(kestrelModule(), window.handle());
  session.record().keepsMetadata = 0;
  std::string error;
  ASSERT_TRUE(session.setFileSpec(input.path(), &error)) << error;
  Document document;
  session.receiveDocument(&document);
  ASSERT_EQ(session.call(formatSelectorReadPrepare), noErr);
  ASSERT_EQ(session.call(formatSelectorReadStart), noErr);
  EXPECT_EQ(session.record().metadata, nullptr);
  const size_t handlesAfterRead = session.handles().count();
  ASSERT_TRUE(session.takeDeliveredPixels(&error)) << error;
  EXPECT_EQ(session.call(formatSelectorReadContinue), noErr);
  EXPECT_EQ(session.call(formatSelectorReadFinish), noErr);
  // The record, and nothing beside it.
  EXPECT_EQ(handlesAfterRead, 1u);
  EXPECT_EQ(session.record().metadata, nullptr);
}

// A host whose memory runs short gives handles of at most 1,000 bytes.
HostHandles* shortHandles = nullptr;
Handle __cdecl shortHandle(int32_t size) {
  return size <= 1000 ? shortHandles->newHandle(size) : nullptr;
}

TEST_F(HostMetadata, NoRoomForTheMetadataCostsItButNotTheImage) {
  HostSession session(kestrelModule(), window.handle());
  shortHandles = &session.handles();
  session.record().hostNewHdl = shortHandle;
  std::string error;
  ASSERT_TRUE(session.setFileSpec(input.path(), &error)) << error;
  Document document;
  session.receiveDocument(&document);
  ASSERT_EQ(session.call(formatSelectorReadPrepare), noErr);
  ASSERT_EQ(session.call(formatSelectorReadStart), noErr);
  ASSERT_TRUE(session.takeDeliveredPixels(&error)) << error;
  const std::vector<uint8_t> metadata = session.metadataBytes();
  EXPECT_EQ(session.call(formatSelectorReadFinish), noErr);
  EXPECT_EQ(document.width(), 96);
  MetadataReader reader(metadata.data(), metadata.size());
  MetadataEntry entry;
  DroppedMetadata dropped;
  ASSERT_TRUE(reader.next(&entry));
  ASSERT_TRUE(readDroppedMetadata(entry, &dropped));
  EXPECT_EQ(dropped.reason, DropNoRoom);
  EXPECT_GT(dropped.bytes, photoProfileBytes);
  EXPECT_FALSE(reader.next(&entry));
}

TEST_F(HostMetadata, KeptBlocksReachTheSaveAndTheEstimate) {
  Document document;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());
  MetadataReader reader(document.metadata.data(), document.metadata.size());
  ASSERT_TRUE(reader.valid());
  std::vector<uint8_t> kinds;
  MetadataEntry entry;
  while (reader.next(&entry)) kinds.push_back(entry.kind);
  EXPECT_EQ(kinds, (std::vector<uint8_t>{MetadataExif, MetadataIcc}));

  int32_t minBytes = 0, maxBytes = 0;
  ASSERT_TRUE(estimateDocument(kestrelModule(), window.handle(), document, &minBytes, &maxBytes)
                  .succeeded());
  // EXIF: 22 bytes and a 4-byte marker header; the profile: two chunks.
  const int32_t metadataBytes = 22 + 4 + int32_t(photoProfileBytes) + 2 * 18;
  EXPECT_EQ(minBytes, 42 + metadataBytes);
  EXPECT_EQ(maxBytes, 96 * 96 * 3 + metadataBytes);

  AcceptedSettings settings;
  settings.quality = 60;
  ScratchFile output;
  ASSERT_TRUE(saveDocument(kestrelModule(), window.handle(), &document, output.path(), &settings)
                  .succeeded());
  const FoundMetadata found = metadataOf(fileBytes(output.path()));
  EXPECT_TRUE(found.exif);
  EXPECT_EQ(found.profile, syntheticProfile());
  DeleteFileA((std::string(output.path()) + ".revert").c_str());
}

// The record's drop bits are a choice that a host keeps with the document;
// --strip or --keep on the command line makes the choice instead. Reading a
// file clears them: a record from before they were choices may hold any bits.
TEST_F(HostMetadata, CommandLineChoiceAndReadingOverrideTheRecordsDropBits) {
  constexpr size_t choicesByte = 19;
  const struct {
    const char* what;
    bool chosen;  // --keep given
    bool kept;
  } cases[] = {
      {"the record's choice stands", false, false},
      {"--keep wins", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document document;
    ASSERT_TRUE(
        openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());
    ASSERT_EQ(document.revertInfo.size(), storedRecordSize());
    EXPECT_EQ(document.revertInfo[choicesByte] & 3, 0);
    document.revertInfo[choicesByte] |= 3;
    AcceptedSettings settings;
    settings.metadataChosen = c.chosen;
    ScratchFile output;
    ASSERT_TRUE(saveDocument(kestrelModule(), window.handle(), &document, output.path(), &settings)
                    .succeeded());
    const FoundMetadata found = metadataOf(fileBytes(output.path()));
    EXPECT_EQ(found.exif, c.kept);
    EXPECT_EQ(!found.profile.empty(), c.kept);
    DeleteFileA((std::string(output.path()) + ".revert").c_str());
  }
  // An open hands the module a record whose byte holds every bit.
  std::vector<uint8_t> stale(storedRecordSize(), 0);
  stale[choicesByte] = 0xFF;
  ASSERT_TRUE(
      writeWholeFile((std::string(input.path()) + ".revert").c_str(), stale.data(), stale.size()));
  Document document;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());
  DeleteFileA((std::string(input.path()) + ".revert").c_str());
  ASSERT_EQ(document.revertInfo.size(), storedRecordSize());
  EXPECT_EQ(document.revertInfo[choicesByte], 0xFF & ~3);
}

// The sizing extension counts the metadata a save writes: every size it
// answers is, to the byte, the file that a batch save of the same settings
// writes with the document's EXIF block and profile (both checked in the file,
// so that equal sizes cannot come from leaving them out on both sides).
TEST_F(HostMetadata, MeasuredSizesAreTheSavedFilesWithTheirMetadata) {
  Document document;
  ASSERT_TRUE(openDocument(kestrelModule(), window.handle(), input.path(), &document).succeeded());
  std::vector<SizingPoint> round(4);
  const int32_t qualities[] = {5, 60, 95, 75};
  for (size_t i = 0; i < round.size(); i++) round[i].settings.quality = qualities[i];
  round[2].settings.progressive = 1;
  round[3].settings.optimizeHuffman = 0;
  round[3].withMeasures = true;
  SizingSession session;
  session.workersAsked = 2;
  const SequenceReport measured = measureDocument(
      kestrelModule(), window.handle(), document, round,
      [](std::vector<SizingPoint>&) { return false; }, &session);
  ASSERT_TRUE(measured.succeeded()) << measured.hostError;
  for (const SizingPoint& point : round) {
    SCOPED_TRACE(point.settings.quality);
    ASSERT_EQ(point.result, 0);
    EXPECT_GT(point.bytes, photoProfileBytes);
    ScratchFile output;
    ASSERT_TRUE(saveDocument(kestrelModule(), window.handle(), &document, output.path(),
                             &point.settings, nullptr, false)
                    .succeeded());
    const std::vector<uint8_t> file = fileBytes(output.path());
    EXPECT_EQ(file.size(), point.bytes);
    const FoundMetadata found = metadataOf(file);
    EXPECT_TRUE(found.exif);
    EXPECT_EQ(found.profile, syntheticProfile());
  }
}

}  // namespace
