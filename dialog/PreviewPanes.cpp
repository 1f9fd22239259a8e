#include "dialog/PreviewPanes.h"

#include <algorithm>
#include <initializer_list>
#include <new>

#include "engine/job/CompressionJob.h"
#include "engine/metadata/DisplayMetadata.h"
#include "engine/threads/PrivateMessages.h"
#include "support/ErrorCodes.h"

namespace {

const char panesProperty[] = "Kestrel.PreviewPanes";

// A batch of tiles ends once it has taken this long: the dialog answers
// between batches.
constexpr double batchSeconds = 0.004;

double secondsNow() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return double(count.QuadPart) / double(frequency.QuadPart);
}

std::unique_ptr<PreviewPane> makePane(const PanePlacement& where, HWND placeholder, bool visible) {
  std::unique_ptr<PreviewPane> pane(
      new (std::nothrow) PreviewPane(where.dialog, placeholder, where.instance, visible));
  if (!pane) throw errNoMemory;
  return pane;
}

bool over(const PreviewPane& pane, POINT screen) {
  RECT rect;
  return GetWindowRect(pane.window(), &rect) && PtInRect(&rect, screen);
}

}  // namespace

// One request to the picture thread: what it reads (the host's pixels, which
// do not change while the panes live, and its own reference to the file) and
// the images it makes, in the stored orientation.
struct PreviewPanes::PictureWork {
  const uint8_t* pixels;
  int32_t rowBytes;
  uint32_t width, height;
  uint32_t targetWidth, targetHeight;
  bool wantSource;
  std::shared_ptr<const std::vector<uint8_t>> file;  // none: no decode
  uint64_t fileSerial;
  HWND window;  // the JPEG pane's
  ReducedImage source, jpeg;
  bool sourceMade = false, jpegMade = false;

  void makeAndPost() {
    make();
    PostMessageA(window, WM_PANE_PICTURES_MADE, 0, 0);
  }
  void make() {
    try {
      if (wantSource) {
        reduceSource(pixels, rowBytes, width, height, targetWidth, targetHeight, source);
        sourceMade = true;
      }
    } catch (ErrorCode) {
    }
    try {
      if (file) {
        decodeReduced(file->data(), file->size(), targetWidth, targetHeight, jpeg);
        jpegMade = true;
      }
    } catch (ErrorCode) {
    }
  }
};

PreviewPanes::PreviewPanes(const PanePlacement& where, CompressionJob& job, ZoomLevel level,
                           bool showOriginal, bool showJpeg)
    : job_(job),
      dialog_(where.dialog),
      label_(where.levelLabel),
      sourcePlaceholder_(where.sourcePlaceholder),
      jpegPlaceholder_(where.jpegPlaceholder),
      source_(makePane(where, where.sourcePlaceholder, showOriginal)),
      jpeg_(makePane(where, where.jpegPlaceholder, showJpeg)),
      orientation_(keptOrientation()),
      viewport_(orientation_.uprightWidth(), orientation_.uprightHeight(), source_->clientWidth(),
                source_->clientHeight(), level),
      tiles_(job),
      hostPicture_(job.pixels, job.rowBytes),
      tiledPicture_(tiles_, hostPicture_),
      uprightHost_(&hostPicture_, orientation_),
      uprightTiled_(&tiledPicture_, orientation_),
      uprightReducedSource_(nullptr, orientation_),
      uprightReducedJpeg_(nullptr, orientation_) {
  const ProfileBytes profile = iccProfileOf(job.metadata.record, job.metadata.recordBytes);
  colour_.build(profile.bytes, profile.length, source_->window());
  source_->attach(&viewport_, this);
  jpeg_->attach(&viewport_, this);
  SetPropA(dialog_, panesProperty, this);
  levelChanged();
}

// The pictures and the viewport go before the panes' windows: a paint that
// arrives meanwhile finds nothing to draw from.
PreviewPanes::~PreviewPanes() {
  pictureThread_.wait();
  RemovePropA(dialog_, panesProperty);
  for (PreviewPane* pane : {source_.get(), jpeg_.get()}) {
    pane->attach(nullptr, nullptr);
    pane->showPicture(nullptr);
  }
}

PreviewPanes* PreviewPanes::ofDialog(HWND dialog) {
  return static_cast<PreviewPanes*>(GetPropA(dialog, panesProperty));
}

void PreviewPanes::zoomTo(ZoomLevel level, int x, int y) {
  if (viewport_.setLevel(level, x, y)) levelChanged();
}

void PreviewPanes::zoomIn(int x, int y) {
  if (viewport_.stepIn(x, y)) levelChanged();
}

