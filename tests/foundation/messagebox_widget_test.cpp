/*
 * Shows real TKOVEMSGBOX dialogs and checks their look, texts, answers and lifetime. Most tests go
 * through showAndAnswer, which runs the box modally, copies what it shows into a Shown while it is
 * up, answers it, and returns the copy for checking after the box has gone. Font size and picture
 * come from a main window registered globally, which MainWindow supplies for the span of a test.
 * Expected texts are looked up by id and language in the same table rather than spelled out.
 */
#include "foundation/messagebox.h"

#include "foundation/mainwindowinfo.h"
#include "foundation/texts.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <tuple>

namespace {

using foundation::TKOVEMSGBOX;

// Stands in for the main window.
class MainWindow : public foundation::MainWindowInfo {
 public:
  // Registers itself for as long as it lives and clears the entry on destruction, so tests that
  // create none see the box without a main window. Only one may exist at a time, since a second
  // would replace the first.
  MainWindow(int fontSize, QString picture) : fontSize_(fontSize), picture_(std::move(picture)) {
    foundation::setMainWindowInfo(this);
  }
  ~MainWindow() { foundation::setMainWindowInfo(nullptr); }
  int GetFontSize() const override { return fontSize_; }
  QString symbolpathinfo() const override { return picture_; }

 private:
  int fontSize_;
  QString picture_;
};

// What a box showed while it was up, and how it ended.
struct Shown {
  QString caption;
  QString kind;
  QColor kindColour;
  QRect kindGeometry;
  QString title;
  QRect messageGeometry;
  QString message;
  bool yesVisible = false;
  bool noVisible = false;
  QString yesText;
  QString noText;
  QRect yesGeometry;  // in the frame
  QRect noGeometry;
  bool yesInFrame = false;
  QFont kindFont;
  QFont titleFont;
  QFont messageFont;
  QFont buttonFont;
  bool hasPicture = false;
  QSize pictureSize;
  bool modal = false;
  QSize size;
  bool fixedSize = false;
  bool onTop = false;
  QColor background;
  QPoint offCentre;  // from the middle of the screen
  // Real answers are 0 and 1, so -1 in either field means that the step which fills it was never
  // reached.
  int clickTypeAtEnd = -1;
  int returned = -1;
  bool freed = false;
};

enum class Answer { Yes, No, CloseBox, Escape };

void PrintTo(Answer a, std::ostream* os) {
  *os << (a == Answer::Yes ? "Yes" : a == Answer::No ? "No" : a == Answer::CloseBox ? "CloseBox" : "Escape");
}

// Shows the box modally as the callers do, looks at it while it is up, then
// answers it.
Shown showAndAnswer(TKOVEMSGBOX* box, Answer answer) {
  // exec() blocks until the box closes, so the inspection is queued first and runs inside exec's
  // own event loop. Capturing s by reference works because exec returns before s goes out of
  // scope. The box is the timer's context, which cancels the call if the box is destroyed earlier.
  Shown s;
  QPointer<TKOVEMSGBOX> guard(box);
  QTimer::singleShot(0, box, [&s, box, answer] {
    // The parts are found by object name, so renaming a widget in the dialog makes the check below
    // fail.
    auto* frame = box->findChild<QFrame*>(QStringLiteral("MessageFrame"));
    auto* type = box->findChild<QLabel*>(QStringLiteral("mType_"));
    auto* msg = box->findChild<QLabel*>(QStringLiteral("mMsg_"));
    auto* title = box->findChild<QLabel*>(QStringLiteral("Title"));
    auto* picture = box->findChild<QLabel*>(QStringLiteral("TitlePicture"));
    auto* yes = box->findChild<QPushButton*>(QStringLiteral("ConYes"));
    auto* no = box->findChild<QPushButton*>(QStringLiteral("ConNo"));
    // A failed ASSERT leaves only this lambda. The box then stays unanswered until the five-second
    // timer rejects it, and s keeps its defaults.
    ASSERT_TRUE(frame && type && msg && title && picture && yes && no);
    s.caption = box->windowTitle();
    s.kind = type->text();
    s.kindColour = type->palette().color(QPalette::WindowText);
    s.kindGeometry = type->geometry();
    s.title = title->text();
    s.message = msg->text();
    s.messageGeometry = msg->geometry();
    s.yesVisible = yes->isVisible();
    s.noVisible = no->isVisible();
    s.yesText = yes->text();
    s.noText = no->text();
    s.yesGeometry = yes->geometry();
    s.noGeometry = no->geometry();
    s.yesInFrame = yes->parentWidget() == frame && no->parentWidget() == frame;
    s.kindFont = type->font();
    s.titleFont = title->font();
    s.messageFont = msg->font();
    s.buttonFont = yes->font();
    // A label without a picture gives a null pixmap, whose size is empty.
    s.hasPicture = !picture->pixmap().isNull();
    s.pictureSize = picture->pixmap().size();
    s.modal = QApplication::activeModalWidget() == box;
    s.size = box->size();
    // Equal minimum and maximum sizes are what keeps the user from resizing the box.
    s.fixedSize = box->minimumSize() == box->maximumSize();
    s.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    s.background = box->palette().color(QPalette::Window);
    s.offCentre = box->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
    switch (answer) {
      case Answer::Yes:
        yes->click();
        break;
      case Answer::No:
        no->click();
        break;
      case Answer::CloseBox:
        box->close();
        break;
      case Answer::Escape: {
        // Sent straight to the box, so the result doesn't depend on which widget has the keyboard
        // focus.
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &esc);
        break;
      }
    }
    // Read right after the answer, while the box still exists; by the time exec returns it is
    // expected to be deleted.
    s.clickTypeAtEnd = box->clickType;
  });
  // Whatever happens above, the box must not stay up.
  QTimer::singleShot(5000, box, [box] { box->reject(); });
  s.returned = box->exec();
  // The QPointer turns null when the box is destroyed, so this records whether exec's end also
  // freed it. The raw pointer must not be used from here on.
  s.freed = guard.isNull();
  return s;
}

