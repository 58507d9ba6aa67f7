/*
 * Checks the text by code point, so a surrogate pair counts as one character, and returns to
 * upright at the first non-space character the italic face lacks.
 */
#include "agent/italicfont.h"

#include <QFontMetrics>
#include <QList>

QFont ItalicWhereDrawn(QFont font, const QString& text) {
  font.setItalic(true);
  const QFontMetrics metrics(font);
  for (const char32_t c : text.toUcs4()) {
    if (!QChar::isSpace(c) && !metrics.inFontUcs4(c)) {
      font.setItalic(false);
      break;
    }
  }
  return font;
}
