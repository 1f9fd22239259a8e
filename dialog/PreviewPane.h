// One of the two views of the image in the options dialog: a bordered child
// window (dialog IDD_PREVIEW_PANE) over a hidden placeholder. It paints the
// part of a picture that the shared viewport places in it, each picture pixel
// enlarged to magnification × magnification screen pixels, through a bitmap
// of its own client size; where the image does not reach, the dialog's face
// colour. What to show, and what a drag, the wheel or a double click do, its
// owner decides (PreviewPanes). A pane that is switched off is painted light
// gray. The pane is found from its window through the window's user data.
#pragma once

#include <stdint.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "api/Owners.h"
#include "dialog/CustomControl.h"
#include "support/OffscreenBitmap.h"

class PaneViewport;

// What a pane shows: pixels at the picture's own scale.
class PanePicture {
 public:
  // Writes `count` pixels of row y from column x on as blue, green, red and a
  // byte that nothing reads. The caller keeps within the picture.
  virtual void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* bgrx) const = 0;

 protected:
  ~PanePicture() = default;
};

// What a pane hands to its owner; client coordinates of the pane.
class PaneInput {
 public:
  virtual void paneDragged(int dx, int dy) = 0;
  virtual void paneWheel(int x, int y, int delta) = 0;
  virtual void paneDoubleClicked(int x, int y) = 0;
  // A posted WM_RENDER_TILES arrived.
  virtual void paneRenderDue() = 0;
  // A posted WM_PANE_PICTURES_MADE arrived.
  virtual void panePicturesMade() = 0;

 protected:
  ~PaneInput() = default;
};

class PreviewPane : public CustomControl {
 public:
  // Builds the pane over the placeholder and shows it; it paints nothing but
  // the background until given a viewport and a picture. Throws errNoMemory
  // when the window or its bitmap cannot be had.
  PreviewPane(HWND dialog, HWND placeholder, HINSTANCE instance, bool visible);
  ~PreviewPane();
  PreviewPane(const PreviewPane&) = delete;
  PreviewPane& operator=(const PreviewPane&) = delete;

  // Both stay the caller's and outlive the pane, or are replaced first.
  void attach(const PaneViewport* viewport, PaneInput* input);
  void showPicture(const PanePicture* picture) { picture_ = picture; }

  // Lays the pane over the placeholder's rectangle again, after the dialog
  // moved or resized it, with a bitmap of the new client size. Throws
  // errNoMemory when the bitmap cannot be had.
  void placeOver(HWND placeholder);

  // The picture where the viewport places it, or light gray when off.
  void paint();
  void setVisible(bool on);
  bool visible() const { return visible_; }

  // The pane window's mouse messages; lParam as the message carries it.
  void onButtonDown(LPARAM lParam);
  void onDoubleClick(LPARAM lParam);
  void onMouseMove(LPARAM lParam);
  void onButtonUp(LPARAM lParam);
  void onRenderDue();
  void onPicturesMade();
  // The wheel, at a screen position.
  void onWheel(int delta, POINT screen);

  HWND window() const { return window_.get(); }
  uint32_t clientWidth() const { return clientWidth_; }
  uint32_t clientHeight() const { return clientHeight_; }
  size_t bytesHeld() const;

 private:
  void measureClient();
  void paintBlank();
  void compose();
  void composeRow(uint32_t pictureY, uint8_t* target);
  void dragTo(int x, int y);

  const PaneViewport* viewport_ = nullptr;
  PaneInput* input_ = nullptr;
  const PanePicture* picture_ = nullptr;
  uint32_t clientWidth_ = 0;
  uint32_t clientHeight_ = 0;
  bool dragging_ = false;
  bool grabbing_ = false;
  int32_t lastX_ = 0;
  int32_t lastY_ = 0;
  HCURSOR openHandCursor_ = nullptr;
  HCURSOR closedHandCursor_ = nullptr;
  bool visible_;
  std::vector<uint8_t> pictureRow_;
  // Declared before the window, so that the window goes first.
  std::unique_ptr<OffscreenBitmap> bitmap_;
  OwnedWindow window_;
};