void PreviewPanes::zoomOut(int x, int y) {
  if (viewport_.stepOut(x, y)) levelChanged();
}

bool PreviewPanes::zoomKey(WPARAM virtualKey) {
  const int x = int(viewport_.clientWidth() / 2), y = int(viewport_.clientHeight() / 2);
  switch (virtualKey) {
    case '0':
    case VK_NUMPAD0: zoomTo(ZoomLevel::fit, x, y); return true;
    case '1':
    case VK_NUMPAD1: zoomTo(ZoomLevel::actual, x, y); return true;
    case VK_OEM_PLUS:
    case VK_ADD: zoomIn(x, y); return true;
    case VK_OEM_MINUS:
    case VK_SUBTRACT: zoomOut(x, y); return true;
    default: return false;
  }
}

bool PreviewPanes::wheelAt(POINT screen, int delta) {
  PreviewPane* pane = over(*source_, screen) ? source_.get()
                      : over(*jpeg_, screen) ? jpeg_.get()
                                             : nullptr;
  if (!pane) return false;
  pane->onWheel(delta, screen);
  return true;
}

// A notch is WHEEL_DELTA; finer wheels send parts of one, which add up.
void PreviewPanes::paneWheel(int x, int y, int delta) {
  wheelTurned_ += delta;
  while (wheelTurned_ >= WHEEL_DELTA) {
    wheelTurned_ -= WHEEL_DELTA;
    zoomIn(x, y);
  }
  while (wheelTurned_ <= -WHEEL_DELTA) {
    wheelTurned_ += WHEEL_DELTA;
    zoomOut(x, y);
  }
}

void PreviewPanes::paneDoubleClicked(int x, int y) {
  zoomTo(viewport_.level() == ZoomLevel::fit ? ZoomLevel::actual : ZoomLevel::fit, x, y);
}

void PreviewPanes::paneDragged(int dx, int dy) {
  if (!viewport_.panBy(dx, dy)) return;
  repaint();
  postRender();
}

PaneOrientation PreviewPanes::keptOrientation() const {
  const uint8_t orientation = job_.metadata.choice.keepDescriptive
                                  ? exifOrientation(job_.metadata.record, job_.metadata.recordBytes)
                                  : 1;
  return PaneOrientation(job_.width, job_.height, orientation);
}

void PreviewPanes::followMetadataChoice() {
  const PaneOrientation kept = keptOrientation();
  if (kept.orientation() == orientation_.orientation()) {
    choosePictures();
    repaint();
    return;
  }
  source_->showPicture(nullptr);
  jpeg_->showPicture(nullptr);
  orientation_ = kept;
  uprightHost_ = OrientedPicture(&hostPicture_, orientation_);
  uprightTiled_ = OrientedPicture(&tiledPicture_, orientation_);
  reducedSource_.clear();
  reducedJpeg_.clear();
  viewport_ = PaneViewport(orientation_.uprightWidth(), orientation_.uprightHeight(),
                           viewport_.clientWidth(), viewport_.clientHeight(), viewport_.level());
  levelChanged();
}

uint32_t PreviewPanes::storedShownWidth() const {
  return orientation_.transposes() ? viewport_.shownHeight() : viewport_.shownWidth();
}

uint32_t PreviewPanes::storedShownHeight() const {
  return orientation_.transposes() ? viewport_.shownWidth() : viewport_.shownHeight();
}

void PreviewPanes::followPlaceholders() {
  source_->placeOver(sourcePlaceholder_);
  jpeg_->placeOver(jpegPlaceholder_);
  viewport_.resizeClient(source_->clientWidth(), source_->clientHeight());
  // Fit's scale follows the panes' size; the other levels keep their pictures.
  showLevel();
  choosePictures();
  repaint();
  postRender();
}

void PreviewPanes::levelChanged() {
  sourceFailed_ = false;
  job_.zoomPercent = storedZoomPercent(viewport_.level());
  showLevel();
  choosePictures();
  repaint();
  postRender();
}

void PreviewPanes::showLevel() {
  if (!label_) return;
  char text[40];
  viewport_.describe(text, sizeof text);
  SetWindowTextA(label_, text);
}

