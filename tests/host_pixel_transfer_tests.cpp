// advanceState as a module meets it: any planes, rectangle and layout of the
// document are delivered into the module's buffer, and every request that
// does not fit the document or would overlap itself is refused untouched;
// the same for a document whose rows stay in its file (a batch's input).
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpers/GuardedBuffer.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "helpers/ScriptedModule.h"
#include "host/HostSession.h"
#include "host/Netpbm.h"

namespace {

// Plays a module that fills in a FormatRecord and calls advanceState during a selector call, then
// checks the buffer it named. ask copies a Request into the record from a ScriptedModule's
// callback, serves the chosen document through a new HostSession and runs the write-start
// selector. SetUp makes the same 7 by 5 pixels twice, in memory and in a PAM file whose rows stay
// there, so that one request can be put to either. Expected bytes are worked out from sampleAt,
// not read back from a document.
constexpr int32_t docWidth = 7;
constexpr int32_t docHeight = 5;
constexpr int docChannels = 5;  // RGB and two extra channels

// A step along each axis changes the value by a different amount, so mixed-up coordinates show:
// (1, 0, 0) gives 38, (0, 1, 0) gives 12 and (0, 0, 1) gives 54. Larger sums wrap at 256.
uint8_t sampleAt(int32_t x, int32_t y, int channel) {
  return uint8_t(x * 37 + y * 11 + channel * 53 + 1);
}

struct Request {
  const char* what;
  // In the order top, left, bottom, right, with bottom and right exclusive: {1, 2, 4, 6} is rows 1
  // to 3 and columns 2 to 5.
  HostRect rect;
  // Both planes are included, so 0 and 2 ask for three.
  int16_t loPlane, hiPlane, colBytes;
  int32_t rowBytes, planeBytes;
  std::vector<std::pair<int, int16_t>> planeMap;  // entries changed from identity
};

class PixelTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(document.create(docWidth, docHeight, plugInModeRGBColor, docChannels, &error));
    for (int32_t y = 0; y < docHeight; y++)
      for (int32_t x = 0; x < docWidth; x++)
        for (int c = 0; c < docChannels; c++) document.pixel(x, y)[c] = sampleAt(x, y, c);
    // The same samples in a PAM file (without a tuple type, 5 channels are RGB and two more).
    std::string pam = "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 5\nMAXVAL 255\nENDHDR\n";
    pam.append(reinterpret_cast<const char*>(document.samples()), document.byteCount());
    ASSERT_TRUE(writeWholeFile(file.path(), pam.data(), pam.size()));
    ASSERT_TRUE(openNetpbmRows(file.path(), &inFile, &error)) << error;
    // Proves that the rows were not loaded; otherwise the checks on inFile would only repeat those
    // on the document in memory.
    ASSERT_EQ(inFile.samples(), nullptr);
  }

  // Has the scripted module ask for the request into `data`; answers advanceState's result.
  OSErr ask(const Request& request, void* data) { return ask(request, data, document); }
  OSErr ask(const Request& request, void* data, const Document& served) {
    OSErr answer = 0;
    // The callback captures by reference, which holds because it runs inside session.call below,
    // before this function returns.
    ScriptedModule scripted([&](int16_t, FormatRecord* record, OSErr*) {
      record->theRect = request.rect;
      record->loPlane = request.loPlane;
      record->hiPlane = request.hiPlane;
      record->colBytes = request.colBytes;
      record->rowBytes = request.rowBytes;
      record->planeBytes = request.planeBytes;
      for (const auto& entry : request.planeMap) record->planeMap[entry.first] = entry.second;
      record->data = data;
      answer = record->advanceState();
    });
    HostSession session(scripted.module, nullptr);
    session.serveDocument(&served);
    session.call(formatSelectorWriteStart);
    return answer;
  }

  Document document;
  ScratchFile file;
  Document inFile;  // the same document, its rows left in `file`
};

