// The options dialog's save without re-compressing, through the built module:
// offered in place of the background row for a document whose pixels are
// still exactly those of the JPEG file it was opened from, and for no other
// (an edited one, one that never was a file); ticked, "OK" writes the file
// that the host program's --lossless writes for the same choices (progressive,
// Huffman codes, metadata kept or dropped), byte for byte, whose coefficients
// plain libjpeg reads as the original's and, without metadata, the file that
// jpegtran -copy none's calls of plain libjpeg write; the size the dialog
// shows is that file's. Unticked again, the save compresses as ever.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>
// jpeglib.h needs FILE and size_t first.
#include <jpeglib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialog/ControlIds.h"
#include "helpers/FileBytes.h"
#include "helpers/JpegDecode.h"
#include "helpers/JpegEncode.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/MetadataPhoto.h"
#include "helpers/OptionsDialogDriver.h"
#include "helpers/PersistedState.h"
#include "helpers/ScratchFile.h"
#include "helpers/WindowPixels.h"
#include "host/AlertWatcher.h"
#include "host/HostSequences.h"
#include "host/HostWindow.h"
#include "host/LosslessSave.h"

namespace {

bool runComplete(const DialogHand& hand) { return !hand.text(IDC_FINAL_SIZE).empty(); }

bool visible(const DialogHand& hand, int id) { return IsWindowVisible(hand.item(id)) != FALSE; }

struct Coefficients {
  int components = 0;
  std::vector<std::vector<JCOEF>> planes;
  std::vector<std::vector<UINT16>> tables;
};

// Every block's coefficients and the quantisation tables, as plain libjpeg
// reads them from the file.
Coefficients coefficientsOf(const std::vector<uint8_t>& file) {
  Coefficients read;
  jpeg_decompress_struct codec = {};
  jpeg_error_mgr errors;
  codec.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&codec);
  jpeg_mem_src(&codec, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&codec, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&codec);
  read.components = codec.num_components;
  for (int c = 0; c < codec.num_components; c++) {
    const jpeg_component_info& component = codec.comp_info[c];
    std::vector<JCOEF> plane;
    for (JDIMENSION row = 0; row < component.height_in_blocks; row++) {
      JBLOCKARRAY blocks = (*codec.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&codec),
                                                            arrays[c], row, 1, FALSE);
      for (JDIMENSION column = 0; column < component.width_in_blocks; column++)
        plane.insert(plane.end(), blocks[0][column], blocks[0][column] + DCTSIZE2);
    }
    read.planes.push_back(plane);
    const JQUANT_TBL* table = codec.quant_tbl_ptrs[component.quant_tbl_no];
    read.tables.push_back(std::vector<UINT16>(table->quantval, table->quantval + DCTSIZE2));
  }
  jpeg_finish_decompress(&codec);
  jpeg_destroy_decompress(&codec);
  return read;
}

bool sameCoefficients(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const Coefficients first = coefficientsOf(a), second = coefficientsOf(b);
  return first.components == second.components && first.planes == second.planes &&
         first.tables == second.tables;
}

// What jpegtran -copy none [-optimize] [-progressive] writes, by the same
// calls of plain libjpeg.
std::vector<uint8_t> jpegtranCopy(const std::vector<uint8_t>& file,
                                  const LosslessChoices& choices) {
  jpeg_decompress_struct source = {};
  jpeg_compress_struct target = {};
  jpeg_error_mgr sourceErrors, targetErrors;
  source.err = jpeg_std_error(&sourceErrors);
  target.err = jpeg_std_error(&targetErrors);
  jpeg_create_decompress(&source);
  jpeg_create_compress(&target);
  jpeg_mem_src(&source, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&source, TRUE);
  jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);
  jpeg_copy_critical_parameters(&source, &target);
  target.optimize_coding = choices.optimizeHuffman ? TRUE : FALSE;
  if (choices.progressive) jpeg_simple_progression(&target);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&target, &bytes, &size);
  jpeg_write_coefficients(&target, coefficients);
  jpeg_finish_compress(&target);
  jpeg_finish_decompress(&source);
  std::vector<uint8_t> copy(bytes, bytes + size);
  jpeg_destroy_compress(&target);
  jpeg_destroy_decompress(&source);
  free(bytes);
  return copy;
}

