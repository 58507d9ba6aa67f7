// The live log window (level filter, framed faults, emptied when full) and
// the about box (registry values, the link, its caption).
#include "support/agentfixture.h"
#include "support/tempregistry.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "agent/dialogs/koveinfo.h"
#include "agent/dialogs/kovelog.h"
#include "foundation/logger.h"
#include "foundation/texts.h"
#include "platform/process.h"

namespace {

using agenttest::AgentFixture;

// The agent is started once per test, and the window is driven by calling the logger's tick by
// hand, so no test has to wait for a timer.
class LogWindow : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    // The tick moves the start-up's entries into the window first and Clear then drops them. In
    // the other order they would turn up in the test's first reading.
    AM->_logger->ProcessLog();
    KOVELOG->Clear();
  }
  // What the window shows after the logger's next tick.
  QStringList Shown() {
    AM->_logger->ProcessLog();
    // Blank lines are skipped, so an emptied box gives an empty list and unframed entries count
    // one each. A test that cares about blank lines must split the text itself.
    return KOVELOG->LOGBOX->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  }
  AgentFixture agent;
};

TEST_F(LogWindow, TheHeaderLinesUpWithTheColumnsInAFixedPitchFont) {
  EXPECT_EQ(KOVELOG->LogTitle->toPlainText(), QStringLiteral("Time           Ctx    Lvl      Message"));
  // QFontInfo tells which font is really drawn, while the widget's font only tells which one was
  // asked for. A missing font replaced by a proportional one would fail here.
  EXPECT_TRUE(QFontInfo(KOVELOG->LOGBOX->font()).fixedPitch());
  EXPECT_EQ(KOVELOG->windowTitle(), QStringLiteral("quorvaneHovrel - ") + MSG_LKoveMsgStr(8, 0));
}

// An entry is shown when its level is at least the display level: entry 1 is hidden at display 2,
// shown at 1 and at 0, and entry 4 is hidden at 5.
TEST_F(LogWindow, AnEntryShowsOnlyFromTheDisplayLevelOn) {
  struct Case {
    int displayLevel;
    int entryLevel;
    bool shown;
  };
  for (const Case& c : {Case{2, 1, false}, Case{1, 1, true}, Case{0, 1, true}, Case{2, 2, true}, Case{5, 4, false}}) {
    SCOPED_TRACE(testing::Message() << "display " << c.displayLevel << ", entry " << c.entryLevel);
    // Every case logs the same text, so a line left from the case before would make a hidden entry
    // look shown.
    KOVELOG->Clear();
    AM->_logger->SetLevel(c.displayLevel);
    AM->LogMsg("probe entry", c.entryLevel);
    const QStringList shown = Shown();
    EXPECT_EQ(!shown.filter(QStringLiteral("probe entry")).isEmpty(), c.shown);
  }
}

TEST_F(LogWindow, AViolationIsFramedBetweenRowsOfE) {
  AM->_logger->SetLevel(0);
  // With a line already in the box, the blank lines that open the frame are not mixed up with the
  // start of an empty document.
  AM->LogMsg("an ordinary entry first", 2);
  AM->LogMsg("Access violation at address 0", 2);
  AM->_logger->ProcessLog();
  // Split without skipping blanks, unlike Shown(), because two blank lines on either side belong
  // to the frame.
  const QStringList lines = KOVELOG->LOGBOX->toPlainText().split(QLatin1Char('\n'));
  const QString row(73, QLatin1Char('E'));
  const auto at = std::find_if(lines.begin(), lines.end(),
                               [](const QString& l) { return l.contains(QStringLiteral("Access violation")); });
  ASSERT_NE(at, lines.end());
  const auto i = static_cast<int>(at - lines.begin());
  // The entry needs four lines before it and four after: two blank and two rows of E above, the
  // same mirrored below. These bounds come first because mid() would quietly return a shorter
  // list.
  ASSERT_GE(i, 4) << KOVELOG->LOGBOX->toPlainText().toStdString();
  ASSERT_LE(i + 4, lines.size() - 1);
  EXPECT_TRUE(at->startsWith(QStringLiteral("EE "))) << at->toStdString();
  EXPECT_EQ(lines.mid(i - 4, 4), (QStringList{{}, {}, row, row}));
  EXPECT_EQ(lines.mid(i + 1, 4), (QStringList{row, row, {}, {}}));
}

