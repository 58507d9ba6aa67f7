#include "foundation/richediturl.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextLayout>

namespace foundation {

namespace {

// Ends at a blank or at a character that cannot stand in a link as typed.
const QRegularExpression& linkPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"((?<![\w.@/-])((?:https?|ftp|file|telnet)://|mailto:|news:|www\.)[^\s<>"]+)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// Sentence punctuation after a link is not part of it; a closing bracket is
// only when the link opened one.
int withoutTrailingPunctuation(const QString& link) {
  int end = static_cast<int>(link.size());
  while (end > 0) {
    const QChar c = link[end - 1];
    if (QStringLiteral(".,;:!?'").contains(c)) {
      --end;
    } else if (c == QLatin1Char(')') && link.left(end).count(QLatin1Char('(')) < link.left(end).count(QLatin1Char(')'))) {
      --end;
    } else {
      break;
    }
  }
  return end;
}

// Draws the links it finds as links, without touching the document's text.
class LinkHighlighter : public QSyntaxHighlighter {
 public:
  LinkHighlighter(QTextDocument* document, QColor colour) : QSyntaxHighlighter(document) {
    format_.setForeground(colour);
    format_.setFontUnderline(true);
  }

 protected:
  void highlightBlock(const QString& text) override {
    for (const LinkSpan& link : findLinks(text)) setFormat(link.start, link.length, format_);
  }

 private:
  QTextCharFormat format_;
};

}  // namespace

QList<LinkSpan> findLinks(const QString& text) {
  QList<LinkSpan> links;
  auto it = linkPattern().globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    const int length = withoutTrailingPunctuation(m.captured());
    // A scheme or "www." followed by nothing but punctuation is no link.
    if (length > m.capturedLength(1)) links.append({static_cast<int>(m.capturedStart()), length});
  }
  return links;
}

TRichEditURL::TRichEditURL(QWidget* parent) : QTextEdit(parent) {
  new LinkHighlighter(document(), palette().color(QPalette::Link));
}

QTextCursor TRichEditURL::linkCursorAt(QPoint viewportPos) const {
  const QTextBlock block = cursorForPosition(viewportPos).block();
  const QTextLayout* layout = block.layout();
  if (!layout) return {};
  const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const QPointF inLayout = QPointF(viewportPos) + scrolled -
                           document()->documentLayout()->blockBoundingRect(block).topLeft();
  // The character under the point, not merely the nearest cursor position.
  int under = -1;
  for (int i = 0; i < layout->lineCount() && under < 0; ++i) {
    const QTextLine line = layout->lineAt(i);
    if (inLayout.y() < line.y() || inLayout.y() >= line.y() + line.height()) continue;
    for (int c = line.textStart(); c < line.textStart() + line.textLength(); ++c) {
      const qreal x0 = line.cursorToX(c);
      const qreal x1 = line.cursorToX(c + 1);
      if (inLayout.x() >= qMin(x0, x1) && inLayout.x() < qMax(x0, x1)) {
        under = c;
        break;
      }
    }
  }
  QTextCursor cursor(document());
  for (const LinkSpan& link : findLinks(block.text())) {
    if (under >= link.start && under < link.start + link.length) {
      cursor.setPosition(block.position() + link.start);
      cursor.setPosition(block.position() + link.start + link.length, QTextCursor::KeepAnchor);
      break;
    }
  }
  return cursor;
}

QString TRichEditURL::linkAt(QPoint viewportPos) const { return linkCursorAt(viewportPos).selectedText(); }

void TRichEditURL::mousePressEvent(QMouseEvent* event) {
  QTextEdit::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QTextCursor link = linkCursorAt(event->position().toPoint());
  if (!link.hasSelection()) return;
  setTextCursor(link);
  emit OnURLClick(link.selectedText());
}

}  // namespace foundation
