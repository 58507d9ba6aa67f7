/*
 * Sends printable ASCII through keyClick and other characters as key events that carry their text.
 */
#include "support/typing.h"

#include <QTest>

namespace agenttest {

void TypeText(QWidget* box, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
      QTest::keyClick(box, c.toLatin1());
      continue;
    }
    // A surrogate pair goes out as one key event of two units.
    const qsizetype units = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, text.mid(i, units), Qt::NoModifier);
    i += units - 1;
  }
}

}  // namespace agenttest