std::vector<uint8_t> grayPhotograph() {
  std::vector<uint8_t> pixels(72 * 56);
  for (size_t i = 0; i < pixels.size(); i++) pixels[i] = uint8_t((i % 72) * 3 + (i / 72) * 2);
  return encodeJpeg(PlainImage{pixels.data(), 72, 56, 72, 1},
                    LibraryParameters{70, 0, false, false, false});
}

// What the dialog showed and did before "OK".
struct Seen {
  bool offered = false;
  bool backgroundShown = true;
  bool ticked = false;
  bool qualityEnabled = true;
  std::string note;
  std::string status;
};

class DialogLossless : public PersistedStateTest {
 protected:
  // Opens `source` through the module, lets `edit` change the document, and
  // saves it through the dialog into `target`, where `script` acts before OK.
  // The document is left as the save left it (its record the file's).
  Seen save(const std::string& source, const std::string& target,
            const std::function<void(DialogHand&)>& script,
            const std::function<void(Document&)>& edit = nullptr, const char* shot = nullptr) {
    EXPECT_TRUE(openDocument(kestrelModule(), window.handle(), source, &document).succeeded());
    if (edit) edit(document);
    Seen seen;
    OptionsDialogDriver driver([&](DialogHand& hand) {
      EXPECT_TRUE(DialogHand::waitFor([&] { return runComplete(hand); }));
      seen.offered = visible(hand, IDC_LOSSLESS) && hand.enabled(IDC_LOSSLESS);
      seen.backgroundShown = visible(hand, IDC_BACKGROUND_COMBO);
      if (script) script(hand);
      seen.ticked = hand.ticked(IDC_LOSSLESS);
      seen.qualityEnabled = hand.enabled(IDC_QUALITY_EDIT);
      seen.note = hand.text(IDC_LOSSLESS_NOTE);
      seen.status = hand.text(IDC_STATUS_LINE);
      if (shot) {
        holdForScreenshot(shot);
        // Grown, the row stays under the presets at the bottom.
        RECT window = {};
        GetWindowRect(hand.dialog(), &window);
        SetWindowPos(hand.dialog(), nullptr, 0, 0, window.right - window.left + 300,
                     window.bottom - window.top + 150, SWP_NOZORDER);
        EXPECT_TRUE(DialogHand::waitFor([&] { return runComplete(hand); }));
        holdForScreenshot((std::string(shot) + "-grown").c_str());
      }
      hand.click(IDOK);
    });
    EXPECT_TRUE(
        saveDocument(kestrelModule(), window.handle(), &document, target, nullptr).succeeded());
    EXPECT_TRUE(driver.sawDialog());
    return seen;
  }

  // The host program's --lossless of `source` for the same choices, with the
  // record the dialog's save left (its choice of blocks among them).
  std::vector<uint8_t> commandLineCopy(const std::string& source, const LosslessChoices& choices,
                                       const std::vector<uint8_t>& record) {
    Document opened;
    EXPECT_TRUE(openDocument(kestrelModule(), window.handle(), source, &opened).succeeded());
    opened.revertInfo = record;
    ScratchFile target;
    std::string error;
    EXPECT_TRUE(saveLossless(source, &opened, target.path(), choices, false, &error)) << error;
    return fileBytes(target.path());
  }

  HostWindow window;
  AlertWatcher alerts;
  Document document;
};

// Every click below changes the file's size: the run it asks for has ended
// once the readout says another exact size (an estimate's line begins
// otherwise).
void tickAndWait(DialogHand& hand, int id) {
  const std::string before = hand.text(IDC_STATUS_LINE);
  hand.click(id);
  EXPECT_TRUE(DialogHand::waitFor([&] {
    const std::string now = hand.text(IDC_STATUS_LINE);
    return now.rfind("File Size:", 0) == 0 && now != before;
  }));
}

