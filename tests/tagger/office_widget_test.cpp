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

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using taggertest::DialogScript;
using testing::ElementsAre;

// An upper bound and not a delay: spinUntil() is given a condition and the tests go on once it
// holds.
constexpr auto kOfficeTakes = 180s;

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself.
#define SKIP_WITHOUT_OFFICE()                                                          \
  if (!tagger::OfficeConverter::available()) GTEST_SKIP() << "LibreOffice (soffice) is not installed"

TEST(Office, EachShownSlideGetsItsOwnPicture) {
  SKIP_WITHOUT_OFFICE();
  testsupport::TempFolder folder;
  taggertest::writePresentation(folder.file("lesson.pptx"));
  tagger::OfficeConverter office;
  std::optional<std::vector<QImage>> pictures;
  // The pictures come later through the callback, so the test keeps the event loop running until
  // they are there. The optional tells "not called yet" from "called with no pictures".
  office.slidePictures(QString::fromStdString(folder.file("lesson.pptx")), 480,
                       [&](std::vector<QImage> p, const QString&) { pictures = std::move(p); });
  ASSERT_TRUE(testsupport::spinUntil([&] { return pictures.has_value(); }, kOfficeTakes));
  ASSERT_EQ(pictures->size(), 3u);
  // The size asked for is that of the longer side: a slide of 4:3 would come as 480 by 360.
  for (const QImage& p : *pictures) EXPECT_EQ(std::max(p.width(), p.height()), 480);
  // All three pairs are compared, since one picture repeated for two slides would otherwise go
  // unnoticed.
  EXPECT_NE((*pictures)[0], (*pictures)[1]);
  EXPECT_NE((*pictures)[1], (*pictures)[2]);
  EXPECT_NE((*pictures)[0], (*pictures)[2]);
}

// Running programs whose command line holds `text`, as "pid: command line";
// zombies, which have ended, left out.
std::vector<std::string> programsNaming(const std::string& text) {
  std::vector<std::string> found;
  std::error_code ignored;
  // With an error code given, a /proc that cannot be opened yields no entries instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
    const std::string pid = entry.path().filename();
    // Only the entries named by digits alone are processes.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream command(entry.path() / "cmdline", std::ios::binary);
    // A process may end between the listing and this read; its line is then empty and does not
    // match. The arguments are separated by NUL bytes, so `text` is found only within one
    // argument.
    std::string line(std::istreambuf_iterator<char>(command), {});
    if (line.find(text) == std::string::npos) continue;
    std::ifstream status(entry.path() / "stat");
    std::string stat;
    std::getline(status, stat);
    // The line reads "pid (name) state ...", and the name may hold parentheses itself, hence the
    // last one. In "42 (sh) S 1" it is at 6 and the state at 8.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || (close + 2 < stat.size() && stat[close + 2] == 'Z')) continue;
    // The NUL bytes between the arguments become blanks, so that a failing test prints a readable
    // line.
    std::replace(line.begin(), line.end(), '\0', ' ');
    found.push_back(pid + ": " + line);
  }
  return found;
}

// The program's name while it lives, as the tagger's own program sets it.
class ProgramName {
 public:
  // The name is global to the test program, so the old one is kept here and put back for the tests
  // that follow.
  ProgramName() : saved_(QCoreApplication::applicationName()) {
    QCoreApplication::setApplicationName(QStringLiteral("QuorVane\u2122 - MentaVo tagger"));
  }
  ~ProgramName() { QCoreApplication::setApplicationName(saved_); }

 private:
  QString saved_;
};