TEST_F(PixelTransferTest, DeliversAnyPlanesRectangleAndLayout) {
  const Request requests[] = {
      {"RGB interleaved", {0, 0, 5, 7}, 0, 2, 3, 21, 1, {}},
      {"the alpha channel alone", {0, 0, 5, 7}, 3, 3, 1, 7, 1, {}},
      {"all channels, padded rows", {0, 0, 5, 7}, 0, 4, 5, 40, 1, {}},
      {"all channels, inner rectangle", {1, 2, 4, 6}, 0, 4, 5, 21, 1, {}},
      {"all channels, two swapped", {0, 0, 5, 7}, 0, 4, 5, 35, 1, {{3, 4}, {4, 3}}},
      {"planar", {0, 0, 5, 7}, 0, 2, 1, 7, 35, {}},
      {"planar, planes before columns", {0, 0, 5, 7}, 1, 3, 5 * 3, 7 * 5 * 3, 5, {}},
      {"inner rectangle", {1, 2, 4, 6}, 0, 2, 3, 12, 1, {}},
      {"planes mapped to BGR", {0, 0, 5, 7}, 0, 2, 3, 21, 1, {{0, 2}, {2, 0}}},
      {"one pixel, unused strides zero", {4, 6, 5, 7}, 4, 4, 0, 0, 0, {}},
      {"sparse samples", {0, 0, 5, 7}, 1, 2, 8, 64, 3, {}},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.what);
    // Rebuilds the plane map as the host will see it: identity, then the changed entries. With {0,
    // 2} and {2, 0}, plane 0 of the request is channel 2 of the document.
    int16_t map[16];
    for (int16_t i = 0; i < 16; i++) map[i] = i;
    for (const auto& entry : r.planeMap) map[entry.first] = entry.second;
    // The buffer ends with the last sample: one byte more would fault.
    const int rows = r.rect.bottom - r.rect.top, cols = r.rect.right - r.rect.left;
    const int planes = r.hiPlane - r.loPlane + 1;
    // The offset of the last sample plus one. Planar: 4 * 7 + 6 * 1 + 2 * 35 + 1 = 105. For a
    // single pixel the factors are all zero, so strides of zero still give one byte.
    const size_t extent = size_t(rows - 1) * r.rowBytes + size_t(cols - 1) * r.colBytes +
                          size_t(planes - 1) * r.planeBytes + 1;
    GuardedBuffer buffer(extent);
    memset(buffer.get(), 0xEE, extent);
    // Bytes that no sample lands on keep 0xEE, so the comparison also catches a host that writes
    // into row padding or the gaps between samples.
    std::vector<uint8_t> expected(extent, 0xEE);
    for (int y = 0; y < rows; y++)
      for (int x = 0; x < cols; x++)
        for (int p = 0; p < planes; p++)
          expected[size_t(y) * r.rowBytes + size_t(x) * r.colBytes + size_t(p) * r.planeBytes] =
              sampleAt(r.rect.left + x, r.rect.top + y, map[r.loPlane + p]);

    for (const Document* served : {&document, &inFile}) {
      SCOPED_TRACE(served == &inFile ? "rows in the file" : "rows in memory");
      // Filled afresh for each document, or the bytes of the first delivery would pass for the
      // second.
      memset(buffer.get(), 0xEE, extent);
      ASSERT_EQ(ask(r, buffer.get(), *served), noErr);
      EXPECT_EQ(memcmp(buffer.get(), expected.data(), extent), 0);
    }
  }
}

