#include "agent/statuspanel.h"

#include <QMouseEvent>

#include "agent/imagelist.h"
#include "agent/plainhint.h"

TStatusPanel::TStatusPanel(const TImageList& images, QWidget* parent) : QLabel(parent), images_(images) {
  setTextFormat(Qt::PlainText);  // a caller's name is shown as it stands
}

void TStatusPanel::SetImageIndex(int index) {
  imageIndex_ = index;
  Refresh();
}

void TStatusPanel::SetText(const QString& text) {
  text_ = text;
  Refresh();
}

void TStatusPanel::Refresh() {
  const QPixmap picture = images_.At(imageIndex_);
  if (!picture.isNull() && text_.isEmpty()) {
    setPixmap(picture);
  } else {
    setText(text_);
  }
  setToolTip(PlainHint(text_));
}

void TStatusPanel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && imageIndex_ != -1) emit clicked();
}