TEST(Office, PresentationLibreOfficeMadeShowsItsPicturesThoughTheTemporaryFolderHasBlanks) {
  SKIP_WITHOUT_OFFICE();
  taggertest::TaggerWindow t({}, true);
  const std::string made = taggertest::writeOfficePresentation(t.folder().path());
  ASSERT_FALSE(made.empty()) << "LibreOffice made no presentation";
  // The program's name, and here the temporary folder too, hold blanks and a
  // character a URL escapes.
  const std::string temporary = t.folder().path() + "/temporary files \u2122";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(temporary)));
  // Set before restart(), so that the tagger and the LibreOffice it starts both work with this
  // folder.
  const testsupport::ScopedEnv tmpdir("TMPDIR", temporary);
  const ProgramName name;
  t.restart({QStringLiteral("MentavoTagger")});
  t.open(made);
  ASSERT_NE(t.window().presentation(), nullptr);
  EXPECT_EQ(t.text("lblPage"), "Page 1/2");
  auto* show = t.find<tagger::SlideShowView>("sld");
  auto* note = t.find<QLabel>("lblPictures");
  // Waits for the note as well as the picture: a failed conversion then ends the wait at once, and
  // its text is printed below, instead of using up the 180 seconds.
  ASSERT_TRUE(testsupport::spinUntil([&] { return show->showsPicture() || !note->text().isEmpty(); }, kOfficeTakes));
  EXPECT_TRUE(show->showsPicture()) << note->text().toStdString();
  EXPECT_TRUE(note->isHidden());
}

TEST(Office, ConverterThatFailsIsSaidOnceInTheWindow) {
  testsupport::TempFolder programs;
  programs.write("soffice", "#!/bin/sh\nexit 77\n");
  ::chmod(programs.file("soffice").c_str(), 0755);
  // The script's folder comes first in PATH, so it is found before an installed soffice.
  const testsupport::ScopedEnv path("PATH", programs.path() + ":" + std::getenv("PATH"));
  taggertest::TaggerWindow t({}, true);
  t.window().show();
  t.open(t.presentation());
  DialogScript none;
  auto* note = t.find<QLabel>("lblPictures");
  ASSERT_TRUE(testsupport::spinUntil([&] { return note->isVisible(); }, 30s));
  EXPECT_EQ(note->text(), "No slide pictures: LibreOffice could not convert it (exit code 77). The slides show their texts.");
  // Going to another slide must neither clear the note nor bring up a box.
  t.click("btnPPTNext");
  // The condition never holds, so this only runs the event loop for 200 ms and gives a late box
  // time to appear.
  testsupport::spinUntil([] { return false; }, 200ms);
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(none.shown().isEmpty()) << "no box besides: " << none.shown().join("; ").toStdString();
  EXPECT_EQ(t.text("lblPage"), "Page 2/3");
}

// The same failing script as above, here to take a picture of the window with its note;
// LibreOffice itself is not needed.
TEST(Office, FailedPicturesAsAUserSeesThem) {
  if (!testsupport::runsUnderXvfb()) return;
  testsupport::TempFolder programs;
  programs.write("soffice", "#!/bin/sh\nexit 77\n");
  ::chmod(programs.file("soffice").c_str(), 0755);
  const testsupport::ScopedEnv path("PATH", programs.path() + ":" + std::getenv("PATH"));
  taggertest::TaggerWindow t({}, true);
  t.window().show();
  t.open(t.presentation());
  ASSERT_TRUE(testsupport::spinUntil([&] { return t.find("lblPictures")->isVisible(); }, 30s));
  EXPECT_EQ(testsupport::screenshotProblems(t.window(), QStringLiteral("tagger-no-pictures"),
                                            {QStringLiteral("pnlButton"), QStringLiteral("Panel1")})
                .join("\n")
                .toStdString(),
            "");
}