// Looks the text up in the table the box is expected to use, so the tests check which id is shown
// and not its wording.
QString text(int id, int lang = language::English) { return MSG_LKoveMsgStr(id, lang); }

class KindAndButtons : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(KindAndButtons, ShowsThePartsOfTheBoxAndAnswersYes) {
  // Kinds 1 to 3 have a heading. Kinds 0 and 7 lie outside that range and check that the box still
  // works, with an empty heading.
  const auto [kind, buttons] = GetParam();
  const Shown s = showAndAnswer(
      TKOVEMSGBOX::Create(nullptr, kind, QStringLiteral("The file was not found.\r\nTry again."), buttons, 0, false),
      Answer::Yes);

  struct KindLine {
    QString text;
    QColor colour;
  };
  // Kind 1 is red, 2 blue and 3 a dark green. Other kinds have no heading, so their colour and
  // position are not compared.
  const KindLine expected = kind == 1   ? KindLine{text(186), QColor(Qt::red)}
                            : kind == 2 ? KindLine{text(187), QColor(Qt::blue)}
                            : kind == 3 ? KindLine{text(188), QColor(0, 0x80, 0)}
                                        : KindLine{QString(), QColor()};
  EXPECT_EQ(s.kind, expected.text);
  if (!expected.text.isEmpty()) {
    EXPECT_EQ(s.kindColour, expected.colour);
    // 197 is half the box width of 394. One pixel is allowed for rounding of odd widths.
    EXPECT_NEAR(s.kindGeometry.center().x(), 197, 1);
  }
  EXPECT_EQ(s.title, text(190));
  // The "\r\n" passed in must have become a single "\n".
  EXPECT_EQ(s.message, QStringLiteral("The file was not found.\nTry again."));
  EXPECT_NEAR(s.messageGeometry.center().x(), 197, 1);

  EXPECT_TRUE(s.yesInFrame);
  EXPECT_TRUE(s.yesVisible);
  if (buttons == 1) {
    EXPECT_EQ(s.yesText, QStringLiteral("OK"));
    EXPECT_FALSE(s.noVisible);
    // Centred: 154 + 86 / 2 = 197.
    EXPECT_EQ(s.yesGeometry, QRect(154, 134, 86, 26));
  } else {
    EXPECT_EQ(s.yesText, text(47));
    EXPECT_EQ(s.noText, text(48));
    EXPECT_TRUE(s.noVisible);
    // The pair is symmetric: Yes starts 68 from the left, and No ends at 240 + 86 = 326, which is
    // 68 short of 394.
    EXPECT_EQ(s.yesGeometry, QRect(68, 134, 86, 26));
    EXPECT_EQ(s.noGeometry, QRect(240, 134, 86, 26));
  }
  EXPECT_EQ(s.clickTypeAtEnd, 1);
  EXPECT_EQ(s.returned, 1);
  EXPECT_TRUE(s.freed);
}

INSTANTIATE_TEST_SUITE_P(All, KindAndButtons, testing::Combine(testing::Values(0, 1, 2, 3, 7), testing::Values(1, 2)),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                           // Gives names such as "kind7_buttons2". Test names may hold only
                           // letters, digits and underscores, so the parts are joined without
                           // other signs.
                           return "kind" + std::to_string(std::get<0>(info.param)) + "_buttons" +
                                  std::to_string(std::get<1>(info.param));
                         });

