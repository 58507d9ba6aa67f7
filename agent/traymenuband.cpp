#include "agent/traymenuband.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>

#include "foundation/colors.h"

namespace {

constexpr foundation::BgrColor kBandColour = 0xFEB783;
constexpr int kBandHeight = 92;

}  // namespace

TTrayMenuBand::TTrayMenuBand(QMenu* menu, bool dpi120) : QObject(menu), dpi120_(dpi120) {
  QMargins margins = menu->contentsMargins();
  margins.setLeft(Width());
  menu->setContentsMargins(margins);
  menu->installEventFilter(this);
}

void TTrayMenuBand::Attach(QMenu* menu, bool dpi120) {
  if (menu->findChild<TTrayMenuBand*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new TTrayMenuBand(menu, dpi120);
}

bool TTrayMenuBand::eventFilter(QObject* watched, QEvent* event) {
  auto* menu = qobject_cast<QMenu*>(watched);
  if (!menu || event->type() != QEvent::Paint) return false;
  // The menu paints first (a direct call passes no filter), the band on top.
  static_cast<QObject*>(menu)->event(event);
  DrawBar(menu);
  return true;
}

void TTrayMenuBand::DrawBar(QMenu* menu) const {
  QPainter painter(menu);
  const int height = menu->height();
  painter.fillRect(QRect(0, 0, Width(), height), foundation::colorFromBgr(kBandColour));
  QFont font(QStringLiteral("Verdana"));
  font.setPointSize(7);
  font.setBold(false);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // Reading upwards from near the bottom, as on the band's own 92 pixels,
  // and never beyond the menu's top.
  const QString word = QStringLiteral("Ostrevo");
  const int below = kBandHeight - (dpi120_ ? 67 : 58);
  const int start = std::max(painter.fontMetrics().horizontalAdvance(word) + 2, height - below);
  painter.translate(2 + painter.fontMetrics().ascent(), start);
  painter.rotate(-90);
  painter.drawText(0, 0, word);
}
