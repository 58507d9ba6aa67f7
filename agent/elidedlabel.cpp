#include "agent/elidedlabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>

#include "agent/plainhint.h"

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // The layout gives what is left, down to nothing; the text asks for no width.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TElidedLabel::setFullText(const QString& text) {
  _full = text;
  setToolTip(PlainHint(text));
  fitText();
}

void TElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fitText();
}

void TElidedLabel::fitText() {
  const int room = std::max(contentsRect().width() - 2 * margin(), 0);
  setText(fontMetrics().elidedText(_full, Qt::ElideRight, room));
}