// The document was opened while the file was whole, so the loss can only be noticed when the rows
// are read.
TEST_F(PixelTransferTest, RowsInAFileCutShortAreRefusedWithTheFilesName) {
  HANDLE handle = file.open(GENERIC_WRITE);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // Rows 0 and 1 stay whole.
  LARGE_INTEGER end;
  // A row is 7 * 5 = 35 bytes; taking 105 off the end leaves the header and 70 bytes. SetEndOfFile
  // cuts at the file pointer, which is why it is moved first.
  end.QuadPart = LONGLONG(GetFileSize(handle, nullptr)) - 3 * docWidth * docChannels;
  ASSERT_TRUE(SetFilePointerEx(handle, end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(handle));
  CloseHandle(handle);
  std::vector<uint8_t> buffer(docWidth * docHeight * docChannels, 0xEE);
  const Request firstRows = {"rows 0 and 1", {0, 0, 2, 7}, 0, 4, 5, 35, 1, {}};
  // Rows that are still there must be delivered, which ties the refusals below to the missing
  // ones.
  EXPECT_EQ(ask(firstRows, buffer.data(), inFile), noErr);
  EXPECT_EQ(buffer[0], sampleAt(0, 0, 0));
  const Request requests[] = {
      {"whole rows", {0, 0, 5, 7}, 0, 4, 5, 35, 1, {}},
      {"the alpha channel alone, in bands", {0, 0, 5, 7}, 3, 3, 1, 7, 1, {}},
  };
  for (const Request& r : requests) {
    SCOPED_TRACE(r.what);
    OSErr answer = noErr;
    std::string refusal;
    // Spelled out instead of calling ask, because the refusal text is read from the session, and
    // the session in ask is gone when it returns.
    ScriptedModule scripted([&](int16_t, FormatRecord* record, OSErr*) {
      record->theRect = r.rect;
      record->loPlane = r.loPlane;
      record->hiPlane = r.hiPlane;
      record->colBytes = r.colBytes;
      record->rowBytes = r.rowBytes;
      record->planeBytes = r.planeBytes;
      record->data = buffer.data();
      answer = record->advanceState();
    });
    HostSession session(scripted.module, nullptr);
    session.serveDocument(&inFile);
    session.call(formatSelectorWriteStart);
    EXPECT_EQ(answer, hostTransferRefused);
    EXPECT_NE(session.lastRefusal.find(file.path()), std::string::npos) << session.lastRefusal;
  }
}

TEST_F(PixelTransferTest, ADocumentWithItsRowsInAFileTakesNoPixels) {
  std::vector<uint8_t> buffer(docWidth * docHeight * docChannels, 0x11);
  // The callback leaves its request in the record without calling advanceState;
  // takeDeliveredPixels has to deal with it after the call.
  ScriptedModule scripted([&](int16_t, FormatRecord* record, OSErr*) {
    record->theRect = {0, 0, 5, 7};
    record->loPlane = 0;
    record->hiPlane = 4;
    record->colBytes = 5;
    record->rowBytes = 35;
    record->planeBytes = 1;
    record->data = buffer.data();
  });
  HostSession session(scripted.module, nullptr);
  session.receiveDocument(&inFile);
  session.call(formatSelectorReadStart);
  std::string error;
  EXPECT_FALSE(session.takeDeliveredPixels(&error));
  EXPECT_FALSE(error.empty());
}

TEST_F(PixelTransferTest, RefusesRequestsThatDoNotFitAndWritesNothing) {
  // Several cases miss by one: a row of 7 pixels at 3 bytes takes 21 and gets 20, a plane of 5
  // rows at 7 takes 35 and gets 34. Rows 1 GB apart put the fifth at 4 * 0x40000000, which is 2^32
  // and wraps to 0 in 32 bits.
  const Request requests[] = {
      {"right edge beyond the document", {0, 0, 5, 8}, 0, 2, 3, 24, 1, {}},
      {"bottom beyond the document", {0, 0, 6, 7}, 0, 2, 3, 21, 1, {}},
      {"negative top", {-1, 0, 5, 7}, 0, 2, 3, 21, 1, {}},
      {"empty rectangle", {2, 0, 2, 7}, 0, 2, 3, 21, 1, {}},
      {"reversed rectangle", {0, 5, 5, 2}, 0, 2, 3, 21, 1, {}},
      {"plane beyond the channels", {0, 0, 5, 7}, 3, 5, 3, 21, 1, {}},
      {"planes reversed", {0, 0, 5, 7}, 2, 1, 3, 21, 1, {}},
      {"negative plane", {0, 0, 5, 7}, -1, 1, 3, 21, 1, {}},
      {"planeMap beyond the channels", {0, 0, 5, 7}, 0, 2, 3, 21, 1, {{1, 9}}},
      {"negative planeMap", {0, 0, 5, 7}, 0, 2, 3, 21, 1, {{1, -1}}},
      {"colBytes zero", {0, 0, 5, 7}, 0, 0, 0, 7, 1, {}},
      {"pixels overlap their planes", {0, 0, 5, 7}, 0, 2, 2, 21, 1, {}},
      {"rows overlap", {0, 0, 5, 7}, 0, 2, 3, 20, 1, {}},
      {"negative rowBytes", {0, 0, 5, 7}, 0, 2, 3, -21, 1, {}},
      {"planes overlap in a planar layout", {0, 0, 5, 7}, 0, 2, 1, 7, 34, {}},
      {"rows 1 GB apart", {0, 0, 5, 7}, 0, 2, 3, 0x40000000, 1, {}},
      {"planes 2 GB apart", {0, 0, 5, 7}, 0, 1, 1, 7, 0x7FFFFFFF, {}},
  };
  std::vector<uint8_t> buffer(4096, 0xEE);
  for (const Request& r : requests) {
    SCOPED_TRACE(r.what);
    for (const Document* served : {&document, &inFile}) {
      EXPECT_NE(ask(r, buffer.data(), *served), noErr);
      // A refusal alone is not enough: a host that copied some rows before noticing the misfit
      // would leave other bytes here.
      EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), 4096);
    }
  }
  // The same request is accepted above with a real buffer, so only the null pointer can be the
  // cause.
  const Request whole = {"whole", {0, 0, 5, 7}, 0, 2, 3, 21, 1, {}};
  EXPECT_NE(ask(whole, nullptr), noErr) << "a null buffer";
}

TEST_F(PixelTransferTest, NothingIsServedWithoutADocument) {
  uint8_t buffer[64] = {};
  OSErr answer = 0;
  ScriptedModule scripted([&](int16_t, FormatRecord* record, OSErr*) {
    record->theRect = {0, 0, 1, 1};
    record->colBytes = 1;
    record->rowBytes = 1;
    record->planeBytes = 1;
    record->data = buffer;
    answer = record->advanceState();
  });
  // No serveDocument before the call, unlike in ask; the request itself is a plain single sample.
  HostSession session(scripted.module, nullptr);
  session.call(formatSelectorWriteStart);
  EXPECT_EQ(answer, hostTransferRefused);
}

}  // namespace
