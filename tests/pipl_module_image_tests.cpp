// Kestrel4.dll as a host finds it on disk: the export directory and the
// property list resource, read out of the PE file itself and compared with
// bytes built here from the module's declared properties.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "helpers/KestrelUnderTest.h"
#include "helpers/PeImage.h"

namespace {

// Little-endian bytes of the property list, built field by field.
class PiplBuilder {
 public:
  void i16(int value) {
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
  }
  void i32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
  }
  // A four-character code is a 32-bit number: its bytes appear reversed.
  void code(const char* text) {
    i32(uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
        uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3])));
  }
  void raw(const char* text, size_t size) { bytes.insert(bytes.end(), text, text + size); }
  void byte(uint8_t value) { bytes.push_back(value); }

  // Starts a property; its data (a multiple of 4 bytes here) follows.
  void property(const char* key, uint32_t length) {
    code("8BIM");
    code(key);
    i32(0);
    i32(length);
  }
  std::vector<uint8_t> bytes;
};

std::vector<uint8_t> expectedPipl() {
  PiplBuilder b;
  b.i16(1);
  b.i32(0);
  b.i32(11);
  b.property("kind", 4);
  b.code("8BIF");
  b.property("name", 16);
  b.byte(13);
  b.raw("Kestrel 4.0  ", 13);
  b.byte(0);
  b.byte(0);
  b.property("vers", 4);
  b.i32(1u << 16);
  b.property("wx86", 12);
  b.raw("ENTRYPOINT", 10);
  b.byte(0);
  b.byte(0);
  b.property("mode", 4);
  b.raw("\x50\0\0\0", 4);
  b.property("fmTC", 8);
  b.code("8B1F");
  b.code("8BIM");
  b.property("RdTy", 8);
  b.code("8B1F");
  b.code("    ");
  b.property("fftE", 4);
  b.raw("JPG ", 4);
  b.property("fmtf", 4);
  b.raw("\x78\0\0\0", 4);
  b.property("mxsz", 4);
  b.i16(32767);
  b.i16(32767);
  b.property("mxch", 24);
  b.i16(1);
  for (int i = 0; i < 11; i++) b.i16(24);
  return b.bytes;
}

class ModuleImage : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(image.load(testProgramFolder() + "Kestrel4.dll", &error)) << error;
  }
  PeImage image;
};

TEST_F(ModuleImage, ExportsOnlyEntryPointAtOrdinalOne) {
  std::string moduleName, error;
  std::vector<PeExport> exports;
  ASSERT_TRUE(image.readExports(&moduleName, &exports, &error)) << error;
  EXPECT_EQ(moduleName, "Kestrel4.dll");
  ASSERT_EQ(exports.size(), 1u);
  EXPECT_EQ(exports[0].name, "ENTRYPOINT");
  EXPECT_EQ(exports[0].ordinal, 1u);
  EXPECT_NE(exports[0].address, 0u);

  // The loader agrees: ordinal 1 and the name are the same function.
  HMODULE module = LoadLibraryA((testProgramFolder() + "Kestrel4.dll").c_str());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "ENTRYPOINT")),
            reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(1))));
  FreeLibrary(module);
}

TEST_F(ModuleImage, PropertyListIsTheDeclaredBytes) {
  const std::vector<uint8_t> expected = expectedPipl();
  ASSERT_EQ(expected.size(), 278u) << "the expectation itself is 278 bytes";
  std::vector<PeResource> resources;
  std::string error;
  ASSERT_TRUE(image.readResources(&resources, &error)) << error;
  std::vector<const PeResource*> pipls;
  for (const PeResource& resource : resources)
    if (resource.typeName == "PIPL") pipls.push_back(&resource);
  ASSERT_EQ(pipls.size(), 1u) << "exactly one PIPL resource";
  const PeResource& pipl = *pipls[0];
  EXPECT_TRUE(pipl.name.empty());
  EXPECT_EQ(pipl.id, 16000u);
  EXPECT_EQ(pipl.language, 0x0409u);
  ASSERT_EQ(pipl.data.size(), 278u);
  size_t first = 0;
  while (first < expected.size() && pipl.data[first] == expected[first]) first++;
  EXPECT_EQ(first, expected.size()) << "the first differing byte";
}

}  // namespace