TEST_F(LogWindow, TheBoxIsEmptiedOnceItHoldsMoreThanTenThousandLines) {
  AM->_logger->SetLevel(0);
  // The box is filled directly to one line below the limit, so the next logged entry lands exactly
  // on it. That entry must still be shown; only the one after it goes over.
  for (int i = 0; i < TLogger3::kMaxWindowLines - 1; ++i) KOVELOG->AddLine("old line");
  AM->LogMsg("the ten thousandth", 2);
  EXPECT_EQ(Shown().size(), TLogger3::kMaxWindowLines);
  AM->LogMsg("one too many", 2);
  // The entry that goes over the limit is cleared along with the old lines, so it is not shown
  // either.
  EXPECT_TRUE(Shown().isEmpty());
  EXPECT_LE(KOVELOG->LineCount(), 1) << "an empty box holds its one empty line";
  AM->LogMsg("after the emptying", 2);
  EXPECT_EQ(Shown().filter(QStringLiteral("after the emptying")).size(), 1);
}

class AboutBox : public testing::Test {
 protected:
  // The registry text and the settings are put in place before the agent starts. The recording
  // runner then takes the opened links, so a click is noted in openedUrls and no browser starts.
  void Start(const std::string& registryText, int xjqLink, int language = 0) {
    registry.install(registryText);
    agent.WriteSettings([&](TIniMngKOVE& s) {
      s.xjq_link = xjqLink;
      s.language = language;
    });
    agent.Start();
    platform::setProcessRunner(&runner);
  }
  // The runner is a member of the fixture and is destroyed before the agent, so the platform must
  // let go of its pointer here, while both still exist.
  void TearDown() override { platform::setProcessRunner(nullptr); }
  QStringList Lines() const { return KOVEINFO->About_lab->text().split(QStringLiteral("\r\n")); }

  AgentFixture agent;
  testsupport::TempRegistry registry;
  platform::RecordingProcessRunner runner;
};

TEST_F(AboutBox, ShowsThePackageFromTheRegistryAndTheLinkOpensTheSite) {
  Start("[SOFTWARE\\Quorvane]\nPackVer=7.1.4\nKind=Enterprise\n", 1);
  const QStringList lines = Lines();
  EXPECT_TRUE(lines.contains(MSG_LKoveMsgStr(90, 0) + QStringLiteral("7.1.4")));
  EXPECT_TRUE(lines.contains(MSG_LKoveMsgStr(89, 0) + QStringLiteral("20130527")));
  EXPECT_TRUE(lines.contains(MSG_LKoveMsgStr(231, 0) + QStringLiteral("Enterprise")));
  // Only the label is looked for, as a part of a line, since the version changes with the build;
  // the checks above compare whole lines.
  EXPECT_FALSE(lines.filter(MSG_LKoveMsgStr(87, 0)).isEmpty()) << "the build's version";
  KOVEINFO->show();
  ASSERT_TRUE(KOVEINFO->XjqLink->isVisible());
  QTest::mouseClick(KOVEINFO->XjqLink, Qt::LeftButton);
  ASSERT_EQ(runner.openedUrls.size(), 1u);
  EXPECT_EQ(runner.openedUrls.front().toString(), QString::fromLatin1(TKOVEINFO::kMakerSite));
}

TEST_F(AboutBox, WithoutTheKeyTheValuesReadDashAndWithoutTheSettingNoLink) {
  // PackVer is present but under another key, so a lookup that ignored the key would show 9 where
  // the dash is expected.
  Start("[SOFTWARE\\Other]\nPackVer=9\n", 0);
  const QStringList lines = Lines();
  EXPECT_TRUE(lines.contains(MSG_LKoveMsgStr(90, 0) + QStringLiteral("-")));
  EXPECT_TRUE(lines.contains(MSG_LKoveMsgStr(231, 0) + QStringLiteral("-")));
  // A child of a hidden window is never visible in Qt, so without show() the next check would pass
  // whatever the setting.
  KOVEINFO->show();
  EXPECT_FALSE(KOVEINFO->XjqLink->isVisible());
}

TEST_F(AboutBox, AMissingValueReadsDashAndTheCaptionIsInTheUsersLanguage) {
  // The key exists and only Kind is missing, so the dash is decided value by value. The last
  // argument picks language 1, and the label and caption are compared with that column's texts.
  Start("[SOFTWARE\\Quorvane]\nPackVer=7.1.4\n", 1, 1);
  EXPECT_TRUE(Lines().contains(MSG_LKoveMsgStr(231, 1) + QStringLiteral("-")));
  EXPECT_EQ(KOVEINFO->windowTitle(), QStringLiteral("quorvaneHovrel - ") + MSG_LKoveMsgStr(145, 1));
}

}  // namespace
