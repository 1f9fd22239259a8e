// The host's lossless re-save on files made by plain libjpeg: the blocks it
// writes follow the options dialog's choice kept in the document's record,
// and a source that cannot be read fails with the library's words and leaves
// the target as it was. The coefficients themselves are checked against
// jpegtran in tests/metadata/roundtrip.sh.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "api/MetadataRecord.h"
#include "helpers/FileBytes.h"
#include "helpers/JpegEncode.h"
#include "helpers/MetadataPhoto.h"
#include "helpers/ScratchFile.h"
#include "host/ExifEdit.h"
#include "host/LosslessSave.h"
#include "shell/StoredOptions.h"

namespace {

// Builds a small JPEG and a document holding an EXIF block, a colour profile and a comment, runs
// them through saveLossless, and searches the bytes of the target. The blocks come from
// metadataRecord and the choice of what to drop from recordChoosing, so each test sets the
// document's two records without opening a file through the module. The fixture makes a new
// source, target and document for each test, which lets a test overwrite them freely.
std::vector<uint8_t> metadataRecord(
    const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& entries) {
  std::vector<uint8_t> record(metadataHeaderBytes);
  memcpy(record.data(), metadataRecordTag, sizeof metadataRecordTag);
  for (const auto& [kind, payload] : entries) {
    // Only the kind is named, so the rest of the header starts as zero; the payload's size then
    // goes in at offset 4.
    uint8_t header[metadataEntryHeaderBytes] = {kind};
    putMetadataLe32(header + 4, uint32_t(payload.size()));
    record.insert(record.end(), header, header + sizeof header);
    record.insert(record.end(), payload.begin(), payload.end());
  }
  // The total counts the header too, so it can be filled in only once every entry has been
  // appended.
  putMetadataLe32(record.data() + 4, uint32_t(record.size()));
  putMetadataLe32(record.data() + 8, uint32_t(entries.size()));
  return record;
}

// The record is the struct's own bytes, with every field not set here left zero.
std::vector<uint8_t> recordChoosing(uint8_t choices) {
  StoredOptions options = {};
  options.fromFile = 1;
  options.needsDialog = 1;
  options.savedChoices = choices;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&options);
  return std::vector<uint8_t>(bytes, bytes + sizeof options);
}

bool holds(const std::vector<uint8_t>& bytes, const char* text, size_t length) {
  // Adding to i, rather than subtracting length from the size, keeps a file shorter than the text
  // from wrapping round to a huge bound.
  for (size_t i = 0; i + length <= bytes.size(); i++)
    if (memcmp(bytes.data() + i, text, length) == 0) return true;
  return false;
}

class HostLosslessSave : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> pixels(64 * 48 * 3);
    // The values climb unevenly and wrap at 256: 0, 1, 2, 4, 5, 7, and back to 0 at index 183.
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t(i * 7 / 5);
    const std::vector<uint8_t> jpeg =
        encodeJpeg({pixels.data(), 64, 48, 64 * 3, 3}, {80, 0, false, false, true});
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(writeBytes(source.path(), jpeg));
    const std::string comment = "a comment";
    // None of these blocks is given to the encoder; they exist only in the document.
    document.metadata = metadataRecord({{MetadataExif, orientationOnlyExif(6)},
                                        {MetadataIcc, syntheticProfile()},
                                        {MetadataComment, {comment.begin(), comment.end()}}});
  }
  ScratchFile source;
  ScratchFile target;
  Document document;
};

TEST_F(HostLosslessSave, BlocksFollowTheDialogsChoice) {
  struct Case {
    uint8_t choices;
    bool exif, profile, comment;
  };
  // The comment goes with the EXIF block under one bit, while the profile has its own.
  const Case cases[] = {
      {0, true, true, true},
      {dropDescriptiveMetadata, false, true, false},
      {dropColourProfile, true, false, true},
      {dropDescriptiveMetadata | dropColourProfile, false, false, false},
  };
  for (const Case& c : cases) {
    document.revertInfo = recordChoosing(c.choices);
    std::string error;
    ASSERT_TRUE(saveLossless(source.path(), &document, target.path(), {}, false, &error)) << error;
    const std::vector<uint8_t> written = fileBytes(target.path());
    // The length is passed because the text holds zero bytes, where a string search would stop.
    EXPECT_EQ(holds(written, "Exif\0\0", 6), c.exif) << int(c.choices);
    EXPECT_EQ(holds(written, "ICC_PROFILE", 11), c.profile) << int(c.choices);
    EXPECT_EQ(holds(written, "a comment", 9), c.comment) << int(c.choices);
  }
}

TEST_F(HostLosslessSave, UnreadableSourceLeavesTheTarget) {
  // Read once up front, since each pass overwrites the source with a shorter piece.
  std::vector<uint8_t> jpeg = fileBytes(source.path());
  const std::vector<uint8_t> before = {'o', 'l', 'd'};
  ASSERT_TRUE(writeBytes(target.path(), before));
  // Even 40 bytes cannot hold one 64-entry quantisation table, so every length ends inside the
  // headers.
  for (const size_t length : {size_t(0), size_t(2), size_t(40)}) {
    ASSERT_TRUE(
        writeBytes(source.path(), std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + length)));
    std::string error;
    EXPECT_FALSE(saveLossless(source.path(), &document, target.path(), {}, false, &error));
    EXPECT_NE(error.find("the JPEG library says"), std::string::npos) << error;
    EXPECT_EQ(fileBytes(target.path()), before) << length;
  }
}

}  // namespace
