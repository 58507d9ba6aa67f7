/*
 * Escapes a text into markup, skipping an empty one because the conversion would wrap even that in
 * a paragraph.
 */
#include "agent/plainhint.h"

#include <QTextDocument>

QString PlainHint(const QString& text) {
  return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}
