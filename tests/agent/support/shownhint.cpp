/*
 * Turns a tooltip into plain text by letting Qt's own rich text document drop the markup.
 */
#include "support/shownhint.h"

#include <QTextDocument>

namespace agenttest {

QString ShownHint(const QString& tooltip) {
  if (!Qt::mightBeRichText(tooltip)) return tooltip;
  QTextDocument document;
  document.setHtml(tooltip);
  return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

}  // namespace agenttest
