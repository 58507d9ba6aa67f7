/*
 * Checks link finding in two layers: findLinks on plain strings, then TRichEditURL with real mouse
 * presses on shown text. The view tests turn a character index into a point in the viewport, press
 * there, and compare the links reported by OnURLClick. Text that is appended, typed or scrolled
 * goes the same way, so a link must be found wherever and however it came in.
 */
#include "foundation/richediturl.h"

#include "support/mouse.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <ostream>

namespace {

using foundation::findLinks;
using foundation::LinkSpan;
using foundation::TRichEditURL;

// An empty list means that no link may be found in the text.
struct LinkCase {
  const char* text;
  QList<QString> links;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FindLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(FindLinks, FindsTheLinksOfALine) {
  const QString text = QString::fromUtf8(GetParam().text);
  QList<QString> found;
  // Spans are start and length within the line. Cutting them out of the text checks both numbers
  // at once.
  for (const LinkSpan& s : findLinks(text)) found << text.mid(s.start, s.length);
  EXPECT_EQ(found, GetParam().links);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FindLinks,
    testing::Values(LinkCase{"see http://example.org/a?b=1&c=2 now", {"http://example.org/a?b=1&c=2"}},
                    LinkCase{"HTTPS://Example.org, then www.example.net.", {"HTTPS://Example.org", "www.example.net"}},
                    LinkCase{"mail mailto:ann@example.org!", {"mailto:ann@example.org"}},
                    LinkCase{"(see http://e.org/a_(b))", {"http://e.org/a_(b)"}},
                    LinkCase{"ftp://x.org file:///tmp/a news:comp.lang", {"ftp://x.org", "file:///tmp/a", "news:comp.lang"}},
                    LinkCase{"<http://e.org/x>\"", {"http://e.org/x"}},
                    LinkCase{"xhttp://e.org ann@www.e.org mailto: www. plain words", {}}));

// A view with one line of text, shown, and the point over a character of it.
class LinkView : public testing::Test {
 protected:
  void SetUp() override {
    view.resize(500, 200);
    view.setPlainText(QStringLiteral("see http://example.org/a?b=1 or mailto:ann@example.org."));
    view.show();
    QApplication::processEvents();
    QObject::connect(&view, &TRichEditURL::OnURLClick, [this](const QString& link) { reported << link; });
  }

  // A point `across` the width of character `index` (0 its left edge, 1 its
  // right edge), in viewport coordinates.
  QPoint over(int index, double across = 0.5) {
    // The left edges of two neighbouring text positions enclose the character: with edges at 100
    // and 110, an across of 0.2 gives 102. The next position must therefore exist and lie on the
    // same line.
    QTextCursor a(view.document());
    a.setPosition(index);
    QTextCursor b(view.document());
    b.setPosition(index + 1);
    const QRect ra = view.cursorRect(a);
    const int left = ra.left();
    const int right = view.cursorRect(b).left();
    return QPoint(left + static_cast<int>((right - left) * across), ra.center().y());
  }

  // Gives the first occurrence, or -1 if there is none, which over() can't use, so the string has
  // to be in the text.
  int indexOf(const char* s) { return static_cast<int>(view.toPlainText().indexOf(QString::fromLatin1(s))); }

  TRichEditURL view;
  QList<QString> reported;
};

TEST_F(LinkView, LeftPressOnALinkReportsItOnceAndSelectsIt) {
  testsupport::press(view.viewport(), over(indexOf("example.org/a")));
  // The report comes with the press; the release below must not add a second one.
  EXPECT_EQ(reported, QList<QString>{"http://example.org/a?b=1"});
  testsupport::release(view.viewport(), over(indexOf("example.org/a")));
  EXPECT_EQ(reported.size(), 1);
  EXPECT_EQ(view.textCursor().selectedText(), QStringLiteral("http://example.org/a?b=1"));
}

TEST_F(LinkView, FirstAndLastCharactersBelongToTheLink) {
  testsupport::click(view.viewport(), over(indexOf("mailto"), 0.2));
  // "org." occurs only at the end of the text, so + 2 is the g that closes the link, and 0.8 lies
  // close to its right edge.
  testsupport::click(view.viewport(), over(indexOf("org.") + 2, 0.8));
  EXPECT_EQ(reported, (QList<QString>{"mailto:ann@example.org", "mailto:ann@example.org"}));
}

TEST_F(LinkView, PressesBesideALinkReportNothing) {
  // Several of these points lie on the side of a character nearest the link. A lookup that rounds
  // to the closest text position would wrongly count them as part of it.
  testsupport::click(view.viewport(), over(indexOf("see")));
  testsupport::click(view.viewport(), over(indexOf(" or"), 0.2));        // the blank after a link
  testsupport::click(view.viewport(), over(indexOf("mailto") - 1, 0.8));  // the blank before one
  testsupport::click(view.viewport(), over(indexOf("org.") + 3, 0.2));    // the full stop ending the sentence
  testsupport::click(view.viewport(), QPoint(480, over(0).y()));  // past the end of the line
  testsupport::click(view.viewport(), QPoint(20, 180));           // below the text
  EXPECT_TRUE(reported.isEmpty());
}

TEST_F(LinkView, RightPressOnALinkReportsNothing) {
  testsupport::press(view.viewport(), over(indexOf("example.org/a")), Qt::RightButton);
  testsupport::release(view.viewport(), over(indexOf("example.org/a")), Qt::RightButton);
  EXPECT_TRUE(reported.isEmpty());
}

TEST_F(LinkView, LinksAreFoundInTextAddedLaterAndShownUnderlined) {
  view.append(QStringLiteral("next: www.example.com"));
  QApplication::processEvents();
  const QTextBlock added = view.document()->lastBlock();
  bool underlined = false;
  for (const QTextLayout::FormatRange& r : added.layout()->formats())
    underlined |= r.start == 6 && r.length == 15 && r.format.fontUnderline();
  EXPECT_TRUE(underlined);
  const int at = added.position() + 10;
  testsupport::press(view.viewport(), over(at));
  EXPECT_EQ(reported, QList<QString>{"www.example.com"});
}

TEST_F(LinkView, ALinkTypedIntoTheEditIsFoundByTheControl) {
  view.moveCursor(QTextCursor::End);
  // Each character goes in as its own key press, so the link exists only in parts until the last
  // one. The cursor is moved to the end first, as it starts at the beginning.
  for (const QChar c : QStringLiteral(" ftp://x.org/typed")) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&view, &key);
  }
  QApplication::processEvents();
  ASSERT_TRUE(view.toPlainText().endsWith(QStringLiteral("example.org. ftp://x.org/typed")));
  testsupport::press(view.viewport(), over(indexOf("x.org/typed")));
  EXPECT_EQ(reported, QList<QString>{"ftp://x.org/typed"});
}

TEST_F(LinkView, ScrolledViewFindsTheLinkUnderThePoint) {
  view.resize(500, 60);
  for (int i = 0; i < 20; ++i) view.append(QStringLiteral("line %1 http://e.org/%1").arg(i));
  QApplication::processEvents();
  const int at = static_cast<int>(view.toPlainText().indexOf(QStringLiteral("http://e.org/17"))) + 3;
  QTextCursor c(view.document());
  c.setPosition(at);
  view.setTextCursor(c);
  // Scrolling makes viewport and document coordinates differ, so a press handled without the
  // scroll offset would hit another line.
  view.ensureCursorVisible();
  QApplication::processEvents();
  testsupport::press(view.viewport(), over(at));
  EXPECT_EQ(reported, QList<QString>{"http://e.org/17"});
}

}  // namespace