TEST(Office, QuitDuringAConversionLeavesNoConverterBehind) {
  SKIP_WITHOUT_OFFICE();
  testsupport::TempFolder temporary;
  // A folder of this test's own: its path in a command line tells the programs started here from
  // any other LibreOffice on the machine.
  const testsupport::ScopedEnv tmpdir("TMPDIR", temporary.path());
  auto t = std::make_unique<taggertest::TaggerWindow>(taggertest::FixtureOptions{}, true);
  t->open(t->presentation());
  // Looks for soffice.bin, the office process itself, since soffice alone may be just its starter.
  auto officeRuns = [&] {
    for (const std::string& p : programsNaming(temporary.path()))
      if (p.find("soffice.bin") != std::string::npos) return true;
    return false;
  };
  // Quitting earlier would prove nothing, as there would be no conversion to interrupt.
  ASSERT_TRUE(testsupport::spinUntil(officeRuns, 60s)) << "LibreOffice did not start";
  t->action("Exit1")->trigger();
  // Nothing runs the event loop between this and the checks, so the processes must have ended by
  // the time the window is destroyed.
  t.reset();
  EXPECT_THAT(programsNaming(temporary.path()), testing::IsEmpty());
  // LibreOffice's own temporary files, which a killed LibreOffice cannot
  // remove, are not the tagger's.
  EXPECT_THAT(QDir(QString::fromStdString(temporary.path())).entryList({QStringLiteral("mentavo-tagger-*")}, QDir::Dirs),
              testing::IsEmpty())
      << "the converter's folder stayed";
}

// A converter that ends but leaves a program of its own at work in the
// converter's folder: that program ends with the converter, before the folder
// goes.
TEST(Office, WhatAConverterLeftRunningEndsBeforeItsFolderGoes) {
  testsupport::TempFolder programs, temporary, folder;
  // The script looks through its arguments for --outdir, starts a background loop that rewrites
  // the file `late` there every 0.05 seconds, and exits with 77. A loop still at work could put
  // the file back while the folder is being removed.
  programs.write("soffice",
                 "#!/bin/sh\n"
                 "while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && out=$2; shift; done\n"
                 "(cd \"$out\" && while :; do : > late; sleep 0.05; done) &\n"
                 "exit 77\n");
  ::chmod(programs.file("soffice").c_str(), 0755);
  const testsupport::ScopedEnv path("PATH", programs.path() + ":" + std::getenv("PATH"));
  const testsupport::ScopedEnv tmpdir("TMPDIR", temporary.path());
  taggertest::writePresentation(folder.file("lesson.pptx"));
  auto office = std::make_unique<tagger::OfficeConverter>();
  // Set by the callback whatever the text, so has_value() says that the conversion ended, even if
  // the text were empty.
  std::optional<QString> error;
  office->convert(QString::fromStdString(folder.file("lesson.pptx")), QStringLiteral("pdf"),
                  [&](const QString&, const QString& e) { error = e; });
  ASSERT_TRUE(testsupport::spinUntil([&] { return error.has_value(); }, 30s));
  // The script itself has ended by now; only its background loop is left.
  EXPECT_EQ(*error, "LibreOffice could not convert it (exit code 77)");
  // The shell forks for each sleep, so one or two show its command line.
  ASSERT_THAT(programsNaming(temporary.path()), testing::Not(testing::IsEmpty())) << "the converter left nothing running";
  // Destroying the converter has to end that loop and then remove the folder; the checks follow at
  // once, with no further waiting.
  office.reset();
  EXPECT_THAT(programsNaming(temporary.path()), testing::IsEmpty());
  EXPECT_THAT(QDir(QString::fromStdString(temporary.path())).entryList({QStringLiteral("mentavo-tagger-*")}, QDir::Dirs),
              testing::IsEmpty())
      << "the converter's folder stayed";
}

