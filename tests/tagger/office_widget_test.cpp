// What LibreOffice does for the tagger, where it is installed: slide pictures
// and the conversion of .ppt files. LibreOffice takes seconds to start, so
// these are few and wait long.
#include "support/childprocess.h"
#include "support/dialogscript.h"
#include "support/presentationfixture.h"
#include "support/screenshot.h"
#include "support/taggerwindow.h"
#include "tagger/officeconverter.h"
#include "tagger/quizstorage.h"
#include "tagger/slideshowview.h"
#include "tagger/updownbuttons.h"

#include <QToolButton>

#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using taggertest::DialogScript;
using testing::ElementsAre;

constexpr auto kOfficeTakes = 180s;

#define SKIP_WITHOUT_OFFICE()                                                          \
  if (!tagger::OfficeConverter::available()) GTEST_SKIP() << "LibreOffice (soffice) is not installed"

TEST(Office, EachShownSlideGetsItsOwnPicture) {
  SKIP_WITHOUT_OFFICE();
  testsupport::TempFolder folder;
  taggertest::writePresentation(folder.file("lesson.pptx"));
  tagger::OfficeConverter office;
  std::optional<std::vector<QImage>> pictures;
  office.slidePictures(QString::fromStdString(folder.file("lesson.pptx")), 480,
                       [&](std::vector<QImage> p) { pictures = std::move(p); });
  ASSERT_TRUE(testsupport::spinUntil([&] { return pictures.has_value(); }, kOfficeTakes));
  ASSERT_EQ(pictures->size(), 3u);
  for (const QImage& p : *pictures) EXPECT_EQ(std::max(p.width(), p.height()), 480);
  EXPECT_NE((*pictures)[0], (*pictures)[1]);
  EXPECT_NE((*pictures)[1], (*pictures)[2]);
  EXPECT_NE((*pictures)[0], (*pictures)[2]);
}

TEST(Office, OldPptIsConvertedIntoANewPptxAndOpened) {
  SKIP_WITHOUT_OFFICE();
  taggertest::TaggerWindow t({}, true);
  const std::string ppt = taggertest::convertedToPpt(t.presentation(), t.folder().path() + "/old");
  ASSERT_FALSE(ppt.empty()) << "LibreOffice made no .ppt of the fixture";

  DialogScript script;
  script.then(taggertest::chooseFile(QString::fromStdString(ppt))).then(taggertest::press("ConYes"));
  t.action("mnuopen")->trigger();
  ASSERT_TRUE(testsupport::spinUntil([&] { return t.window().presentation() != nullptr; }, kOfficeTakes))
      << script.shown().join("; ").toStdString();
  ASSERT_EQ(script.shown().size(), 2);
  EXPECT_THAT(script.shown()[1].toStdString(), testing::StartsWith("Warning|lesson.ppt is a PowerPoint 97-2003"));
  const std::string converted = t.folder().path() + "/old/lesson.pptx";
  EXPECT_EQ(t.window().presentation()->FullName(), converted);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(ppt))) << "the .ppt stays as it was";
  EXPECT_EQ(t.window().presentation()->Count(), 3);
  EXPECT_EQ(t.text("lblPage"), "Page 1/3");
  t.click("btnQInsert");
  t.click("btnQSave");
  EXPECT_EQ(tagger::readQuiz(tagger::PresentationFile::Open(converted)->Slides(1)), (tagger::Quiz{1, 1, 2}));
}

TEST(Office, TaggedSlideAsAUserSeesIt) {
  if (!tagger::OfficeConverter::available()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  if (!testsupport::runsUnderXvfb()) return;
  taggertest::TaggerWindow t({}, true);
  t.open(t.presentation());
  auto* show = t.find<tagger::SlideShowView>("sld");
  ASSERT_TRUE(testsupport::spinUntil([&] { return show->showsPicture(); }, kOfficeTakes));
  t.click("btnPPTNext");
  t.click("btnQInsert");
  t.find<tagger::UpDownButtons>("UpDownTotal")->upButton()->click();
  t.find<tagger::UpDownButtons>("UpDownTotal")->upButton()->click();
  t.click("btnQSave");
  ASSERT_EQ(tagger::readQuiz(t.window().presentation()->Slides(2)), (tagger::Quiz{3, 1, 2}));
  EXPECT_EQ(testsupport::screenshotProblems(t.window(), QStringLiteral("tagger-slide2"),
                                            {QStringLiteral("pnlButton"), QStringLiteral("Panel1")})
                .join("\n")
                .toStdString(),
            "");
}

TEST(Office, WithoutPicturesTheSlidesShowTheirTexts) {
  if (!testsupport::runsUnderXvfb()) return;
  taggertest::TaggerWindow t;
  t.open(t.presentation());
  t.click("btnPPTPrev");  // the slide with the picture
  EXPECT_FALSE(t.find<tagger::SlideShowView>("sld")->showsPicture());
  EXPECT_EQ(testsupport::screenshotProblems(t.window(), QStringLiteral("tagger-slide3-texts"),
                                            {QStringLiteral("pnlButton"), QStringLiteral("Panel1")})
                .join("\n")
                .toStdString(),
            "");
}

}  // namespace
