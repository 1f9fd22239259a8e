// The host's netpbm files: every kind of document written and read back
// unchanged, and damaged or hostile headers refused with a reason before any
// memory is sized from them.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "helpers/JpegDecode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "host/Netpbm.h"

namespace {

// Writes documents to scratch files and reads them back, and feeds the reader headers spelled out
// byte by byte. Tests of the writer take a name from pathWith, because the extension decides the
// format: one gray channel becomes P5 under .pgm and P7 under .pam. Tests of the reader pass a
// string to readBytes, which puts it in the scratch file and returns the verdict of readNetpbm;
// the file stays there for a second reading. Each test gets a fixture of its own, so no file
// contents carry over from one to the next.
class Netpbm : public ::testing::Test {
 protected:
  std::string pathWith(const char* extension) { return std::string(scratch.path()) + extension; }
  void TearDown() override {
    // A name that a test did not use makes DeleteFileA fail, which is ignored. A test that writes
    // under another extension has to add it here, or its file stays behind.
    for (const char* extension : {".pgm", ".ppm", ".pam", ".jpg"})
      DeleteFileA(pathWith(extension).c_str());
  }
  // Reads bytes written to a scratch file; answers the reader's verdict.
  bool readBytes(const std::string& bytes, Document* document, std::string* error) {
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile in a
    // function that returns bool.
    EXPECT_TRUE(writeWholeFile(scratch.path(), bytes.data(), bytes.size()));
    return readNetpbm(scratch.path(), document, error);
  }

