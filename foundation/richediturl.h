#pragma once

#include <QList>
#include <QString>
#include <QTextEdit>

namespace foundation {

// Where a link lies in a text.
struct LinkSpan {
  int start = 0;
  int length = 0;
  bool operator==(const LinkSpan&) const = default;
};

// The links in one line of text, in order: web, mail, news and file links
// ("http://", "https://", "ftp://", "file://", "mailto:", "news:",
// "telnet://") and "www." names, each up to the next blank, without the
// punctuation that ends a sentence.
QList<LinkSpan> findLinks(const QString& text);

// A rich text edit that finds the links in its text by itself, typed or set,
// shows them as links, and reports a left press on one through OnURLClick
// with the link's text, leaving the link selected. Editable like any text
// edit; a history view makes itself read-only.
//
// The text reported is whatever the view shows, which a chat peer chose: it
// may name any scheme. Whoever opens it opens it only as an http, https or
// mailto link (platform::ProcessRunner::openUrl refuses all others; a "www."
// name must be given its "http://" first).
class TRichEditURL : public QTextEdit {
  Q_OBJECT

 public:
  explicit TRichEditURL(QWidget* parent = nullptr);

  // The link under a point of the viewport, empty when there is none.
  QString linkAt(QPoint viewportPos) const;

 signals:
  void OnURLClick(const QString& link);

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The link under the point as a selection, or a cursor without one.
  QTextCursor linkCursorAt(QPoint viewportPos) const;
};

}  // namespace foundation
