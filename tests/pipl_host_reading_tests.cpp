// The host library's reading of property lists and loading of modules: the
// real Kestrel4.dll, foreign files, and malformed lists that must be refused
// without reading a byte past their end.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "helpers/GuardedBuffer.h"
#include "helpers/KestrelUnderTest.h"
#include "helpers/ScratchFile.h"
#include "host/PiplReader.h"
#include "host/PluginModule.h"

namespace {

// The same file is read twice by different routes: readPiplResource() gives the raw property
// values, and PluginModule::load() gives the entry address and the name to show. The raw name
// keeps its two trailing blanks, while displayName() answers it without them.
TEST(PiplReading, KestrelDeclaresAFileFormatModule) {
  PiplInfo info;
  std::string error;
  ASSERT_TRUE(readPiplResource(testProgramFolder() + "Kestrel4.dll", &info, &error)) << error;
  EXPECT_EQ(info.kind, fourCharCode("8BIF"));
  EXPECT_EQ(info.name, "Kestrel 4.0  ");
  EXPECT_EQ(info.version, 0x00010000u);
  EXPECT_EQ(info.entryPoint, "ENTRYPOINT");
  EXPECT_EQ(info.extension, "JPG ");
  EXPECT_EQ(info.formatFlags, 0x78);
  EXPECT_EQ(info.maxRows, 32767);
  EXPECT_EQ(info.maxColumns, 32767);
  EXPECT_EQ(info.propertyCount, 11);
  EXPECT_TRUE(info.savesMode(plugInModeGrayScale));
  EXPECT_TRUE(info.savesMode(plugInModeRGBColor));
  EXPECT_FALSE(info.savesMode(plugInModeBitmap));
  EXPECT_FALSE(info.savesMode(plugInModeIndexedColor));
  EXPECT_FALSE(info.savesMode(plugInModeCMYKColor));

  PluginModule module;
  ASSERT_TRUE(module.load(testProgramFolder() + "Kestrel4.dll", &error)) << error;
  EXPECT_NE(module.entry(), nullptr);
  EXPECT_EQ(module.displayName(), "Kestrel 4.0");
}

// load() must fail, leave loaded() false and give a reason. The reason is looked for as a
// substring, so the message may hold more text around it.
TEST(PiplReading, ForeignFilesAreRefusedWithAReason) {
  ScratchFile text;
  ASSERT_TRUE(writeWholeFile(text.path(), "not a library", 13));
  char system[MAX_PATH];
  GetSystemDirectoryA(system, sizeof system);
  const struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {testProgramFolder() + "kestrel_tests.exe", "no PIPL resource"},
      {std::string(system) + "\\user32.dll", "no PIPL resource"},
      {text.path(), "cannot be loaded as a library"},
      {testProgramFolder() + "no-such-module.dll", "cannot be loaded as a library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PluginModule module;
    std::string error;
    EXPECT_FALSE(module.load(c.path, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_FALSE(module.loaded());
  }
}

// A minimal sound list: kind and wx86.
std::vector<uint8_t> soundList() {
  // The header takes 10 bytes and each property 20: two codes, a zero number and a length of 4
  // bytes each, then 4 bytes of data. The properties so start at 10 and 30, and the patches rely
  // on this: count at 6, first length at 22, second key at 34. Codes are stored reversed, but
  // "Main" is plain text in reading order.
  const uint8_t bytes[] = {
      1,   0,   0,   0,   0,   0,   2,   0,   0, 0,  // leading word, version 0, 2 properties
      'M', 'I', 'B', '8', 'd', 'n', 'i', 'k', 0, 0, 0, 0, 4, 0, 0, 0, 'F', 'I', 'B', '8',
      'M', 'I', 'B', '8', '6', '8', 'x', 'w', 0, 0, 0, 0, 4, 0, 0, 0, 'M', 'a', 'i', 'n',
  };
  return std::vector<uint8_t>(bytes, bytes + sizeof bytes);
}

TEST(PiplReading, MalformedListsAreRefusedWithinTheirBytes) {
  ASSERT_EQ(soundList().size(), 50u);
  // The first data starts at 26 and 24 bytes follow, so a length of 25 is one too many. A length
  // of 0xFFFFFFFF added to 26 in 32 bits would wrap to 25 and seem to fit. The 'x' at 34 turns the
  // key into "xx86", leaving no wx86. The last row makes the second property a name of 9
  // characters in 4 bytes of data.
  const struct Case {
    const char* what;
    size_t offset;  // where to patch, or the new size for "cut" cases
    std::vector<uint8_t> patch;
    bool cut;
  } cases[] = {
      {"shorter than the header", 9, {}, true},
      {"leading word not 1", 0, {2}, false},
      {"more properties than bytes", 6, {3}, false},
      {"property header cut short", 40, {}, true},
      {"property data cut short", 48, {}, true},
      {"length beyond the list", 22, {25}, false},
      {"length near 4 GB", 22, {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {"no entry point", 34, {'x'}, false},
      {"name longer than its property", 34, {'e', 'm', 'a', 'n', 0, 0, 0, 0, 4, 0, 0, 0, 9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> list = soundList();
    if (c.cut)
      list.resize(c.offset);
    else
      memcpy(list.data() + c.offset, c.patch.data(), c.patch.size());
    // The list ends where an inaccessible page begins: any read past it faults.
    GuardedBuffer guarded(list.size());
    memcpy(guarded.get(), list.data(), list.size());
    PiplInfo info;
    std::string error;
    EXPECT_FALSE(parsePipl(guarded.get(), list.size(), &info, &error));
    EXPECT_FALSE(error.empty());
  }
  // The unpatched list must parse, which ties each refusal above to its patch or cut and not to a
  // mistake in the list itself.
  PiplInfo info;
  std::string error;
  const std::vector<uint8_t> sound = soundList();
  ASSERT_TRUE(parsePipl(sound.data(), sound.size(), &info, &error)) << error;
  EXPECT_EQ(info.entryPoint, "Main");
}

}  // namespace
