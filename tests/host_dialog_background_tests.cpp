// kestrel-host.exe saving a document with an alpha channel through the
// options dialog, unattended, with the dialog's remembered background: the
// file is flattened onto it, and the host says so after its warning that the
// alpha channel is not stored; a batch save of the same document, which has
// no --background, keeps the colours under transparent pixels.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "helpers/HostProgramRun.h"
#include "helpers/JpegDecode.h"
#include "helpers/PersistedState.h"
#include "helpers/ScratchFile.h"
#include "host/Netpbm.h"
#include "host/RevertStore.h"
#include "persist/RegistrySettings.h"

namespace {

constexpr int32_t side = 64;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using HostDialogBackground = PersistedStateTest;

TEST_F(HostDialogBackground, RememberedColourFlattensAndIsSaid) {
  Document document;
  std::string error;
  ASSERT_TRUE(document.create(side, side, plugInModeRGBColor, 4, &error)) << error;
  for (int32_t y = 0; y < side; y++) {
    for (int32_t x = 0; x < side; x++) {
      uint8_t* p = document.pixel(x, y);
      p[0] = 200, p[1] = 20, p[2] = 90;
      p[3] = x < side / 2 ? 0 : 255;  // the left half transparent
    }
  }
  ScratchFile scratch;
  const std::string input = std::string(scratch.path()) + ".pam";
  const std::string output = std::string(scratch.path()) + ".jpg";
  ASSERT_TRUE(writeNetpbm(input, document, &error)) << error;
  DialogMemory memory;
  memory.background = 1;  // White
  saveRegistrySettings(memory);

  const ProgramRun dialog =
      runHost("--unattended save " + inQuotes(input) + " " + inQuotes(output));
  EXPECT_EQ(dialog.exitCode, 0u) << dialog.output;
  EXPECT_TRUE(contains(dialog.output,
                       "flattened onto white in the options dialog: a JPEG file keeps no "
                       "transparency"))
      << dialog.output;
  DecodedJpeg decoded;
  ASSERT_TRUE(decodeJpegFile(output.c_str(), &decoded));
  const uint8_t* left = &decoded.pixels[(size_t(side / 2) * side + 8) * 3];
  const uint8_t* right = &decoded.pixels[(size_t(side / 2) * side + side - 8) * 3];
  for (int c = 0; c < 3; c++) EXPECT_GT(left[c], 235) << "the transparent half is not white";
  EXPECT_LT(right[1], 60) << "the opaque half changed";

  const ProgramRun batch =
      runHost("--unattended save " + inQuotes(input) + " " + inQuotes(output) + " --quality 90");
  EXPECT_EQ(batch.exitCode, 0u) << batch.output;
  EXPECT_FALSE(contains(batch.output, "flattened onto")) << batch.output;
  ASSERT_TRUE(decodeJpegFile(output.c_str(), &decoded));
  EXPECT_LT(left[1], 60) << "a batch save flattened by the dialog's colour";
  DeleteFileA(input.c_str());
  DeleteFileA(output.c_str());
  DeleteFileA(revertPathFor(output).c_str());
}

}  // namespace