TEST_F(DialogLossless, WritesWhatTheCommandLinesLosslessWrites) {
  const struct {
    const char* what;
    const char* shot;
    bool gray;
    std::vector<int> clicks;  // after the lossless box
    LosslessChoices choices;
    bool okAtOnce;
  } cases[] = {
      {"sequential, optimised", "dialog-lossless", false, {}, {false, true, 0}, false},
      {"progressive", nullptr, false, {IDC_PROGRESSIVE}, {true, true, 0}, false},
      {"standard codes, no EXIF",
       nullptr,
       false,
       {IDC_HUFFMAN, IDC_KEEP_METADATA},
       {false, false, 0},
       false},
      {"no profile, OK at once", nullptr, false, {IDC_KEEP_PROFILE}, {false, true, 0}, true},
      {"gray", nullptr, true, {}, {false, true, 0}, false},
      {"no metadata, progressive",
       nullptr,
       false,
       {IDC_KEEP_METADATA, IDC_KEEP_PROFILE, IDC_PROGRESSIVE},
       {true, true, 0},
       false},
  };
  const std::vector<uint8_t> photo = photographWithProfile(syntheticProfile());
  const std::vector<uint8_t> gray = grayPhotograph();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clearPersistedState();
    ScratchFile source, target;
    const std::vector<uint8_t>& original = c.gray ? gray : photo;
    ASSERT_TRUE(writeBytes(source.path(), original));
    const Seen seen = save(
        source.path(), target.path(),
        [&](DialogHand& hand) {
          EXPECT_EQ(
              hand.text(IDC_LOSSLESS_NOTE),
              "The pixels are still the opened file's: tick to save its compressed image as it "
              "is, without another generation of loss");
          std::vector<int> clicks = {IDC_LOSSLESS};
          clicks.insert(clicks.end(), c.clicks.begin(), c.clicks.end());
          for (int id : clicks) {
            if (c.okAtOnce) {
              hand.click(id);
            } else {
              tickAndWait(hand, id);
            }
          }
        },
        nullptr, c.shot);
    EXPECT_TRUE(seen.offered);
    EXPECT_FALSE(seen.backgroundShown) << "the row is the offer's";
    EXPECT_TRUE(seen.ticked);
    EXPECT_FALSE(seen.qualityEnabled);
    EXPECT_EQ(seen.note,
              "No loss: the original's compressed image is kept (its quality, sampling and "
              "pixels); only the metadata, Huffman codes and progressive display change");
    const std::vector<uint8_t> written = fileBytes(target.path());
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(written == commandLineCopy(source.path(), c.choices, document.revertInfo))
        << "not --lossless's file";
    EXPECT_TRUE(sameCoefficients(written, original));
    DecodedJpeg decoded;
    ASSERT_TRUE(decodeJpeg(written.data(), written.size(), &decoded));
    EXPECT_EQ(decoded.progressive, c.choices.progressive);
    if (!c.okAtOnce) {
      EXPECT_NE(seen.status.find(" " + std::to_string(written.size()) + " bytes"),
                std::string::npos)
          << seen.status << ": not the size of the file written";
    }
    auto clicked = [&](int id) {
      return std::find(c.clicks.begin(), c.clicks.end(), id) != c.clicks.end();
    };
    const FoundMetadata found = metadataOf(written);
    if (!c.gray) {
      EXPECT_EQ(found.exif, !clicked(IDC_KEEP_METADATA));
      EXPECT_EQ(found.profile.empty(), clicked(IDC_KEEP_PROFILE));
    }
    // Without metadata the file is jpegtran -copy none's.
    if (c.gray || (clicked(IDC_KEEP_METADATA) && clicked(IDC_KEEP_PROFILE))) {
      EXPECT_TRUE(written == jpegtranCopy(original, c.choices)) << "not jpegtran's file";
    }
  }
  EXPECT_EQ(alerts.count(), 0u);
}

// Only the opened file's own pixels get the offer: an edited document, and one
// ticked then unticked, are compressed as ever.
TEST_F(DialogLossless, EditedPixelsGetNoOfferAndUntickingCompresses) {
  const std::vector<uint8_t> photo = photographWithProfile(syntheticProfile());
  ScratchFile source, edited, unticked;
  ASSERT_TRUE(writeBytes(source.path(), photo));
  const Seen afterEdit = save(source.path(), edited.path(), nullptr,
                              [](Document& document) { document.pixel(40, 40)[1] ^= 1; });
  EXPECT_FALSE(afterEdit.offered);
  EXPECT_TRUE(afterEdit.backgroundShown);
  EXPECT_FALSE(sameCoefficients(fileBytes(edited.path()), photo));

  const Seen back = save(source.path(), unticked.path(), [](DialogHand& hand) {
    tickAndWait(hand, IDC_LOSSLESS);
    tickAndWait(hand, IDC_LOSSLESS);
  });
  EXPECT_TRUE(back.offered);
  EXPECT_FALSE(back.ticked);
  EXPECT_TRUE(back.qualityEnabled);
  const std::vector<uint8_t> compressed = fileBytes(unticked.path());
  EXPECT_FALSE(sameCoefficients(compressed, photo)) << "a second generation is not the first";
}

