// The tagger over the demo's presentation, as the README sends a newcomer to it.
#include "support/childprocess.h"
#include "support/demolayout.h"
#include "support/screenshot.h"
#include "support/taggerwindow.h"
#include "support/tempfolder.h"
#include "support/windowmanager.h"
#include "tagger/officeconverter.h"
#include "tagger/presentationfile.h"
#include "tagger/quizstorage.h"
#include "tagger/slideshowview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace {

TEST(DemoLesson, OpensWithTheQuizOfSlideThreeStored) {
  testsupport::TempFolder root;
  const testsupport::DemoLayout demo(root.file("demo"));
  ASSERT_TRUE(demo.laidOut());
  taggertest::TaggerWindow t;
  // Has no answers scripted; it is there to show at the end that no box came up.
  taggertest::DialogScript none;
  // The second argument is the file to open, as on a command line.
  t.restart({QStringLiteral("MentavoTagger"), QString::fromStdString(demo.lesson())});
  // The presentation may open only once the event loop runs, so the test waits for it before
  // reading the window.
  ASSERT_TRUE(testsupport::spinUntil([&] { return t.window().presentation() != nullptr; }));
  EXPECT_EQ(t.window().windowTitle(), QStringLiteral("Demo lesson.pptx - mentavo\u2122 tagger"));
  EXPECT_EQ(t.text("lblPage"), "Page 1/4");
  t.click("btnPPTNext");
  t.click("btnPPTNext");
  EXPECT_EQ(t.text("lblPage"), "Page 3/4");
  EXPECT_EQ(t.text("edtTotalOpt"), "3");
  EXPECT_EQ(t.text("edtAns"), "2");
  EXPECT_EQ(t.text("cmbAnsType"), "A,B,C...");
  EXPECT_TRUE(none.shown().isEmpty()) << none.shown().join("; ").toStdString();

  // Read from the file itself and not through the window: the slides other than 3 must hold no
  // quiz.
  const auto lesson = tagger::PresentationFile::Open(demo.lesson());
  for (const int slide : {1, 2, 4}) EXPECT_EQ(tagger::readQuiz(lesson->Slides(slide)), std::nullopt) << slide;
}

// Slide 3 with its quiz, as LibreOffice draws the slide where it is installed.
TEST(DemoLesson, SlideThreeAsAUserSeesIt) {
  // Without Xvfb the test ends here and counts as passed.
  if (!testsupport::runsUnderXvfb()) return;
  // Started before the tagger's window, as a window mapped too early would stay without a frame.
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  testsupport::TempFolder root;
  const testsupport::DemoLayout demo(root.file("demo"));
  ASSERT_TRUE(demo.laidOut());
  const bool office = tagger::OfficeConverter::available();
  // Pictures are asked for only where LibreOffice is installed; elsewhere the slide is drawn
  // without one.
  taggertest::TaggerWindow t({}, office);
  t.restart({QStringLiteral("MentavoTagger"), QString::fromStdString(demo.lesson())});
  auto* show = t.find<tagger::SlideShowView>("sld");
  ASSERT_TRUE(testsupport::spinUntil([&] { return t.window().presentation() != nullptr; }));
  // Without this wait the screenshot could be taken before the picture arrives.
  if (office) ASSERT_TRUE(testsupport::spinUntil([&] { return show->showsPicture(); }, std::chrono::seconds(120)));
  t.click("btnPPTNext");
  t.click("btnPPTNext");
  // The problems are joined and compared with an empty string, so a failure prints them all.
  EXPECT_EQ(testsupport::screenshotProblems(t.window(), QStringLiteral("tagger-demo-lesson-slide3"),
                                            {QStringLiteral("pnlButton"), QStringLiteral("Panel1")})
                .join("\n")
                .toStdString(),
            "");
}

}  // namespace
