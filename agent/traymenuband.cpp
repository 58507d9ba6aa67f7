/*
 * Gives a menu its own item drawing and paints a coloured band with a word over the items' left
 * end. Attach makes one TTrayMenuBand as the menu's child; its constructor sets a TrayMenuStyle on
 * the menu and installs itself as event filter. On a paint event the filter lets the menu draw
 * through that style first, then calls DrawBar. Both sides use the same Width(), so captions start
 * clear of the band.
 */
#include "agent/traymenuband.h"

#include <QEvent>
#include <QFontInfo>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include <algorithm>

#include "foundation/colors.h"

namespace {

constexpr foundation::BgrColor kBandColour = 0xFEB783;
const QColor kSeparatorColour(0xC8, 0xC8, 0xC8);
const QColor kDisabledTextColour(0x80, 0x80, 0x80);
constexpr int kArrowWidth = 12;

// The menu's items reach from its left edge to its right one, below no margin;
// every item is drawn here.
class TrayMenuStyle : public QProxyStyle {
 public:
  // QWidget::setStyle takes no ownership, so the style is parented to the band and goes with it.
  TrayMenuStyle(int bandWidth, QObject* owner) : bandWidth_(bandWidth) { setParent(owner); }

  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if (metric == PM_MenuHMargin || metric == PM_MenuVMargin) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) return QProxyStyle::drawControl(element, option, painter, widget);
    const QRect& r = item->rect;
    const QColor menuColour = item->palette.color(QPalette::Window);
    painter->save();
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
      painter->fillRect(r, menuColour);
      painter->fillRect(QRect(FillLeft(r), r.top() + 1, r.right() + 1 - FillLeft(r), 1), kSeparatorColour);
      painter->restore();
      return;
    }
    // A disabled item under the pointer is not highlighted.
    const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
    painter->fillRect(QRect(QPoint(FillLeft(r), r.top()), r.bottomRight()),
                      selected ? item->palette.color(QPalette::Highlight) : menuColour);
    QColor text = item->palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    if (!(item->state & State_Enabled)) text = kDisabledTextColour;
    painter->setPen(text);
    painter->setFont(item->font);
    // Five blanks in from the item's left; with a font whose blanks are
    // narrower than the band, just right of the band.
    const QString caption = QStringLiteral("     ") + item->text.section(QLatin1Char('\t'), 0, 0);
    const int blanks = QFontMetrics(item->font).horizontalAdvance(QStringLiteral("     "));
    // For a band of 20, blanks 15 wide give an indent of 7 and text at 22; blanks 25 wide give 0
    // and text at 25.
    const int indent = std::max(0, bandWidth_ + 2 - blanks);
    painter->drawText(r.adjusted(indent, 0, 0, 0),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip |
                          Qt::TextShowMnemonic,
                      caption);
    if (item->menuItemType == QStyleOptionMenuItem::SubMenu) {
      QStyleOption arrow = *option;
      arrow.rect = QRect(r.right() - kArrowWidth, r.top(), kArrowWidth, r.height());
      arrow.palette.setColor(QPalette::ButtonText, text);
      arrow.palette.setColor(QPalette::WindowText, text);
      QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
    painter->restore();
  }

 private:
  static int FillLeft(const QRect& item) { return item.left() + TTrayMenuBand::kFillLeft; }

  int bandWidth_;
};

}  // namespace

TTrayMenuBand::TTrayMenuBand(QMenu* menu, bool dpi120) : QObject(menu), dpi120_(dpi120) {
  menu->setStyle(new TrayMenuStyle(Width(), this));
  menu->installEventFilter(this);
}

void TTrayMenuBand::Attach(QMenu* menu, bool dpi120) {
  // A second call for the same menu changes nothing, not even dpi120.
  if (menu->findChild<TTrayMenuBand*>(QString(), Qt::FindDirectChildrenOnly)) return;
  new TTrayMenuBand(menu, dpi120);
}

bool TTrayMenuBand::eventFilter(QObject* watched, QEvent* event) {
  auto* menu = qobject_cast<QMenu*>(watched);
  if (!menu || event->type() != QEvent::Paint) return false;
  // The menu paints first (a direct call passes no filter), the band on top.
  static_cast<QObject*>(menu)->event(event);
  DrawBar(menu);
  // True ends the event here; otherwise the menu would paint again, over the band.
  return true;
}

void TTrayMenuBand::DrawBar(QMenu* menu) const {
  QPainter painter(menu);
  // Inside the menu's frame, where its items begin.
  const int frame = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
  painter.translate(frame, frame);
  // In a menu lower than kHeight the band is cut at the frame.
  painter.setClipRect(QRect(0, 0, menu->width() - 2 * frame, menu->height() - 2 * frame));
  painter.fillRect(QRect(0, 0, Width(), kHeight), foundation::colorFromBgr(kBandColour));
  // Verdana 7, its character height two pixels smaller, white, reading upwards.
  QFont font(QStringLiteral("Verdana"));
  font.setPointSize(7);
  font.setBold(false);
  // The pixel size replaces the point size: at 96 dpi 7 points are about 9 pixels, so 7 remain.
  // The minimum of 1 keeps the size valid.
  font.setPixelSize(std::max(1, QFontInfo(font).pixelSize() - 2));
  painter.setFont(font);
  painter.setPen(Qt::white);
  // After the turn the text runs upwards from WordBottom() and its downward axis points right, so
  // a baseline at the ascent puts the letters' tops at x = 2.
  painter.translate(2, WordBottom());
  painter.rotate(-90);
  painter.drawText(QPoint(0, painter.fontMetrics().ascent()), QStringLiteral("Ostrevo"));
}
