// The panes show a document with a colour profile the way a colour-managed
// viewer does: its numbers taken through its own ICC profile to the
// display's, by the system's colour management (mscms: an ICM transform
// between the two profiles, applied to each row the pane reads). Under Wine
// the same calls run on LittleCMS. Without a profile, or when the system
// cannot make a transform of it, the numbers show as they are.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include "dialog/PreviewPane.h"

class ColourTransform {
 public:
  ColourTransform() = default;
  ~ColourTransform();
  ColourTransform(const ColourTransform&) = delete;
  ColourTransform& operator=(const ColourTransform&) = delete;

  // From the profile (not kept) to the profile of the display that `window`
  // shows on; false, leaving no transform, when either cannot be had or the
  // profile is not one of RGB numbers.
  bool build(const uint8_t* profile, size_t length, HWND window);
  bool built() const { return transform_ != nullptr; }
  // `count` pixels of blue, green, red and a spare byte, converted in place;
  // false (the pixels as they were) when the system refused.
  bool convert(uint8_t* bgrx, uint32_t count) const;

 private:
  void release();

  HANDLE transform_ = nullptr;
};

// A picture read through a transform; a transform that is not built reads the
// picture as it is.
class ManagedPicture : public PanePicture {
 public:
  void manage(const PanePicture* picture, const ColourTransform* transform) {
    picture_ = picture;
    transform_ = transform;
  }
  void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const override;

 private:
  const PanePicture* picture_ = nullptr;
  const ColourTransform* transform_ = nullptr;
};
