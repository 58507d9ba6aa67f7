/*
 * Draws a turning ring of dots: each timer tick moves _frame on by one dot and asks for a repaint,
 * and paintEvent works out the whole ring from _frame.
 */
#include "agent/waitanimation.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

TWaitAnimation::TWaitAnimation(QWidget* parent) : QWidget(parent) {
  _timer.setInterval(kFrameMs);
  connect(&_timer, &QTimer::timeout, this, [this] {
    _frame = (_frame + 1) % kDots;
    update();
  });
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TWaitAnimation::Start() {
  // A repeated start must not throw the ring back to dot 0.
  if (IsRunning()) return;
  _frame = 0;
  _timer.start();
  update();
}

void TWaitAnimation::Stop() {
  _timer.stop();
  update();
}

QSize TWaitAnimation::sizeHint() const {
  // Grows with the font, so it keeps its weight beside the texts at 120 dpi.
  const int side = fontMetrics().height() * 4;
  return {side, side};
}

void TWaitAnimation::paintEvent(QPaintEvent*) {
  if (!IsRunning()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal side = std::min(width(), height());
  const qreal dot = side / 8;
  const qreal radius = side / 2 - dot;
  const QPointF centre = rect().toRectF().center();
  const QColor colour = palette().color(QPalette::Highlight);
  p.setPen(Qt::NoPen);
  for (int i = 0; i < kDots; ++i) {
    // The bright dot leads; the ones behind it fade out.
    const int behind = (_frame - i + kDots) % kDots;
    QColor c = colour;
    // Two dots behind gives 1 - 2/6, about 0.67; from six behind on, the floor of 0.15 holds.
    c.setAlphaF(std::max(0.15, 1.0 - behind / 6.0));
    p.setBrush(c);
    // The quarter turn taken off puts dot 0 at the top.
    const qreal angle = 2 * std::numbers::pi * i / kDots - std::numbers::pi / 2;
    p.drawEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * radius, dot / 2, dot / 2);
  }
}
