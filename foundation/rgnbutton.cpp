/*
 * Paints a button from one of six pixmaps and reports the mouse through its own signals. The
 * setters store a state, picture or size and ask for a repaint; paintEvent then gets the pixmap
 * from chosenPicture and draws the caption over it. FEnabled is separate from Qt's enabled state,
 * so Qt does not enforce it: Click and hitButton each have to check it.
 */
#include "foundation/rgnbutton.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace foundation {

TEzRgnBtn::TEzRgnBtn(QWidget* parent) : QAbstractButton(parent) {
  // Kept until a picture is first painted, which brings the widget to FWdt by FHt, 61 by 35 by
  // default.
  resize(15, 15);
  setFocusPolicy(Qt::NoFocus);
  setAutoRepeatInterval(300);
}

void TEzRgnBtn::SetPicture(Picture which, const QPixmap& picture) {
  pictures_[which] = picture;
  update();
}

void TEzRgnBtn::SetImageList(const QList<QPixmap>& images) {
  // cacheKey tells whether two pixmaps share the same data, without comparing pixels. Passing the
  // same list again returns early, so pictures set through SetPicture in between survive.
  const auto same = [](const QPixmap& a, const QPixmap& b) { return a.cacheKey() == b.cacheKey(); };
  if (images.size() == imageList_.size() && std::equal(images.begin(), images.end(), imageList_.begin(), same))
    return;
  imageList_ = images;
  // A shorter list leaves the earlier pictures in place.
  if (images.size() > 2) SetPicture(PicDown, images[2]);
  if (images.size() > 3) SetPicture(PicDsbld, images[3]);
}

void TEzRgnBtn::SetEnabled(bool enabled) {
  if (enabled == FEnabled) return;
  FEnabled = enabled;
  update();
}

void TEzRgnBtn::SetGiu(bool down) {
  if (down == FDown) return;
  FDown = down;
  update();
}

void TEzRgnBtn::SetPaintMode(TPaintMode mode) {
  if (mode == FPaintMode) return;
  FPaintMode = mode;
  update();
}

void TEzRgnBtn::SetFont(const QFont& font) {
  setFont(font);
  update();
}

// Stores the value only; the widget's own width follows at the next paint that has a picture.
void TEzRgnBtn::SetWdt(int width) {
  FWdt = width;
  update();
}

void TEzRgnBtn::SetHt(int height) {
  FHt = height;
  update();
}

void TEzRgnBtn::Click() {
  // click() does not ask hitButton, so the state must be checked here too.
  if (FEnabled) click();
}

const QPixmap& TEzRgnBtn::chosenPicture() const {
  // Disabled wins over pressed: with FEnabled false, FDown has no effect.
  if (!FEnabled) return pictures_[FEnter ? PicRollDsbld : PicDsbld];
  if (FDown) return pictures_[FEnter ? PicRollDown : PicDown];
  return pictures_[FEnter ? PicRollUp : PicUp];
}

void TEzRgnBtn::paintEvent(QPaintEvent*) {
  const QPixmap& picture = chosenPicture();
  // Without a picture the caption is not drawn either, and the size stays as it is.
  if (picture.isNull()) return;
  // The drawn size wins over whatever size the owner gave the button.
  if (size() != QSize(FWdt, FHt)) resize(FWdt, FHt);
  const QRect area(0, 0, FWdt, FHt);
  QPainter painter(this);
  if (FPaintMode == pmTransparent) {
    // The keyed copy alone: the whole picture drawn over it would hide the keying.
    QPixmap keyed = picture;
    // The key colour is read from the unscaled picture, and every pixel of exactly that colour
    // drops out, not only those at the edge.
    keyed.setMask(picture.createMaskFromColor(picture.toImage().pixelColor(0, 0), Qt::MaskInColor));
    painter.drawPixmap(area, keyed);
  } else {
    painter.drawPixmap(area, picture);
  }
  if (text().isEmpty()) return;
  const QFontMetrics metrics(font());
  const int textWidth = metrics.horizontalAdvance(text());
  // In 61 by 35, a caption 30 wide and 14 high starts at x = 30 - 15 = 15, y = 17 - 7 = 10.
  const QRect textArea(area.width() / 2 - textWidth / 2, area.height() / 2 - metrics.height() / 2, textWidth,
                       metrics.height());
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(textArea, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}

void TEzRgnBtn::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (FEnter) return;
  FEnter = true;
  update();
  emit OnMouseEnter();
  // Decided on entry only; SetEnabled does not change the cursor while the mouse is inside.
  if (FEnabled) setCursor(Qt::PointingHandCursor);
}

void TEzRgnBtn::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  FEnter = false;
  update();
  emit OnMouseLeave();
  unsetCursor();
}

void TEzRgnBtn::mousePressEvent(QMouseEvent* event) {
  QAbstractButton::mousePressEvent(event);
  // The base class ignores presses that hitButton refuses and buttons other than the left;
  // accepting here keeps them from going on to the parent.
  event->accept();
  if (event->button() == Qt::LeftButton) emit OnMouseDown(event->position().toPoint());
  if (event->button() == Qt::RightButton) emit OnMouseRDwn(event->position().toPoint());
}

void TEzRgnBtn::mouseReleaseEvent(QMouseEvent* event) {
  // The base class emits clicked in this call, so clicked comes before OnMouseUp.
  QAbstractButton::mouseReleaseEvent(event);
  event->accept();
  if (event->button() == Qt::LeftButton) emit OnMouseUp(event->position().toPoint());
}

// Swallowed, so that a double click gives one click and not two.
void TEzRgnBtn::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

// The base class asks this on press and release, so a disabled button never goes down or clicks by
// mouse, while OnMouseDown and OnMouseUp are still emitted.
bool TEzRgnBtn::hitButton(const QPoint& pos) const { return FEnabled && QAbstractButton::hitButton(pos); }

}  // namespace foundation
