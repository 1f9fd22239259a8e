// One of the two views of the image in the options dialog: a bordered child
// window (dialog IDD_PREVIEW_PANE) over a hidden placeholder, showing the image
// at actual size from an offscreen bitmap. An image smaller than the pane is
// centred; a larger one is dragged with the mouse, and the two linked panes pan
// together through the module-wide offsets, so that both show the same part.
// A pane that is switched off is painted light gray.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <memory>

#include "api/Owners.h"
#include "dialog/CustomControl.h"
#include "support/OffscreenBitmap.h"

class PreviewPane : public CustomControl {
 public:
  // Builds the pane over the placeholder, shows it, copies the image (rows of
  // R, G, B bytes rowBytes apart, which stay the caller's) into its bitmap and
  // paints it. Unlinks both panes. Throws errNoMemory when the window or the
  // bitmap cannot be had.
  PreviewPane(HWND dialog, HWND placeholder, HINSTANCE instance, const uint8_t* pixels,
              uint32_t imageWidth, uint32_t imageHeight, int32_t rowBytes, bool visible);
  ~PreviewPane();
  PreviewPane(const PreviewPane&) = delete;
  PreviewPane& operator=(const PreviewPane&) = delete;

  // The image at the pan offsets, or light gray when the pane is off.
  void paint();
  void setVisible(bool on);
  bool visible() const { return visible_; }
  void loadSourceImage();

  // The pane window's left-button and mouse-move messages (a double click
  // counts as a press); lParam as the message carries it.
  void onButtonDown(LPARAM lParam);
  void onMouseMove(LPARAM lParam);
  void onButtonUp(LPARAM lParam);

  // The JPEG pane's tiles are written straight into it.
  OffscreenBitmap& bitmap() { return *bitmap_; }
  HWND window() const { return window_.get(); }
  // Copies one finished tile (image coordinates) to the screen if visible, at
  // (x + panX, y + panY).
  void drawTile(int x, int y, int width, int height);

 private:
  void panStep(int x, int y);
  void paintBlank();

  const uint8_t* pixels_;
  int32_t rowBytes_;
  uint32_t imageWidth_;
  uint32_t imageHeight_;
  uint32_t clientWidth_ = 0;
  uint32_t clientHeight_ = 0;
  bool fitsHorizontally_ = false;
  bool fitsVertically_ = false;
  int32_t minPanX_ = 0;
  int32_t minPanY_ = 0;
  bool dragging_ = false;
  bool grabbing_ = false;
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  HCURSOR openHandCursor_ = nullptr;
  HCURSOR closedHandCursor_ = nullptr;
  bool visible_;
  // Declared before the window, so that the window goes first.
  std::unique_ptr<OffscreenBitmap> bitmap_;
  OwnedWindow window_;
};

// The two panes that every pan step repaints, source first.
void setLinkedSourcePane(PreviewPane* pane);
void setLinkedJpegPane(PreviewPane* pane);

// Where the image's top-left pixel lies in both panes' client areas.
int32_t previewPanX();
int32_t previewPanY();
