/*
 * Takes pictures of the main window, the hub and the message boxes in several languages and
 * expects no problem to be reported for them. Each test first asks whether it runs under Xvfb and
 * returns at once if not. A picture's name carries the language number or the state shown, so the
 * pictures of one run stay apart.
 */
#include "configurator/configtexts.h"
#include "configurator/hub.h"
#include "configurator/mainwindow.h"
#include "configurator/messageboxes.h"
#include "support/boxwatcher.h"
#include "support/installation.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using testsupport::screenshotProblems;

// No problems give an empty text, so one comparison with "" is enough, and a failure prints every
// problem on its own line.
std::string joined(const QStringList& problems) { return problems.join('\n').toStdString(); }

// The configurator as it starts in one language.
class Started {
 public:
  // The language key is written before the window is made, so the window starts in that language.
  explicit Started(int language) {
    install.installTemplates();
    install.setKey("LANGUAGE", "INDEX", std::to_string(language));
    window = std::make_unique<TClient_Configuator>(install.programFolder());
  }
  // Declared before the window and so destroyed after it, which keeps the folders in place while
  // the window lives.
  testsupport::ConfiguratorInstallation install;
  std::unique_ptr<TClient_Configuator> window;
};

TEST(Screenshots, MainWindowInEveryLanguage) {
  if (!testsupport::runsUnderXvfb()) return;
  for (int language = 0; language < 4; ++language) {
    Started started(language);
    EXPECT_EQ(joined(screenshotProblems(*started.window, QStringLiteral("main-%1").arg(language), {"Image5"})), "")
        << "language " << language;
    started.window->hide();
  }
}

TEST(Screenshots, MainWindowLocked) {
  if (!testsupport::runsUnderXvfb()) return;
  Started started(0);
  started.install.setRegistry("[SOFTWARE\\Quorvane\\client]\nGuiBP=1\n");
  // Started made its own window before the registry text was set, so a second one is made on the
  // same folder to start with that setting.
  TClient_Configuator locked(started.install.programFolder());
  // Shows that the lock took effect, so the picture is not one of the ordinary window.
  EXPECT_FALSE(locked.findChild<QPushButton*>(QStringLiteral("advsetup_btn"))->isEnabled());
  EXPECT_EQ(joined(screenshotProblems(locked, QStringLiteral("main-locked"), {"Image5"})), "");
}

TEST(Screenshots, HubInEveryLanguage) {
  if (!testsupport::runsUnderXvfb()) return;
  for (int language = 0; language < 4; ++language) {
    Started started(language);
    Tadvsetup hub(*started.window);
    EXPECT_EQ(joined(screenshotProblems(hub, QStringLiteral("hub-%1").arg(language), {"Image1"})), "")
        << "language " << language;
  }
}

TEST(Screenshots, MessageBoxes) {
  if (!testsupport::runsUnderXvfb()) return;
  Started started(3);
  const int french = started.window->FLanguage;
  {
    TMSGBOX box(started.window.get(), 3, ConfigText(254, french) + ' ' + ConfigText(7, french), 2,
                ConfigText(0, french));
    // The box is built directly and not through the main window's call, so its language is set by
    // hand before the picture.
    box.FLanguage = french;
    EXPECT_EQ(joined(screenshotProblems(box, QStringLiteral("box-question"), {"Image1"})), "");
  }
  {
    // Six lines in the message make the box with the tallest text here.
    TMSGBOX box(started.window.get(), 2,
                QStringLiteral("Packet version: 5.2.1\nInternal version: 20120914\nPacket type: Full\n"
                               "quorvane\u2122 Version:1.0.0.0\nDate: 17/12/2013\nDLL proxy version: 1.0"),
                1, ConfigText(0, french));
    box.FLanguage = french;
    EXPECT_EQ(joined(screenshotProblems(box, QStringLiteral("box-version"), {"Image1"})), "");
  }
  {
    // Here the details have the six lines, while the message stays short.
    TMSGBOX_ box(started.window.get(), 1, ConfigText(299, french) + ConfigText(252, french), 1,
                 QStringLiteral("ConfigZT.ini: cannot replace the file\nIs a directory\nthird line\nfourth line\n"
                                "fifth line\nsixth line"));
    box.FLanguage = french;
    EXPECT_EQ(joined(screenshotProblems(box, QStringLiteral("box-details"), {"Image1"})), "");
  }
}

// The audio window's box on a machine without a sound card, with its reason
// on the line below.
TEST(Screenshots, NoSoundCardBox) {
  if (!testsupport::runsUnderXvfb()) return;
  // Made before the boxes, so it runs until the last of them is gone.
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  for (const int language : {0, 3}) {
    Started started(language);
    TMSGBOX box(started.window.get(), 1, ConfigText(327, language).trimmed() + '\n' + ConfigText(328, language), 1,
                ConfigText(0, language));
    box.FLanguage = language;
    EXPECT_EQ(joined(screenshotProblems(box, QStringLiteral("box-no-sound-card-%1").arg(language), {"Image1"})), "");
  }
}

}  // namespace
