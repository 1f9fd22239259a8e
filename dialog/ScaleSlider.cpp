#include "dialog/ScaleSlider.h"

#include <algorithm>
#include <new>

#include "resources/ResourceIds.h"
#include "support/ErrorCodes.h"

namespace {

// The ruler's tick of value 0 lies at this column, one tick every 3 columns.
constexpr int firstTickColumn = 18;
constexpr int columnsPerUnit = 3;
constexpr int lastOffset = 302;  // offsets 300..302 all give 100
// The pointer's corner relative to the slider: its apex (column 4 of 9) lies
// under the value's tick, its top row touches the ruler line (row 11).
constexpr int pointerApexColumn = 4;
constexpr int pointerTop = 12;

int pointerLeft(int sliderLeft, int value) {
  return sliderLeft + firstTickColumn + columnsPerUnit * value - pointerApexColumn;
}

template <typename Picture, typename... Arguments>
std::unique_ptr<Picture> makePicture(Arguments... arguments) {
  std::unique_ptr<Picture> picture(new (std::nothrow) Picture(arguments...));
  if (!picture) throw errNoMemory;
  return picture;
}

}  // namespace

ScaleSlider::ScaleSlider(HWND dialog, HWND placeholder, HINSTANCE instance, int initialValue)
    : CustomControl(dialog, itemLeft(dialog, placeholder), itemTop(dialog, placeholder),
                    itemRight(dialog, placeholder) - itemLeft(dialog, placeholder),
                    itemBottom(dialog, placeholder) - itemTop(dialog, placeholder)),
      value_(initialValue) {
  scale_ = makePicture<BitmapPicture>(dialog, left(), top(), instance, IDB_SCALE);
  setWidth(scale_->width());
  setHeight(scale_->height());
  thumb_ = makePicture<TwoStatePicture>(dialog, pointerLeft(left(), value_), top() + pointerTop,
                                        instance, IDB_POINTER_ON, IDB_POINTER_OFF);
}

ScaleSlider::~ScaleSlider() {
  if (dragging_ && GetCapture() == parentWindow()) ReleaseCapture();
}

bool ScaleSlider::setValue(int v) {
  if (v == value_) return false;
  value_ = v;
  thumb_->toggle();  // the eraser over the old place
  thumb_->setLeft(pointerLeft(left(), v));
  thumb_->toggle();
  return true;
}

bool ScaleSlider::mouseDown(LPARAM lParam) {
  const PointParam point = splitPointParam(lParam);
  if (thumb_->hitTest(point.x, point.y)) {
    dragging_ = true;
    SetCapture(parentWindow());
  }
  return false;
}

bool ScaleSlider::mouseMove(LPARAM lParam) {
  if (!dragging_) return false;
  return setValue(valueAt(lParam));
}

bool ScaleSlider::mouseUp(LPARAM lParam) {
  if (!dragging_) return false;
  const int value = valueAt(lParam);
  if (GetCapture() == parentWindow()) ReleaseCapture();
  dragging_ = false;
  return setValue(value);
}

void ScaleSlider::paint() {
  scale_->draw();
  thumb_->draw();
}

// The apex column and the two right of it give the same value.
int ScaleSlider::valueAt(LPARAM lParam) const {
  const int offset = splitPointParam(lParam).x - left() - firstTickColumn;
  return std::clamp(offset, 0, lastOffset) / columnsPerUnit;
}