// noIsCancel changes the wording of the second button but not its result, which stays 0.
struct AnswerCase {
  int buttons;
  bool noIsCancel;
  Answer answer;
  int clickType;
};

void PrintTo(const AnswerCase& c, std::ostream* os) {
  *os << "buttons" << c.buttons << (c.noIsCancel ? "_cancel_" : "_");
  // Picks the overload for Answer above, so the case name ends in the answer, for example
  // "buttons2_cancel_Yes".
  PrintTo(c.answer, os);
}

class Answers : public testing::TestWithParam<AnswerCase> {};

TEST_P(Answers, ClickTypeIsTheAnswer) {
  const AnswerCase c = GetParam();
  const Shown s = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 3, QStringLiteral("Sure?"), c.buttons, 0, c.noIsCancel),
                                c.answer);
  EXPECT_EQ(s.clickTypeAtEnd, c.clickType);
  EXPECT_EQ(s.returned, c.clickType);
  EXPECT_TRUE(s.freed);
  // With one button the second is hidden, so its text is compared only when there are two: id 319
  // for cancel, otherwise 48.
  if (c.buttons == 2) {
    EXPECT_EQ(s.noText, text(c.noIsCancel ? 319 : 48));
  }
}

// Closing the window or pressing Escape counts as No. That holds for the one-button box too, where
// only a click on the button gives 1.
INSTANTIATE_TEST_SUITE_P(Cases, Answers,
                         testing::Values(AnswerCase{2, false, Answer::Yes, 1}, AnswerCase{2, false, Answer::No, 0},
                                         AnswerCase{2, true, Answer::Yes, 1}, AnswerCase{2, true, Answer::No, 0},
                                         AnswerCase{2, false, Answer::CloseBox, 0},
                                         AnswerCase{1, false, Answer::CloseBox, 0},
                                         AnswerCase{2, false, Answer::Escape, 0}));

TEST(MessageBox, IsAFixedWhiteModalBoxOnTopInTheMiddleOfTheScreen) {
  const Shown s = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 2, QStringLiteral("Hi"), 1, 0, false), Answer::Yes);
  EXPECT_TRUE(s.modal);
  EXPECT_EQ(s.size, QSize(394, 226));
  EXPECT_TRUE(s.fixedSize);
  EXPECT_TRUE(s.onTop);
  EXPECT_EQ(s.background, QColor(Qt::white));
  // The length adds the horizontal and vertical offsets, so 2 allows one pixel of rounding in each
  // direction.
  EXPECT_LE(s.offCentre.manhattanLength(), 2);
  const QString product = QStringLiteral("quorvane") + QChar(0x2122);
  const QString gap(66, QLatin1Char(' '));
  // The caption is the product name with a trademark sign, five times, with 66 blanks between one
  // and the next.
  EXPECT_EQ(s.caption, product + gap + product + gap + product + gap + product);
}

TEST(MessageBox, FontsAreVerdanaFromNineWithoutAMainWindow) {
  const Shown s = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 1, QStringLiteral("x"), 2, 0, false), Answer::Yes);
  // With no main window the base size is 9. The title is 5 points larger and the heading 1 point
  // larger, while message and buttons use the base itself.
  EXPECT_EQ(s.titleFont.family(), QStringLiteral("verdana"));
  EXPECT_EQ(s.titleFont.pointSize(), 14);
  EXPECT_EQ(s.kindFont.pointSize(), 10);
  EXPECT_TRUE(s.kindFont.bold());
  EXPECT_EQ(s.messageFont.pointSize(), 9);
  EXPECT_FALSE(s.messageFont.bold());
  EXPECT_EQ(s.buttonFont.pointSize(), 9);
  EXPECT_EQ(s.buttonFont.family(), QStringLiteral("verdana"));
  EXPECT_FALSE(s.hasPicture);
}

TEST(MessageBox, TakesFontSizeAndPictureFromTheMainWindow) {
  testsupport::TempFolder dir;
  // At 120 x 60 the picture exceeds the 60 x 45 limit in both directions, so the box has to shrink
  // it.
  QImage info(120, 60, QImage::Format_RGB32);
  info.fill(Qt::yellow);
  ASSERT_TRUE(info.save(QString::fromStdString(dir.file("symbolinfo.bmp")), "BMP"));
  MainWindow main(8, QString::fromStdString(dir.file("symbolinfo.bmp")));
  const Shown s = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 1, QStringLiteral("x"), 1, 0, false), Answer::Yes);
  // The same steps from a base of 8: 8 + 5 = 13 for the title, 8 + 1 = 9 for the heading, 8 for
  // the message.
  EXPECT_EQ(s.titleFont.pointSize(), 13);
  EXPECT_EQ(s.kindFont.pointSize(), 9);
  EXPECT_EQ(s.messageFont.pointSize(), 8);
  EXPECT_TRUE(s.hasPicture);
  EXPECT_LE(s.pictureSize.width(), 60);
  EXPECT_LE(s.pictureSize.height(), 45);
}