// The file with one byte of its entropy-coded data changed, halfway through
// the first scan: the same size, other pixels.
std::vector<uint8_t> withScanByteChanged(const std::vector<uint8_t>& file) {
  std::vector<uint8_t> changed = file;
  size_t scan = 0;
  for (size_t i = 2; i + 4 < file.size() && scan == 0; i++) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA)
      scan = i + 2 + (size_t(file[i + 2]) << 8 | file[i + 3]);
  }
  for (size_t i = scan + (file.size() - scan) / 2; scan != 0 && i + 2 < file.size(); i++) {
    if (file[i - 1] != 0xFF && file[i] != 0xFF && file[i] != 0xFE) {
      changed[i] ^= 0x01;
      break;
    }
  }
  return changed;
}

// Writes `bytes` over the file at `path` and puts its modification time back,
// as a program that rewrites a file in place and keeps its dates does.
bool rewriteKeepingTime(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILETIME written = {};
  HANDLE before = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (before == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileTime(before, nullptr, nullptr, &written) != FALSE;
  CloseHandle(before);
  if (!got || !writeBytes(path, bytes)) return false;
  HANDLE after = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (after == INVALID_HANDLE_VALUE) return false;
  const bool set = SetFileTime(after, nullptr, nullptr, &written) != FALSE;
  CloseHandle(after);
  return set;
}

// After the document was opened: its file rewritten in place with other bytes
// of the same size and date, or with its very bytes; or another file opened.
// Only the bytes that were decoded, for the document they were decoded to,
// get the offer (taken, the file's own coefficients); the others are
// compressed as ever.
TEST_F(DialogLossless, OnlyTheFileAsDecodedGetsTheOffer) {
  const std::vector<uint8_t> photo = photographWithProfile(syntheticProfile());
  const std::vector<uint8_t> changed = withScanByteChanged(photo);
  ASSERT_EQ(changed.size(), photo.size());
  DecodedJpeg original, rewritten;
  ASSERT_TRUE(decodeJpeg(photo.data(), photo.size(), &original)) << original.error;
  decodeJpeg(changed.data(), changed.size(), &rewritten);
  ASSERT_NE(rewritten.pixels, original.pixels) << "the change must show in the pixels";
  ScratchFile other;
  ASSERT_TRUE(writeBytes(other.path(), grayPhotograph()));
  struct Case {
    const char* name;
    const std::vector<uint8_t>* rewriteWith;  // null: the file stays
    bool openOther;
    bool offered;
  };
  const Case cases[] = {
      {"other bytes, same size and date", &changed, false, false},
      {"its own bytes written again", &photo, false, true},
      {"another file opened since", nullptr, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFile source, target;
    ASSERT_TRUE(writeBytes(source.path(), photo));
    Document otherDocument;
    const auto takeOffer = [](DialogHand& hand) {
      if (visible(hand, IDC_LOSSLESS) && hand.enabled(IDC_LOSSLESS))
        tickAndWait(hand, IDC_LOSSLESS);
    };
    const Seen seen = save(source.path(), target.path(), takeOffer, [&](Document&) {
      if (c.rewriteWith) {
        EXPECT_TRUE(rewriteKeepingTime(source.path(), *c.rewriteWith));
      }
      if (c.openOther) {
        EXPECT_TRUE(openDocument(kestrelModule(), window.handle(), other.path(), &otherDocument)
                        .succeeded());
      }
    });
    EXPECT_EQ(seen.offered, c.offered);
    EXPECT_EQ(seen.ticked, c.offered);
    const std::vector<uint8_t> saved = fileBytes(target.path());
    EXPECT_EQ(sameCoefficients(saved, photo), c.offered);
    EXPECT_FALSE(sameCoefficients(saved, changed));
  }
  EXPECT_EQ(alerts.count(), 0u);
}

}  // namespace