// Reduced pictures are made for the level shown and dropped at actual size
// and above, where the panes need none. A pane is only ever given a picture
// of the size shown; a source that cannot be reduced leaves both blank. What
// is missing is asked of the picture thread.
void PreviewPanes::choosePictures() {
  if (!viewport_.reduced()) {
    reducedSource_.clear();
    reducedJpeg_.clear();
    showPictures(&uprightHost_, lossless_ ? &uprightHost_ : &uprightTiled_);
    return;
  }
  const PaneOrientation reduced =
      orientation_.scaledTo(viewport_.shownWidth(), viewport_.shownHeight());
  uprightReducedSource_ = OrientedPicture(&reducedSourcePicture_, reduced);
  uprightReducedJpeg_ = OrientedPicture(&reducedJpegPicture_, reduced);
  const PanePicture* source = isShownSize(reducedSource_) ? &uprightReducedSource_ : nullptr;
  showPictures(source, isShownSize(reducedJpeg_) && !lossless_ ? &uprightReducedJpeg_ : source);
  if ((!source && !sourceFailed_) || !jpegCurrent()) {
    picturesWanted_ = true;
    if (!pictureThread_.started()) startPictureWork();
  }
}

// The difference compares the numbers, before any colour management.
void PreviewPanes::showPictures(const PanePicture* source, const PanePicture* jpeg) {
  const ColourTransform* transform = colour_.built() ? &colour_ : nullptr;
  managedSource_.manage(source, transform);
  managedJpeg_.manage(jpeg, job_.metadata.choice.keepProfile ? transform : nullptr);
  source_->showPicture(source ? &managedSource_ : nullptr);
  difference_.compare(jpeg, source);
  const PanePicture* shown = jpeg ? &managedJpeg_ : nullptr;
  if (showDifference_ && difference_.complete()) shown = &difference_;
  jpeg_->showPicture(shown);
}

void PreviewPanes::showDifference(bool on) {
  showDifference_ = on;
  choosePictures();
  jpeg_->paint();
}

bool PreviewPanes::isShownSize(const ReducedImage& image) const {
  return !image.empty() && image.width() == storedShownWidth() &&
         image.height() == storedShownHeight();
}

// The JPEG pane shows the last file at the level's size, or there is none.
bool PreviewPanes::jpegCurrent() const {
  return !file_ || (jpegFileSerial_ == fileSerial_ && jpegTried_.cx == LONG(storedShownWidth()) &&
                    jpegTried_.cy == LONG(storedShownHeight()));
}

void PreviewPanes::startPictureWork() {
  picturesWanted_ = false;
  std::unique_ptr<PictureWork> work(new (std::nothrow) PictureWork{
      job_.pixels, job_.rowBytes, job_.width, job_.height, storedShownWidth(), storedShownHeight(),
      !isShownSize(reducedSource_) && !sourceFailed_, jpegCurrent() ? nullptr : file_, fileSerial_,
      jpeg_->window()});
  if (!work) return;
  pictureWork_ = std::move(work);
  PictureWork* lent = pictureWork_.get();
  try {
    pictureThread_.start([lent] { lent->makeAndPost(); });
  } catch (ErrorCode) {
    // Without a thread the pictures are made here.
    pictureWork_->make();
    takePictures();
  }
}

void PreviewPanes::panePicturesMade() {
  if (!pictureThread_.started()) return;
  pictureThread_.wait();
  takePictures();
}

// Pictures made for a size no longer shown are dropped; the level shown asks
// again for what it still lacks.
void PreviewPanes::takePictures() {
  std::unique_ptr<PictureWork> work = std::move(pictureWork_);
  if (!work) return;
  const bool shown = viewport_.reduced() && work->targetWidth == storedShownWidth() &&
                     work->targetHeight == storedShownHeight();
  if (shown) {
    source_->showPicture(nullptr);
    jpeg_->showPicture(nullptr);
    if (work->wantSource && work->sourceMade) {
      reducedSource_.take(work->source);
      reducedSourcePicture_ =
          RgbPicture(reducedSource_.row(0), int32_t(reducedSource_.width() * 3));
    } else if (work->wantSource) {
      reducedSource_.clear();
      sourceFailed_ = true;
    }
    // A file that cannot be decoded leaves the last picture.
    if (work->file && work->jpegMade) {
      reducedJpeg_.take(work->jpeg);
      reducedJpegPicture_ = RgbPicture(reducedJpeg_.row(0), int32_t(reducedJpeg_.width() * 3));
    }
    if (work->file) {
      jpegFileSerial_ = work->fileSerial;
      jpegTried_ = {LONG(work->targetWidth), LONG(work->targetHeight)};
    }
  }
  work.reset();
  if (!viewport_.reduced()) {
    picturesWanted_ = false;
    return;
  }
  choosePictures();
  repaint();
}