TEST(MessageBox, AMissingOrUnreadablePictureStillShowsTheBox) {
  testsupport::TempFolder dir;
  dir.write("broken.bmp", "BM not really a picture");
  // Three ways to have no picture: a path to nothing, a file that starts like a bitmap but can't
  // be decoded, and an empty path. Each must leave a box that can still be answered.
  for (const std::string& path : {dir.file("missing.bmp"), dir.file("broken.bmp"), std::string()}) {
    MainWindow main(9, QString::fromStdString(path));
    const Shown s = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 2, QStringLiteral("x"), 1, 0, false), Answer::Yes);
    EXPECT_TRUE(s.modal) << path;
    EXPECT_FALSE(s.hasPicture) << path;
    EXPECT_EQ(s.returned, 1) << path;
  }
}

TEST(MessageBox, OtherLanguagesShowTheirTextsButTheSingleButtonReadsOK) {
  const int french = language::French;
  const Shown two = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 3, QStringLiteral("x"), 2, french, false), Answer::No);
  EXPECT_EQ(two.kind, text(188, french));
  EXPECT_EQ(two.title, text(190, french));
  EXPECT_EQ(two.yesText, text(47, french));
  EXPECT_EQ(two.noText, text(48, french));
  const Shown one = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 1, QStringLiteral("x"), 1, french, false), Answer::Yes);
  EXPECT_EQ(one.kind, text(186, french));
  // The single button keeps "OK" in French, although the heading beside it is translated.
  EXPECT_EQ(one.yesText, QStringLiteral("OK"));
}

// Read from the right, the answer that goes on comes first.
TEST(MessageBox, RightToLeftPutsYesOnTheRight) {
  const int arabic = language::Arabic;
  const Shown s = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 3, text(370, arabic), 2, arabic, false), Answer::Yes);
  EXPECT_EQ(s.yesText, text(47, arabic));
  // The two rectangles are those of the left-to-right layout with the buttons exchanged. Only the
  // places change; Yes still answers 1.
  EXPECT_EQ(s.yesGeometry, QRect(240, 134, 86, 26));
  EXPECT_EQ(s.noGeometry, QRect(68, 134, 86, 26));
  EXPECT_EQ(s.clickTypeAtEnd, 1);
}

TEST(MessageBox, MarkupInTheMessageIsShownAsItStands) {
  // A chat peer's name reaches the box; its tags must show, not format.
  const Shown s = showAndAnswer(TKOVEMSGBOX::Create(nullptr, 2, QStringLiteral("<b>Bob</b>"), 1, 0, false), Answer::Yes);
  // Comparing the label's text would prove nothing, since a label returns its markup unchanged
  // even when it formats it. Formatted, only "Bob" would take up room, so the width must fit the
  // tags as well.
  const QFontMetrics metrics(s.messageFont);
  EXPECT_GE(s.messageGeometry.width(), metrics.horizontalAdvance(QStringLiteral("<b>Bob</b>")));
}

TEST(MessageBox, ABoxShownWithoutWaitingIsFreedWhenItCloses) {
  QWidget owner;
  // The owner would delete the box in the end, but the check comes while the owner is still alive,
  // so the box must have freed itself on closing.
  QPointer<TKOVEMSGBOX> box = TKOVEMSGBOX::Create(&owner, 2, QStringLiteral("x"), 1, 0, false);
  box->show();
  QApplication::processEvents();
  box->findChild<QPushButton*>(QStringLiteral("ConYes"))->click();
  // Deferred deletions are not run by a plain processEvents call at this level, so they are
  // delivered explicitly.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull());
}

TEST(MessageBox, TagsStartEmpty) {
  QPointer<TKOVEMSGBOX> box = TKOVEMSGBOX::Create(nullptr, 2, QStringLiteral("x"), 1, 0, false);
  EXPECT_EQ(box->FTagid, -1);
  EXPECT_TRUE(box->FTagstr.isEmpty());
  EXPECT_EQ(box->clickType, 0);
  // This box was never shown or closed and has no parent, so nothing else would free it.
  delete box;
}

}  // namespace