  ScratchFile scratch;
};

// The header is compared as text and the samples as bytes, so a writer and a reader that share the
// same mistake still fail on the header.
TEST_F(Netpbm, EveryKindOfDocumentComesBackUnchanged) {
  const struct Case {
    const char* extension;
    int16_t mode;
    int channels;
    const char* tupleType;  // PAM only
  } cases[] = {
      {".pgm", plugInModeGrayScale, 1, nullptr},
      {".ppm", plugInModeRGBColor, 3, nullptr},
      {".pam", plugInModeGrayScale, 1, "GRAYSCALE"},
      {".pam", plugInModeGrayScale, 2, "GRAYSCALE_ALPHA"},
      {".pam", plugInModeGrayScale, 4, "GRAYSCALE_ALPHA"},
      {".pam", plugInModeRGBColor, 3, "RGB"},
      {".pam", plugInModeRGBColor, 4, "RGB_ALPHA"},
      {".pam", plugInModeRGBColor, 7, "RGB_ALPHA"},
      {".pam", plugInModeCMYKColor, 4, "CMYK"},
      {".pam", plugInModeCMYKColor, 5, "CMYK_ALPHA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.extension << " " << c.mode << " " << c.channels);
    Document document;
    std::string error;
    ASSERT_TRUE(document.create(5, 3, c.mode, c.channels, &error)) << error;
    // 13 is odd, so the values repeat only after 256 samples. The largest document here has 5 * 3
    // * 7 = 105, so no two samples of a document are equal and a swapped or shifted one shows.
    for (size_t i = 0; i < document.byteCount(); i++) document.samples()[i] = uint8_t(i * 13 + 7);
    const std::string path = pathWith(c.extension);
    ASSERT_TRUE(writeNetpbm(path, document, &error)) << error;
    // Without a tuple type the expected header is the short one of PGM or PPM, chosen by the
    // channel count.
    const std::string header = !c.tupleType
                                   ? std::string(c.channels == 1 ? "P5" : "P6") + "\n5 3\n255\n"
                                   : "P7\nWIDTH 5\nHEIGHT 3\nDEPTH " + std::to_string(c.channels) +
                                         "\nMAXVAL 255\nTUPLTYPE " + c.tupleType + "\nENDHDR\n";
    const std::vector<uint8_t> file = readWholeFile(path.c_str());
    // Has to stop the test on a mismatch, since the next check takes header.size() bytes from the
    // file. For the .pgm case that is 11 bytes of header and 15 samples, 26 in all.
    ASSERT_EQ(file.size(), header.size() + document.byteCount());
    EXPECT_EQ(std::string(file.begin(), file.begin() + header.size()), header);

    Document back;
    ASSERT_TRUE(readNetpbm(path, &back, &error)) << error;
    EXPECT_EQ(back.width(), 5);
    EXPECT_EQ(back.height(), 3);
    EXPECT_EQ(back.mode(), c.mode);
    EXPECT_EQ(back.channels(), c.channels);
    // Equal sizes first: memcmp reads that many bytes from both documents.
    ASSERT_EQ(back.byteCount(), document.byteCount());
    EXPECT_EQ(memcmp(back.samples(), document.samples(), document.byteCount()), 0);
  }
}

// A picture that the writer under test did not make, so the reader is not checked against its own
// counterpart alone.
TEST_F(Netpbm, LibjpegTestImageReads) {
  Document document;
  std::string error;
  ASSERT_TRUE(readNetpbm(testImage("testorig.ppm"), &document, &error)) << error;
  EXPECT_EQ(document.width(), 227);
  EXPECT_EQ(document.height(), 149);
  EXPECT_EQ(document.mode(), plugInModeRGBColor);
}

TEST_F(Netpbm, DocumentsAFormatCannotHoldAreNotWritten) {
  Document rgbAlpha, gray;
  std::string error;
  ASSERT_TRUE(rgbAlpha.create(4, 4, plugInModeRGBColor, 4, &error));
  ASSERT_TRUE(gray.create(4, 4, plugInModeGrayScale, 1, &error));
  EXPECT_FALSE(writeNetpbm(pathWith(".ppm"), rgbAlpha, &error));
  // The refusal has to point to the format that can hold a fourth channel.
  EXPECT_NE(error.find(".pam"), std::string::npos) << error;
  EXPECT_FALSE(writeNetpbm(pathWith(".pgm"), rgbAlpha, &error));
  EXPECT_FALSE(writeNetpbm(pathWith(".ppm"), gray, &error));
  EXPECT_FALSE(writeNetpbm(pathWith(".jpg"), gray, &error));
  // A refused write leaves no file behind, not even an empty one.
  for (const char* extension : {".pgm", ".ppm", ".jpg"})
    EXPECT_EQ(GetFileAttributesA(pathWith(extension).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Netpbm, HeaderVariantsThatAreSound) {
  const struct Case {
    const char* what;
    std::string bytes;
    int16_t mode;
    int channels;
  } cases[] = {
      {"comments between the fields", "P5 # a comment\n2 #w\n# more\n1\n255\n\x01\x02",
       plugInModeGrayScale, 1},
      {"PAM without TUPLTYPE, depth 2", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\nab",
       plugInModeGrayScale, 2},
      {"PAM without TUPLTYPE, depth 5", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nENDHDR\nabcde",
       plugInModeRGBColor, 5},
      {"PAM with CRLF lines",
       "P7\r\nWIDTH 1\r\nHEIGHT 1\r\nDEPTH 3\r\nMAXVAL 255\r\n"
       "TUPLTYPE RGB\r\nENDHDR\r\nabc",
       plugInModeRGBColor, 3},
  };
  // Each raster has exactly the bytes its header asks for, such as five for one pixel of depth 5.
  // Without TUPLTYPE the mode follows from the depth: 2 is gray with an extra channel, 5 is RGB
  // with two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document document;
    std::string error;
    ASSERT_TRUE(readBytes(c.bytes, &document, &error)) << error;
    EXPECT_EQ(document.mode(), c.mode);
    EXPECT_EQ(document.channels(), c.channels);
  }
}

TEST_F(Netpbm, BadHeadersAreRefusedWithAReason) {
  // Everything but DEPTH, so that a case can give a bad depth, a sound one or none.
  const std::string pam = "P7\nWIDTH 2\nHEIGHT 2\nMAXVAL 255\n";
  const struct Case {
    const char* what;
    std::string bytes;
    // A part of the message, enough to tell this refusal from the others.
    const char* reason;
  } cases[] = {
      {"empty file", "", "not a PGM"},
      {"plain (ASCII) PGM", "P2\n2 2\n255\n1 2 3 4\n", "not a PGM"},
      {"width 0", "P5\n0 5\n255\n", "at least 1"},
      {"width above 32767", "P5\n32768 5\n255\n", "larger than 32767"},
      {"width with many digits", "P5\n99999999999999999999999 5\n255\n", "larger than 32767"},
      {"height missing", "P5\n5", "ends before the height"},
      {"width not a number", "P6\nx 5\n255\n", "not a number"},
      {"16-bit samples", "P5\n2 2\n65535\n12345678", "maxval 65535"},
      {"maxval above 16 bits", "P5\n2 2\n65536\n", "larger than 65535"},
      {"1-bit samples", "P5\n2 2\n1\nabcd", "maxval 1"},
      {"no byte after maxval", "P5\n2 2\n255", "no whitespace"},
      {"raster cut short", "P5\n4 4\n255\n" + std::string(15, 'x'), "ends before"},
      {"huge image, tiny file", "P6\n32767 32767\n255\nxyz", "ends before"},
      {"PAM without ENDHDR", pam + "DEPTH 3\n", "ENDHDR"},
      {"PAM depth 0", pam + "DEPTH 0\nENDHDR\n", "not 0"},
      {"PAM depth above 24", pam + "DEPTH 25\nENDHDR\n", "larger than 24"},
      {"PAM without depth", pam + "ENDHDR\n", "must be given"},
      {"PAM unknown tuple type", pam + "DEPTH 3\nTUPLTYPE BLACKANDWHITE\nENDHDR\n",
       "not supported"},
      {"PAM tuple type deeper than DEPTH", pam + "DEPTH 2\nTUPLTYPE RGB\nENDHDR\nabcdefgh",
       "needs DEPTH 3"},
      {"PAM unknown field", pam + "DEPTH 1\nCOLOUR 3\nENDHDR\n", "unknown header field"},
      {"PAM tuple type line too long", pam + "TUPLTYPE " + std::string(300, 'A') + "\n",
       "too long"},
  };
  // The raster cases count bytes: 4 x 4 gray needs 16 and gets 15, and 32767 x 32767 RGB asks for
  // 3,221,028,867 while the file holds three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document document;
    std::string error;
    EXPECT_FALSE(readBytes(c.bytes, &document, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(document.empty());
    // A batch leaves the rows in the file; its check is the same.
    error.clear();
    // Reads the file that readBytes left in place. The message was cleared before, so the first
    // refusal cannot pass for this one.
    EXPECT_FALSE(openNetpbmRows(scratch.path(), &document, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_TRUE(document.empty());
  }
}

}  // namespace
