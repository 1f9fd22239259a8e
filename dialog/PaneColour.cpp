#include "dialog/PaneColour.h"

#include <icm.h>
#include <string.h>

namespace {

constexpr size_t iccHeaderBytes = 128;
constexpr size_t iccColourSpaceAt = 16;

// LCS_sRGB, the four characters 'sRGB' as one number.
constexpr DWORD srgbSpace = 0x73524742;

class ProfileHandle {
 public:
  explicit ProfileHandle(HPROFILE handle) : handle_(handle) {}
  ~ProfileHandle() {
    if (handle_) CloseColorProfile(handle_);
  }
  ProfileHandle(const ProfileHandle&) = delete;
  ProfileHandle& operator=(const ProfileHandle&) = delete;
  HPROFILE get() const { return handle_; }

 private:
  HPROFILE handle_;
};

HPROFILE openProfile(DWORD type, void* data, DWORD size) {
  PROFILE profile = {type, data, size};
  return OpenColorProfileA(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
}

// The display's profile as GDI names it for the window's DC, else the
// system's sRGB profile, which is what an unprofiled display is taken to be.
bool displayProfilePath(HWND window, char* path, DWORD size) {
  HDC dc = GetDC(window);
  DWORD length = size;
  const bool named = dc && GetICMProfileA(dc, &length, path) && path[0];
  if (dc) ReleaseDC(window, dc);
  if (named) return true;
  length = size;
  return GetStandardColorSpaceProfileA(nullptr, srgbSpace, path, &length) && path[0];
}

}  // namespace

ColourTransform::~ColourTransform() { release(); }

void ColourTransform::release() {
  if (transform_) DeleteColorTransform(transform_);
  transform_ = nullptr;
}

bool ColourTransform::build(const uint8_t* profile, size_t length, HWND window) {
  release();
  if (!profile || length < iccHeaderBytes || length > 0x7FFFFFFF) return false;
  // The panes hold red, green and blue: a gray or CMYK profile does not
  // describe their numbers.
  if (memcmp(profile + iccColourSpaceAt, "RGB ", 4) != 0) return false;
  char path[MAX_PATH] = {};
  if (!displayProfilePath(window, path, sizeof path)) return false;
  // The call takes a non-const buffer that it only reads.
  ProfileHandle source(
      openProfile(PROFILE_MEMBUFFER, const_cast<uint8_t*>(profile), DWORD(length)));
  ProfileHandle display(openProfile(PROFILE_FILENAME, path, DWORD(strlen(path) + 1)));
  if (!source.get() || !display.get()) return false;
  HPROFILE both[2] = {source.get(), display.get()};
  DWORD intent = INTENT_PERCEPTUAL;
  transform_ = CreateMultiProfileTransform(both, 2, &intent, 1, NORMAL_MODE, INDEX_DONT_CARE);
  return transform_ != nullptr;
}

// The pane's own layout, blue, green, red and a spare byte: each pixel a
// little-endian xRGB number, which Wine's colour management (on LittleCMS)
// reads as Windows' does.
bool ColourTransform::convert(uint8_t* bgrx, uint32_t count) const {
  if (!transform_ || count == 0) return false;
  const DWORD stride = DWORD(count) * 4;
  return TranslateBitmapBits(transform_, bgrx, BM_xRGBQUADS, count, 1, stride, bgrx, BM_xRGBQUADS,
                             stride, nullptr, 0) != FALSE;
}

void ManagedPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const {
  if (!picture_) {
    memset(bgrx, 0, size_t(count) * 4);
    return;
  }
  picture_->readRow(x, y, count, bgrx);
  if (transform_) transform_->convert(bgrx, count);
}
