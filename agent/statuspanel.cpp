#include "agent/statuspanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include "agent/imagelist.h"
#include "agent/plainhint.h"

namespace {
// Between the picture and the text.
constexpr int kGap = 3;
}  // namespace

TStatusPanel::TStatusPanel(const TImageList& images, QWidget* parent) : QLabel(parent), images_(images) {
  setTextFormat(Qt::PlainText);  // a caller's name is shown as it stands
}

// A message of a burst sets what the panel shows already: nothing to lay out again.
void TStatusPanel::SetImageIndex(int index) {
  if (index == imageIndex_) return;
  imageIndex_ = index;
  Refresh();
}

void TStatusPanel::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  Refresh();
}

void TStatusPanel::Refresh() {
  picture_ = images_.At(imageIndex_);
  // The text is drawn by the label after a margin the picture fills.
  const int room = picture_.isNull() ? 0 : PictureSize().width() + (text_.isEmpty() ? 0 : kGap);
  if (layoutDirection() == Qt::RightToLeft)
    setContentsMargins(0, 0, room, 0);
  else
    setContentsMargins(room, 0, 0, 0);
  setMinimumHeight(picture_.isNull() ? 0 : PictureSize().height());
  setText(text_);
  setToolTip(PlainHint(text_));
  update();
}

QSize TStatusPanel::PictureSize() const { return picture_.deviceIndependentSize().toSize(); }

void TStatusPanel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) Refresh();
}

void TStatusPanel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (picture_.isNull()) return;
  QPainter painter(this);
  const QSize size = PictureSize();
  const QRect place = QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, size, rect());
  painter.drawPixmap(place, picture_);
}

void TStatusPanel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && imageIndex_ != -1) emit clicked();
}
