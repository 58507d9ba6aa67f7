/*
 * Checks the plain message box and the one with a details text in two ways. Some tests call the
 * main window, where a watcher records each box and gives the answer, and compare the records once
 * the call has returned. The others build a box directly, show it and measure or draw its labels.
 * The fixture gives each test a fresh installation, watcher and window.
 */
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "configurator/messageboxes.h"
#include "support/boxwatcher.h"
#include "support/installation.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using testsupport::BoxWatcher;
using testsupport::ShownBox;

class BoxTest : public testing::Test {
 protected:
  // The templates and the language key are put in place before the window is made, so it starts on
  // them. Index 0 goes with the English texts expected below.
  BoxTest() {
    install.installTemplates();
    install.setKey("LANGUAGE", "INDEX", "0");
    window = std::make_unique<TClient_Configuator>(install.programFolder());
  }

  // Members are destroyed in reverse order, so the window goes first, while the watcher and the
  // installation still exist.
  testsupport::ConfiguratorInstallation install;
  BoxWatcher boxes;
  std::unique_ptr<TClient_Configuator> window;
};

TEST_F(BoxTest, KindGivesTheTitleAndItsColourButtonsGiveTheChoice) {
  struct Case {
    int kind, buttons;
    QString title;
    QColor colour;
    bool noShown;
    QString yes, no;
  };
  // An untouched label has the default text colour, which a kind without a colour of its own is
  // expected to keep.
  const QColor design = QLabel().palette().color(QPalette::WindowText);
  // Kinds 1 to 3 have their own title and colour; 0 and 4, just outside that range, get the
  // fallback title. Button value 3 shows two buttons as 2 does, but with "Yes" and "No" in place
  // of "YES" and "NO".
  const Case cases[] = {
      {1, 1, "ERROR", QColor(0xFF, 0, 0), false, "OK", ""},
      {2, 1, "INFORMATION", QColor(0, 0, 0xFF), false, "OK", ""},
      {3, 2, "WARNING", QColor(0, 0x80, 0), true, "YES", "NO"},
      {4, 1, "I do not know what to do", design, false, "OK", ""},
      {0, 2, "I do not know what to do", design, true, "YES", "NO"},
      {1, 3, "ERROR", QColor(0xFF, 0, 0), true, "Yes", "No"},  // the buttons as designed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " buttons " << c.buttons);
    window->DisplayMessageBox(c.kind, QStringLiteral("Something happened"), c.buttons);
    // The watcher keeps the boxes of the earlier rounds too, so the last record is the one for
    // this call.
    const ShownBox& box = boxes.boxes().back();
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.titleColour, c.colour);
    EXPECT_EQ(box.message, "Something happened");
    EXPECT_TRUE(box.yesVisible);
    EXPECT_EQ(box.yesText, c.yes);
    EXPECT_EQ(box.noVisible, c.noShown);
    // The text of a hidden button is left unchecked.
    if (c.noShown) {
      EXPECT_EQ(box.noText, c.no);
    }
    EXPECT_EQ(box.caption, ConfigText(0, 0));
    EXPECT_FALSE(box.closeButton);
  }
}

TEST_F(BoxTest, TheAnswerIsOneForYesOrOkAndZeroForNoOrEscape) {
  struct Case {
    int buttons;
    BoxWatcher::Answer answer;
    int result;
  };
  const Case cases[] = {
      {2, BoxWatcher::Answer::Yes, 1}, {2, BoxWatcher::Answer::No, 0}, {2, BoxWatcher::Answer::Escape, 0},
      {1, BoxWatcher::Answer::Yes, 1}, {1, BoxWatcher::Answer::Escape, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "buttons " << c.buttons << " answer " << static_cast<int>(c.answer));
    // The answer is chosen before the box opens, because the call below returns only when the box
    // has been answered.
    boxes.answerWith(c.answer);
    EXPECT_EQ(window->DisplayMessageBox(3, QStringLiteral("Overwrite?"), c.buttons), c.result);
    // The variant with details must give the same result for the same answer.
    EXPECT_EQ(window->DisplayMessageBox_(3, QStringLiteral("Overwrite?"), c.buttons, QStringLiteral("x")), c.result);
  }
}