void PreviewPanes::showCompressedFile(const uint8_t* data, size_t size) {
  // The copy goes into the last one's memory while the picture thread holds
  // none of it: fresh pages of a few megabytes cost the dialog's thread
  // milliseconds under Wine, and more while another thread unmaps memory.
  try {
    if (file_ && file_.use_count() == 1) {
      // Room for the next files of a user's changes, which grow and shrink.
      if (file_->capacity() < size) file_->reserve(size + size / 2);
      file_->assign(data, data + size);
    } else {
      file_ = std::make_shared<std::vector<uint8_t>>(data, data + size);
    }
  } catch (const std::bad_alloc&) {
    file_.reset();
    return;
  }
  fileSerial_++;
  if (!viewport_.reduced()) return;
  choosePictures();
  jpeg_->paint();
}

void PreviewPanes::repaint() {
  source_->paint();
  jpeg_->paint();
}

void PreviewPanes::showLossless(bool on) {
  lossless_ = on;
  choosePictures();
  jpeg_->paint();
  settingsChanged();
}

void PreviewPanes::sourceChanging() {
  if (!pictureThread_.started()) return;
  pictureThread_.wait();
  pictureWork_.reset();
}

void PreviewPanes::sourceChanged() {
  sourceChanging();
  tiles_.forgetAll();
  reducedSource_.clear();
  reducedJpeg_.clear();
  file_.reset();
  fileSerial_++;
  sourceFailed_ = false;
  choosePictures();
  repaint();
  settingsChanged();
}

void PreviewPanes::settingsChanged() {
  renderFailed_ = false;
  postRender();
}

void PreviewPanes::postRender() {
  if (renderPosted_ || renderFailed_ || viewport_.reduced() || lossless_) return;
  if (!tilesPending()) return;
  // Posted messages come before input and painting, so a chain of batches
  // would hold back the user's clicks and the dialog's first paint: while
  // either waits, the next batch is asked for by a timer, which comes after
  // both.
  if (HIWORD(GetQueueStatus(QS_INPUT | QS_PAINT)) != 0) {
    renderPosted_ = SetTimer(jpeg_->window(), renderTilesTimer, USER_TIMER_MINIMUM, nullptr) != 0;
  } else {
    renderPosted_ = PostMessageA(jpeg_->window(), WM_RENDER_TILES, 0, 0) != FALSE;
  }
}

// The tiles shown that lack the current settings, nearest the centre first.
std::vector<PreviewPanes::TilePlace> PreviewPanes::tilesToRender() const {
  std::vector<TilePlace> places;
  if (viewport_.reduced()) return places;
  const PaneViewport::Span upright = viewport_.visibleImage();
  if (upright.left >= upright.right || upright.top >= upright.bottom) return places;
  // The stored pixels under the upright span: its corners' images bound them.
  uint32_t x0, y0, x1, y1;
  orientation_.toStored(upright.left, upright.top, x0, y0);
  orientation_.toStored(upright.right - 1, upright.bottom - 1, x1, y1);
  const PaneViewport::Span span = {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1,
                                   std::max(y0, y1) + 1};
  for (uint32_t row = span.top / tileSize; row <= (span.bottom - 1) / tileSize; row++) {
    for (uint32_t column = span.left / tileSize; column <= (span.right - 1) / tileSize; column++) {
      if (!tiles_.isCurrent(column, row)) places.push_back({column, row});
    }
  }
  // Twice the distance, in image pixels, from the tile's centre to the view's.
  const int64_t centreX = int64_t(span.left) + span.right,
                centreY = int64_t(span.top) + span.bottom;
  auto distance = [&](const TilePlace& place) {
    const int64_t dx = int64_t(place.column * 2 + 1) * tileSize - centreX;
    const int64_t dy = int64_t(place.row * 2 + 1) * tileSize - centreY;
    return dx * dx + dy * dy;
  };
  std::stable_sort(places.begin(), places.end(), [&](const TilePlace& a, const TilePlace& b) {
    return distance(a) < distance(b);
  });
  return places;
}

bool PreviewPanes::tilesPending() const { return !tilesToRender().empty(); }

void PreviewPanes::renderSomeTiles() {
  renderPosted_ = false;
  const std::vector<TilePlace> places = tilesToRender();
  if (places.empty()) return;
  const double start = secondsNow();
  try {
    for (const TilePlace& place : places) {
      tiles_.render(place.column, place.row);
      if (secondsNow() - start >= batchSeconds) break;
    }
  } catch (ErrorCode) {
    // Tiles that cannot be had are not asked for again until the settings
    // change; the pane shows the source there.
    renderFailed_ = true;
  }
  jpeg_->paint();
  postRender();
}

size_t PreviewPanes::bytesHeld() const {
  return tiles_.bytesHeld() + reducedSource_.bytes() + reducedJpeg_.bytes() +
         (file_ ? file_->capacity() : 0) + source_->bytesHeld() + jpeg_->bytesHeld();
}
