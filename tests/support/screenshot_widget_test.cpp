/*
 * Tries the screenshot helper on two small windows, one broken on purpose and one laid out by Qt.
 * In the ordinary process runsUnderXvfb() starts the child runs and answers false, so the test
 * returns early. The window is built and judged only in a child, where screenshotProblems() also
 * saves the picture.
 */
#include "support/screenshot.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::HasSubstr;
using testing::Not;

TEST(ScreenshotCheck, FindsOverlapAndCutTextAndSavesThePicture) {
  if (!testsupport::runsUnderXvfb({96})) return;
  QWidget window;
  window.resize(300, 200);
  auto* first = new QPushButton(QStringLiteral("First"), &window);
  first->setObjectName(QStringLiteral("FirstBtn"));
  first->setGeometry(10, 10, 100, 30);
  auto* second = new QPushButton(QStringLiteral("Second"), &window);
  second->setObjectName(QStringLiteral("SecondBtn"));
  // Spans x 60 to 159 and y 20 to 49, so it shares a 50 by 20 pixel area with First.
  second->setGeometry(60, 20, 100, 30);
  auto* label = new QLabel(QStringLiteral("A label far too long for the room it was given"), &window);
  label->setObjectName(QStringLiteral("NarrowLbl"));
  label->setGeometry(10, 100, 40, 20);

  const std::string problems =
      testsupport::screenshotProblems(window, QStringLiteral("check-bad")).join("\n").toStdString();
  EXPECT_THAT(problems, HasSubstr("overlap: FirstBtn"));
  EXPECT_THAT(problems, HasSubstr("text cut: NarrowLbl"));
  // The label lies below both buttons, so only its text may be reported.
  EXPECT_THAT(problems, Not(HasSubstr("NarrowLbl and")));
  // The 96 is the dpi of the single child run.
  EXPECT_TRUE(QFileInfo::exists(testsupport::screenshotFolder() + "/check-bad-96.png"));
}

TEST(ScreenshotCheck, LaidOutWindowHasNoProblemsAtEitherDpi) {
  if (!testsupport::runsUnderXvfb()) return;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* label = new QLabel(QStringLiteral("Do you confirm application quit?"));
  label->setObjectName(QStringLiteral("QuestionLbl"));
  auto* button = new QPushButton(QStringLiteral("&Yes"));
  button->setObjectName(QStringLiteral("YesBtn"));
  layout->addWidget(label);
  layout->addWidget(button);

  EXPECT_EQ(testsupport::screenshotProblems(window, QStringLiteral("check-good")).join("\n").toStdString(), "");
  EXPECT_GT(testsupport::screenshotDpi(), 0);
}

}  // namespace