TEST_F(BoxTest, TextsFollowTheConfiguratorsLanguage) {
  // The window was built with language 0, so this passes only if the texts are chosen when a box
  // opens.
  window->FLanguage = 3;
  window->DisplayMessageBox(1, QStringLiteral("Erreur"), 2);
  window->DisplayMessageBox_(2, QStringLiteral("Erreur"), 2, QStringLiteral("pile"));
  // Stops the test here if a record is missing, since the checks below index both.
  ASSERT_EQ(boxes.boxes().size(), 2u);
  for (const ShownBox& box : boxes.boxes()) {
    EXPECT_EQ(box.yesText, "OUI");
    EXPECT_EQ(box.noText, "NON");
  }
  EXPECT_EQ(boxes.boxes()[0].title, "ERREUR");
  EXPECT_EQ(boxes.boxes()[0].caption, "quorvane\u2122 - Configuration du client");
  EXPECT_EQ(boxes.boxes()[1].title, "INFORMATION");
  EXPECT_EQ(boxes.boxes()[1].detailsLabel, ConfigText(252, 3));
  // The details box keeps its own caption: the product, once.
  EXPECT_EQ(boxes.boxes()[1].caption, "quorvane\u2122");
}

TEST_F(BoxTest, DetailsKeepTheirLinesAndTheMessageItsOneLine) {
  const QString details = QStringLiteral("first line\nsecond line\nthird line\nfourth line\nfifth line\nsixth line");
  TMSGBOX_ box(window.get(), 1, QStringLiteral("Error  See tehnical details "), 1, details);
  box.show();
  const auto* memo = box.findChild<QPlainTextEdit*>(QStringLiteral("tech_details"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->toPlainText(), details);
  // Five line breaks make six blocks, so no line was joined or lost.
  EXPECT_EQ(memo->document()->blockCount(), 6);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_FALSE(box.findChild<QLabel*>(QStringLiteral("mMsg_"))->wordWrap());
}

TEST_F(BoxTest, ALongMessageWrapsInsideTheBox) {
  const QString longText = QString(QStringLiteral("A message far longer than one line of the box. ")).repeated(6);
  TMSGBOX box(window.get(), 2, longText, 1, QStringLiteral("caption"));
  box.show();
  const auto* message = box.findChild<QLabel*>(QStringLiteral("mMsg_"));
  // QRect::right() is the last pixel inside the rectangle: in a box 300 wide, a label may end at
  // 299 at most.
  EXPECT_LT(message->geometry().right(), box.width());
  // heightForWidth gives the height the wrapped text needs at this width; a lower label would cut
  // off lines.
  EXPECT_GE(message->height(), message->heightForWidth(message->width()));
  // A label on a single line could pass the check above, so this one proves that the text really
  // took several lines.
  EXPECT_GT(message->height(), 3 * message->fontMetrics().height());
}

// A message is shown as typed: an "&" stays, markup is not read.
TEST_F(BoxTest, AMessageShowsAsTyped) {
  const QString typed = QStringLiteral("Save & exit <b>now</b>");
  for (bool withDetails : {false, true}) {
    SCOPED_TRACE(withDetails);
    std::unique_ptr<QDialog> box;
    if (withDetails) box = std::make_unique<TMSGBOX_>(window.get(), 2, typed, 1, QString());
    else box = std::make_unique<TMSGBOX>(window.get(), 2, typed, 1, QString());
    box->show();
    auto* shown = box->findChild<QLabel*>(QStringLiteral("mMsg_"));
    // The reference label is told to read its text as plain. Font, alignment, wrapping and size
    // are copied from the box's label, so a difference in the pictures comes from how the text was
    // read.
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(shown->font());
    plain.setAlignment(shown->alignment());
    plain.setWordWrap(shown->wordWrap());
    plain.setText(typed);
    plain.setFixedSize(shown->size());
    // The text alone, without either label's background.
    const auto textOf = [](QLabel& label) {
      QImage image(label.size(), QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      return image;
    };
    const QImage seen = textOf(*shown);
    EXPECT_EQ(seen, textOf(plain));
    // Two blank pictures would also be equal above, so the drawn one is compared with an empty one
    // of the same size.
    QImage blank(seen.size(), QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    EXPECT_NE(seen, blank);  // the text was drawn at all
  }
}

}  // namespace
