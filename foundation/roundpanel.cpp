#include "foundation/roundpanel.h"

#include "foundation/colors.h"

#include <QPainter>

namespace foundation {

namespace {

// Inset by half the pen so that the whole outline shows.
QRect roundedArea(QSize size, int penWidth) {
  int w = size.width() - penWidth + 1;
  int h = size.height() - penWidth + 1;
  if (penWidth == 0) {
    --w;
    --h;
  }
  // The extent runs up to, not including, left + w: Qt's rectangle outline
  // covers one pixel more than its width.
  return QRect(penWidth / 2, penWidth / 2, w - 1, h - 1);
}

}  // namespace

TRoundPanel::TRoundPanel(QWidget* parent)
    : QWidget(parent), FPen(Qt::black, 1), FBrush(colorFromBgr(0xE9E9E9)), FColor(colorFromBgr(0xC08000)) {
  resize(300, 300);
}

void TRoundPanel::SetPen(const QPen& pen) {
  FPen = pen;
  update();
}

void TRoundPanel::SetBrush(const QBrush& brush) {
  FBrush = brush;
  update();
}

void TRoundPanel::SetArc(int arc) {
  if (arc == FArc) return;
  FArc = arc;
  update();
}

void TRoundPanel::SetBackgroundColor(const QColor& colour) {
  FColor = colour;
  update();
}


void TRoundPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), FColor);
  painter.setPen(FPen);
  painter.setBrush(FBrush);
  const qreal radius = FArc / 2.0;
  painter.drawRoundedRect(roundedArea(size(), FPen.width()), radius, radius);
}

}  // namespace foundation
