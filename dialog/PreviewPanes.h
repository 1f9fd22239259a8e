// The two preview panes of the options dialog and everything they show: the
// one viewport (zoom level and pan) that both follow, the JPEG pane's tiles,
// the reduced pictures below 100 %, and the label that names the level.
//
// At 100 % and above, the Original pane draws from the host's pixels and the
// JPEG pane from the tile cache: the tiles it shows that do not hold the
// current settings yet are rendered nearest the pane's centre first, a few
// milliseconds at a time, each batch asked for by a WM_RENDER_TILES posted to
// the JPEG pane's window (or by its timer while input or painting waits), so
// that the dialog answers between batches whoever pumps its messages. Below
// 100 % the JPEG pane shows the last compressed file given to it, decoded at
// the level's scale, and the Original pane the source reduced the same way;
// until a new file arrives the JPEG pane keeps its last picture. Those two
// take 18 megapixels a tenth of a second or more each, so a thread of the
// panes makes them (one request at a time, the latest waiting) and posts
// WM_PANE_PICTURES_MADE to the JPEG pane; a pane without its picture of the
// level meanwhile shows the background, and the JPEG pane its last picture.
//
// Everything else here runs on the dialog's thread. The dialog finds the
// object through a property of its window.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "dialog/DifferenceView.h"
#include "dialog/PaneColour.h"
#include "dialog/PaneOrientation.h"
#include "dialog/PanePictures.h"
#include "dialog/PaneViewport.h"
#include "dialog/PreviewPane.h"
#include "engine/preview/PreviewTiles.h"
#include "engine/preview/ReducedImage.h"
#include "engine/threads/RunWorker.h"

class CompressionJob;

struct PanePlacement {
  HWND dialog;
  HWND sourcePlaceholder;
  HWND jpegPlaceholder;
  HWND levelLabel;  // may be none
  HINSTANCE instance;
};

class PreviewPanes : private PaneInput {
 public:
  // Builds both panes centred on the image at that level. The job (its image
  // and settings) outlives the panes. Throws errNoMemory.
  PreviewPanes(const PanePlacement& where, CompressionJob& job, ZoomLevel level, bool showOriginal,
               bool showJpeg);
  ~PreviewPanes();
  PreviewPanes(const PreviewPanes&) = delete;
  PreviewPanes& operator=(const PreviewPanes&) = delete;

  // The panes of a dialog window, if it has any.
  static PreviewPanes* ofDialog(HWND dialog);

  PreviewPane& sourcePane() { return *source_; }
  PreviewPane& jpegPane() { return *jpeg_; }
  const PaneViewport& viewport() const { return viewport_; }

  // Each keeps the image point at (x, y) of the panes' client areas in place.
  void zoomTo(ZoomLevel level, int x, int y);
  void zoomIn(int x, int y);
  void zoomOut(int x, int y);
  // Ctrl with the virtual key: 0 Fit, 1 100 %, plus and minus step, at the
  // panes' centre. False for any other key.
  bool zoomKey(WPARAM virtualKey);
  // The wheel at a screen position: false unless it lies over a pane.
  bool wheelAt(POINT screen, int delta);

  // The dialog moved or resized the placeholders: the panes follow them,
  // keeping the image point at their centre. Throws errNoMemory.
  void followPlaceholders();

  // The panes show the image upright by the EXIF orientation that the saved
  // file keeps (none when the user drops the EXIF block), as viewers will,
  // and the JPEG pane through the colour profile only while the file keeps
  // it; called again when the metadata choice changes.
  void followMetadataChoice();
  // Whether the panes show the image through the document's colour profile.
  bool showsThroughProfile() const { return colour_.built(); }

  // The JPEG pane shows the amplified difference from the original instead of
  // the JPEG (DifferenceView), or the JPEG again.
  void showDifference(bool on);
  bool showsDifference() const { return showDifference_; }

  // The job's settings may have changed: the tiles shown are brought up to
  // date.
  void settingsChanged();
  // While the file is saved without re-compressing, the JPEG pane shows the
  // original at every level, which the copy decodes to exactly; no tiles are
  // rendered meanwhile.
  void showLossless(bool on);
  // The job's pixels are about to change in place: the picture thread, which
  // reads them, is waited for and its work dropped.
  void sourceChanging();
  // The job's pixels changed in place (flattened onto a colour, or back):
  // every tile and reduced picture made from them is dropped and made again.
  void sourceChanged();
  // The whole compressed file of the current settings, copied, for the
  // reduced levels.
  void showCompressedFile(const uint8_t* data, size_t size);
  // One batch of tiles (WM_RENDER_TILES); posts the next while any is left.
  void renderSomeTiles();
  // Whether the reduced pictures of the level shown are still being made.
  bool picturesPending() const { return pictureThread_.started() || picturesWanted_; }
  // Whether tiles shown still lack the current settings.
  bool tilesPending() const;
  size_t bytesHeld() const;

 private:
  void paneDragged(int dx, int dy) override;
  void paneWheel(int x, int y, int delta) override;
  void paneDoubleClicked(int x, int y) override;
  void paneRenderDue() override { renderSomeTiles(); }
  void panePicturesMade() override;

  void levelChanged();
  void showLevel();
  void choosePictures();
  void showPictures(const PanePicture* source, const PanePicture* jpeg);
  bool isShownSize(const ReducedImage& image) const;
  bool jpegCurrent() const;
  void startPictureWork();
  void takePictures();
  struct PictureWork;
  // The shown size in the stored orientation, which reduced pictures have.
  uint32_t storedShownWidth() const;
  uint32_t storedShownHeight() const;
  PaneOrientation keptOrientation() const;
  void repaint();
  void postRender();
  struct TilePlace {
    uint32_t column, row;
  };
  std::vector<TilePlace> tilesToRender() const;

  CompressionJob& job_;
  HWND dialog_;
  HWND label_;
  HWND sourcePlaceholder_;
  HWND jpegPlaceholder_;
  std::unique_ptr<PreviewPane> source_;
  std::unique_ptr<PreviewPane> jpeg_;
  PaneOrientation orientation_;
  PaneViewport viewport_;
  PreviewTiles tiles_;
  RgbPicture hostPicture_;
  TiledPicture tiledPicture_;
  ReducedImage reducedSource_;
  ReducedImage reducedJpeg_;
  RgbPicture reducedSourcePicture_;
  RgbPicture reducedJpegPicture_;
  // The four pictures above, upright.
  OrientedPicture uprightHost_;
  OrientedPicture uprightTiled_;
  OrientedPicture uprightReducedSource_;
  OrientedPicture uprightReducedJpeg_;
  DifferencePicture difference_;
  ColourTransform colour_;
  ManagedPicture managedSource_;
  ManagedPicture managedJpeg_;
  bool showDifference_ = false;
  bool lossless_ = false;
  // The last file given, shared read-only with the picture thread, and the
  // serial of the one the JPEG pane's reduced picture was made from.
  std::shared_ptr<std::vector<uint8_t>> file_;
  uint64_t fileSerial_ = 0;
  uint64_t jpegFileSerial_ = 0;
  SIZE jpegTried_ = {0, 0};  // the stored size that file was decoded at
  // The picture thread's work, its own until it is waited for.
  std::unique_ptr<PictureWork> pictureWork_;
  RunWorker pictureThread_;
  bool picturesWanted_ = false;
  bool sourceFailed_ = false;  // until the level changes
  int wheelTurned_ = 0;
  bool renderPosted_ = false;
  bool renderFailed_ = false;
};