TEST(Office, OldPptIsConvertedIntoANewPptxAndOpened) {
  SKIP_WITHOUT_OFFICE();
  taggertest::TaggerWindow t({}, true);
  // The old file is made from the fixture by LibreOffice, in a folder of its own, so that the
  // .pptx made from it cannot fall on the fixture.
  const std::string ppt = taggertest::convertedToPpt(t.presentation(), t.folder().path() + "/old");
  ASSERT_FALSE(ppt.empty()) << "LibreOffice made no .ppt of the fixture";

  DialogScript script;
  // The answers are given in the order of the dialogs: first the file dialog, then the question
  // whether to convert. They are set up before the menu action, which opens the first one.
  script.then(taggertest::chooseFile(QString::fromStdString(ppt))).then(taggertest::press("ConYes"));
  t.action("mnuopen")->trigger();
  ASSERT_TRUE(testsupport::spinUntil([&] { return t.window().presentation() != nullptr; }, kOfficeTakes))
      << script.shown().join("; ").toStdString();
  // Exactly the two scripted dialogs: no further box may report the success or a failure.
  ASSERT_EQ(script.shown().size(), 2);
  EXPECT_THAT(script.shown()[1].toStdString(), testing::StartsWith("Warning|lesson.ppt is a PowerPoint 97-2003"));
  // The new file lies beside the old one under the same base name, and it is the one the window
  // has open.
  const std::string converted = t.folder().path() + "/old/lesson.pptx";
  EXPECT_EQ(t.window().presentation()->FullName(), converted);
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(ppt))) << "the .ppt stays as it was";
  EXPECT_EQ(t.window().presentation()->Count(), 3);
  EXPECT_EQ(t.text("lblPage"), "Page 1/3");
  t.click("btnQInsert");
  t.click("btnQSave");
  // The file is read below, so the save has to be finished first.
  ASSERT_TRUE(t.waitForSave());
  // Opened afresh from the disk, which shows that the quiz went into the converted file and not
  // only into the window.
  EXPECT_EQ(tagger::readQuiz(tagger::PresentationFile::Open(converted)->Slides(1)), (tagger::Quiz{1, 1, 2}));
}

TEST(Office, TaggedSlideAsAUserSeesIt) {
  if (!tagger::OfficeConverter::available()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  if (!testsupport::runsUnderXvfb()) return;
  taggertest::TaggerWindow t({}, true);
  t.open(t.presentation());
  auto* show = t.find<tagger::SlideShowView>("sld");
  // The first slide's picture shows that the conversion is done before the test moves on to the
  // slide it wants.
  ASSERT_TRUE(testsupport::spinUntil([&] { return show->showsPicture(); }, kOfficeTakes));
  t.click("btnPPTNext");
  t.click("btnQInsert");
  // A new quiz starts with a total of 1, so two clicks up make the 3 expected below.
  t.find<tagger::UpDownButtons>("UpDownTotal")->upButton()->click();
  t.find<tagger::UpDownButtons>("UpDownTotal")->upButton()->click();
  t.click("btnQSave");
  // Read from the open presentation and not from the file, so there is no wait for the save here.
  ASSERT_EQ(tagger::readQuiz(t.window().presentation()->Slides(2)), (tagger::Quiz{3, 1, 2}));
  EXPECT_EQ(testsupport::screenshotProblems(t.window(), QStringLiteral("tagger-slide2"),
                                            {QStringLiteral("pnlButton"), QStringLiteral("Panel1")})
                .join("\n")
                .toStdString(),
            "");
}

TEST(Office, WithoutPicturesTheSlidesShowTheirTexts) {
  if (!testsupport::runsUnderXvfb()) return;
  // Made without the second argument, so slides are shown without pictures even where LibreOffice
  // is installed.
  taggertest::TaggerWindow t;
  t.open(t.presentation());
  // Going back from the first slide leads round to the last, slide 3.
  t.click("btnPPTPrev");  // the slide with the picture
  EXPECT_FALSE(t.find<tagger::SlideShowView>("sld")->showsPicture());
  EXPECT_EQ(testsupport::screenshotProblems(t.window(), QStringLiteral("tagger-slide3-texts"),
                                            {QStringLiteral("pnlButton"), QStringLiteral("Panel1")})
                .join("\n")
                .toStdString(),
            "");
}

}  // namespace
