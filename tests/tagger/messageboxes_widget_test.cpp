/*
 * Checks the tagger's message boxes by opening them and looking at their child widgets by object
 * name. The helper show() scripts a visitor for the box, opens it through the tagger's own
 * functions, and returns the answer with what the visitor saw. The tests go through kinds and
 * button sets, the wrapping of a long message, and screenshots of both forms of box.
 */
#include "support/dialogscript.h"
#include "support/screenshot.h"
#include "tagger/messageboxes.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using taggertest::DialogScript;

// What a box showed, copied out so that it can be checked after the box is answered.
struct Seen {
  QString title;
  QColor titleColour;
  QString yes, no;
  bool noVisible = false;
  QString details;
  QSize size;
  QString caption;
};

// Shows a box through DisplayMessageBox_ (or DisplayMessageBox without
// details), looks at it, then answers it with `button` (or Escape).
std::pair<int, Seen> show(int kind, int buttons, const QString& message, const char* button,
                          const QString* details = nullptr) {
  Seen seen;
  DialogScript script;
  // Scripted before the box opens, because the call that opens it returns only with the answer,
  // and the box has to be looked at in between.
  script.then([&](QWidget& box) {
    seen.title = box.findChild<QLabel*>("mType_")->text();
    seen.titleColour = box.findChild<QLabel*>("mType_")->palette().color(QPalette::WindowText);
    seen.yes = box.findChild<QPushButton*>("ConYes")->text();
    seen.no = box.findChild<QPushButton*>("ConNo")->text();
    seen.noVisible = box.findChild<QPushButton*>("ConNo")->isVisible();
    // Looked up with a check, as a box without details need not have the memo; `details` then
    // stays empty.
    if (auto* memo = box.findChild<QPlainTextEdit*>("tech_details")) seen.details = memo->toPlainText();
    seen.size = box.size();
    seen.caption = box.windowTitle();
    if (button)
      box.findChild<QPushButton*>(button)->click();
    else
      QTest::keyClick(&box, Qt::Key_Escape);
  });
  // A null `details` picks the function without details, so an empty details text can still be
  // tested as such.
  const int result = details ? tagger::DisplayMessageBox_(nullptr, kind, message, buttons, *details)
                             : tagger::DisplayMessageBox(nullptr, kind, message, buttons);
  return {result, seen};
}

TEST(TaggerBoxes, KindsAndButtons) {
  // An invalid colour, as for kind 4, means that the colour is not checked; its title is the same
  // as that of kind 1.
  const struct {
    int kind;
    const char* title;
    QColor colour;
  } kinds[] = {{1, "Error", QColor(255, 0, 0)},
               {2, "Information", QColor(0, 0, 255)},
               {3, "Warning", QColor(0x53, 0x87, 0x3A)},
               {4, "Error", QColor()}};
  for (const auto& k : kinds) {
    for (const bool withDetails : {false, true}) {
      SCOPED_TRACE(testing::Message() << "kind " << k.kind << (withDetails ? " with details" : ""));
      const QString details = QStringLiteral("zip_close: Permission denied\nsecond line");
      const QString* d = withDetails ? &details : nullptr;

      // With button set 1 the ConYes button reads OK, ConNo is hidden and the answer is 1.
      const auto [ok, okSeen] = show(k.kind, 1, QStringLiteral("Saved."), "ConYes", d);
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(okSeen.title, k.title);
      if (k.colour.isValid()) {
        EXPECT_EQ(okSeen.titleColour, k.colour);
      }
      EXPECT_EQ(okSeen.yes, "OK");
      EXPECT_FALSE(okSeen.noVisible);
      EXPECT_EQ(okSeen.caption, QStringLiteral("quorvane\u2122"));
      // Lower bounds only, since a box may grow with its text and fonts.
      EXPECT_GE(okSeen.size.width(), withDetails ? 596 : 589);
      EXPECT_GE(okSeen.size.height(), withDetails ? 244 : 170);
      if (withDetails) {
        EXPECT_EQ(okSeen.details, details) << "each line of the details in the memo";
      }

      // With button set 2 the answer is 1 for YES and 0 for NO. Each call of show() opens a new
      // box, as one answer ends it.
      const auto [yes, yesSeen] = show(k.kind, 2, QStringLiteral("Convert it?"), "ConYes", d);
      EXPECT_EQ(yes, 1);
      EXPECT_EQ(yesSeen.yes, "YES");
      EXPECT_EQ(yesSeen.no, "NO");
      EXPECT_TRUE(yesSeen.noVisible);
      EXPECT_EQ(show(k.kind, 2, QStringLiteral("Convert it?"), "ConNo", d).first, 0);
      // A null button sends Escape, which must count as NO and never as consent.
      EXPECT_EQ(show(k.kind, 2, QStringLiteral("Convert it?"), nullptr, d).first, 0) << "closed without a button";
    }
  }
}

TEST(TaggerBoxes, LongMessageWrapsAndTheBoxGrows) {
  // The path is 18 + 120 + 5 = 143 characters without a blank, so wrapping at blanks alone could
  // not keep the box narrow.
  const QString path = QStringLiteral("/home/ann/lessons/") + QString(120, QLatin1Char('x')) + QStringLiteral(".pptx");
  const QString message = QStringLiteral("Failed to Open PPT:") + path + QStringLiteral(" ") +
                          QStringLiteral("and some words more to fill a few lines of the box. ").repeated(6);
  DialogScript script;
  QString shown;
  script.then([&](QWidget& box) {
    auto* label = box.findChild<QLabel*>("mMsg_");
    shown = label->text();
    EXPECT_GT(box.height(), 170);
    EXPECT_LE(box.width(), 700) << "the box grows down, not across";
    // heightForWidth() is what the wrapped text needs at the label's present width; a lower label
    // would hide its last lines.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the message is cut";
    // geometry() is relative to the label's parent, so the parent's position is added before
    // comparing with the box.
    EXPECT_TRUE(box.rect().contains(label->geometry().translated(label->parentWidget()->pos())));
    box.findChild<QPushButton*>("ConYes")->click();
  });
  tagger::DisplayMessageBox(nullptr, 1, message, 1);
  // The label may hold zero-width spaces that let the long path break; apart from them the text
  // must be the message unchanged.
  EXPECT_EQ(QString(shown).remove(QChar(0x200B)), message);
}

TEST(TaggerBoxes, AsAUserSeesThem) {
  if (!testsupport::runsUnderXvfb()) return;
  for (const bool withDetails : {false, true}) {
    // Built directly and not through the display functions, so that the test holds the widget
    // itself for the screenshot.
    std::unique_ptr<tagger::TaggerBox> box;
    const QString message = QStringLiteral("Failed to Open PPT:/home/ann/Lessons/Statistics and probability, week 12.pptx");
    if (withDetails)
      box = std::make_unique<tagger::TMSGBOX_>(nullptr, 1, message, 2, QStringLiteral("not a presentation package: Not a zip archive"));
    else
      box = std::make_unique<tagger::TMSGBOX>(nullptr, 3, message, 2);
    const QStringList problems = testsupport::screenshotProblems(
        *box, withDetails ? QStringLiteral("tagger-box-details") : QStringLiteral("tagger-box"), {QStringLiteral("Image1")});
    EXPECT_EQ(problems.join("\n").toStdString(), "");
  }
}

}  // namespace
