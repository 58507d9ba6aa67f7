/*
 * Swallows a one-character key press on a watched box when UT_keycheck sets that character to
 * zero.
 */
#include "agent/dialogs/digitfilter.h"

#include <QKeyEvent>
#include <QWidget>

#include "foundation/utility.h"

void TDigitFilter::Watch(QWidget* box) { box->installEventFilter(this); }

bool TDigitFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const QString typed = static_cast<QKeyEvent*>(event)->text();
    if (typed.size() == 1) {
      const char16_t c = typed[0].unicode();
      // Plain narrowing would turn U+0131 into '1', so codes above 255 become 'x' instead.
      char key = c < 256 ? static_cast<char>(c) : 'x';
      UT_keycheck(key);
      if (key == 0) return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
