/*
 * Starts the agent on a whole, a damaged or a rewritten skin and checks what was loaded and which
 * errors were logged. Tests that change skin files work on the copy made by CopySkin and do so
 * before Start, which loads the pictures and grid layouts. The common rule is that a failed step
 * logs its own error once and leaves the later steps to run. The remaining tests cover the web
 * button's hint and picture, the transparent key colour and the wrap of the status arrows.
 */
#include "support/agentfixture.h"
#include "support/shownhint.h"

#include <QFile>
#include <QImage>
#include <QTableWidget>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/imagelist.h"
#include "foundation/rgnbutton.h"
#include "platform/profile.h"

namespace {

using agenttest::AgentFixture;

// Searching backwards from position 0 can match only at the start of the line, so a line that
// merely quotes the text further on is not counted. Each match adds 1.
int CountInitImgErrors(const AgentFixture& agent) {
  int n = 0;
  for (const auto& line : agent.Logged()) n += line.text.rfind("ERROR in TAgentKove.InitImg()", 0) == 0;
  return n;
}

TEST(AgentSkin, TheProjectsSkinLoadsWhole) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  // The absence of errors is not enough by itself; the counts and pictures below show that the
  // lists were really filled.
  EXPECT_EQ(CountInitImgErrors(agent), 0);
  EXPECT_EQ(AM->TreeImgL.Count(), 8);
  EXPECT_EQ(AM->OBImagelist.Count(), 5);
  EXPECT_EQ(AM->MainPagerImgL.Count(), 4);
  EXPECT_FALSE(AM->LostCallJoinImg.isNull());
  EXPECT_FALSE(AM->KOVE_CALL->GetPicture(foundation::TEzRgnBtn::PicUp).isNull());
  EXPECT_FALSE(AM->KOVE_WEB->GetPicture(foundation::TEzRgnBtn::PicUp).isNull());
  // The lost-call layout gives the grid its three columns.
  EXPECT_EQ(AM->grid_lostcall->columnCount(), 3);
}

struct MissingCase {
  const char* name;
  // Relative to the folder CopySkin returns, and appended to it directly.
  const char* file;
  const char* message;
  bool backgroundLoaded;
  bool tabsLoaded;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class AgentSkinMissing : public testing::TestWithParam<MissingCase> {};

// One file is removed, and the test expects one error for it and none from the other steps.
// Without "tabup" the background still loads and the tab list lacks its four pictures; without
// "bgimage" it is the other way round.
TEST_P(AgentSkinMissing, AFailedStepLeavesOnlyItsOwnPicturesOut) {
  const MissingCase& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings();
  // Asserted because a path that matches no file would leave the skin whole, and the later checks
  // would then fail for a misleading reason.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(agent.CopySkin() + c.file)));
  agent.Start();
  EXPECT_EQ(agent.CountLogged(c.message), 1);
  EXPECT_EQ(CountInitImgErrors(agent), 1);
  EXPECT_EQ(!AM->bgimage.isNull(), c.backgroundLoaded);
  EXPECT_EQ(AM->MainPagerImgL.Count() == 4, c.tabsLoaded);
  // Later steps load all the same.
  EXPECT_FALSE(AM->LostCallEndImg.isNull());
  EXPECT_EQ(AM->TreeImgL.Count(), 8);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AgentSkinMissing,
    testing::Values(MissingCase{"tabup", "Resource/TabImage/tabup.bmp",
                                "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Tab", true, false},
                    MissingCase{"bgimage", "Resource/BackGroundImage/bgimage.bmp",
                                "ERROR in TAgentKove.InitImg(): TbitMap.LoadFromFile(): Background", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct LayoutCase {
  const char* name;
  std::optional<std::string> text;  // none: the file is missing
  bool loads;
  const char* firstCell = nullptr;  // the text of row 0, column 0, when the layout gives one
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class AgentGridLayout : public testing::TestWithParam<LayoutCase> {};

// A layout that cannot be used must be reported with its path and leave the grid with its two
// built-in columns. A usable one is recognised by the width it sets.
TEST_P(AgentGridLayout, AMissingOrCorruptLayoutKeepsTheBuiltInOne) {
  const LayoutCase& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings();
  const std::string path = agent.CopySkin() + "Resource/SessionText/session.txt";
  // The result is ignored: a case with text writes the file anew, and the "missing" case simply
  // leaves it away. An empty text is a different case, a file of no bytes.
  QFile::remove(QString::fromStdString(path));
  if (c.text) {
    QFile file(QString::fromStdString(path));
    // Opened without text mode, so the line ends reach the file exactly as the table spells them.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.text->data(), static_cast<qint64>(c.text->size()));
  }
  agent.Start();
  const std::string error = "ERROR in TAgentKove.FormCreate(): grid_sessions.LoadFromFile(): "
                            "File contains no data or corrupt file " + path;
  EXPECT_EQ(agent.CountLogged(error), c.loads ? 0 : 1);
  EXPECT_EQ(AM->grid_sessions->columnCount(), 2);
  // The column count is 2 with or without the file, so only the width can tell them apart: the
  // line "cw1,210" sets column 1 to 210.
  if (c.loads) EXPECT_EQ(AM->grid_sessions->columnWidth(1), 210);
  if (c.firstCell) {
    // A grid cell without an item gives null, so this has to stop the test before the text is
    // read.
    ASSERT_NE(AM->grid_sessions->item(0, 0), nullptr);
    EXPECT_EQ(AM->grid_sessions->item(0, 0)->text(), QString::fromLatin1(c.firstCell));
  }
}

// The first line gives the columns and then the rows: "2,1" makes two columns and one row. A file
// without that line is refused, and so are counts far beyond any real grid, 2000000000 rows or
// 100000 columns.
INSTANTIATE_TEST_SUITE_P(
    Files, AgentGridLayout,
    testing::Values(LayoutCase{"valid", "2,1\r\ncw0,70\r\ncw1,210\r\n", true}, LayoutCase{"missing", std::nullopt, false},
                    LayoutCase{"empty", "", false}, LayoutCase{"noCounts", "cw0,70\r\n", false},
                    LayoutCase{"hugeCounts", "2,2000000000\r\n", false},
                    LayoutCase{"manyColumns", "100000,1\r\n", false},
                    // Lines end in "\r\n" or "\n"; a lone "\r" is text.
                    LayoutCase{"cellCrLf", "2,1\r\ncw0,70\r\ncw1,210\r\n0,0,Name\r\n", true, "Name"},
                    LayoutCase{"cellLf", "2,1\ncw0,70\ncw1,210\n0,0,Name", true, "Name"},
                    LayoutCase{"cellCr", "2,1\ncw0,70\ncw1,210\n0,0,Na\rme\n", true, "Na\rme"}),
    [](const auto& info) { return std::string(info.param.name); });

struct HintCase {
  const char* name;
  int useMail;
  int useLink;
  const char* hint;
  const char* picture;  // the up picture's file
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class AgentWebButton : public testing::TestWithParam<HintCase> {};

// The settings decide between three looks of one button. The address passed in appears in the hint
// only when use_link is on.
TEST_P(AgentWebButton, MailOrWebLinkByTheSettings) {
  const HintCase& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings([&](TIniMngKOVE& s) { s.use_link = c.useLink; });
  // The store's Save leaves use_mail to the options dialog.
  platform::Profile(agent.settingsPath()).writeInteger("weblink", "use_mail", c.useMail);
  agent.Start();
  AM->InitMailWebHint("https://example.test/schedule");
  EXPECT_EQ(agenttest::ShownHint(AM->KOVE_WEB->toolTip()).toStdString(), c.hint);
  // The expected picture goes through the same key colour step as the button's own, and the two
  // are compared as images, that is by their pixels.
  QPixmap expected;
  ASSERT_TRUE(expected.load(QString::fromStdString(AM->resourcepath + "ContactsImage/" + c.picture)));
  EXPECT_EQ(AM->KOVE_WEB->GetPicture(foundation::TEzRgnBtn::PicUp).toImage(),
            withTransparentKey(expected, Qt::magenta).toImage());
}

// The link wins when both settings are on; mail counts only with use_link at 0. With neither, the
// button keeps the web picture and a general hint.
INSTANTIATE_TEST_SUITE_P(
    Settings, AgentWebButton,
    testing::Values(HintCase{"linkWins", 1, 1, "Go to site: https://example.test/schedule", "weblinkenabled.bmp"},
                    HintCase{"neither", 0, 0, "Schedule conferences", "weblinkenabled.bmp"},
                    HintCase{"mail", 1, 0, "Send an e-mail", "mailenabled.bmp"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SkinPictures, OnlyAPictureWithTheKeyColourGetsATransparentCopy) {
  QImage white(3, 2, QImage::Format_RGB32);
  white.fill(Qt::white);
  const QPixmap plain = QPixmap::fromImage(white);
  // Nothing to make transparent: the decoded picture itself, no copy.
  EXPECT_EQ(withTransparentKey(plain, Qt::magenta).cacheKey(), plain.cacheKey());

  // A bitmap file decodes to true colour or to a colour table.
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_Indexed8}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    QImage spotted = white;
    // Set while the image is still in true colour, because a pixel of an indexed image cannot be
    // given a colour directly; the conversion comes after it.
    spotted.setPixelColor(1, 0, Qt::magenta);
    spotted = spotted.convertToFormat(format);
    const QImage keyed = withTransparentKey(QPixmap::fromImage(spotted), Qt::magenta).toImage();
    // Only the magenta pixel may become transparent. Its neighbour and the opposite corner of the
    // 3 by 2 picture must stay opaque white.
    EXPECT_EQ(qAlpha(keyed.pixel(1, 0)), 0);
    EXPECT_EQ(keyed.pixel(0, 0), qRgba(255, 255, 255, 255));
    EXPECT_EQ(keyed.pixel(2, 1), qRgba(255, 255, 255, 255));
  }
}

TEST(AgentStatusArrows, WrapAroundTheFilterNames) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  // Eight entries make 7 the last index: one step up from 0 has to land on 7, and one step down
  // from there on 0 again.
  AM->StatusToShow = QStringList(8, QStringLiteral("filter"));
  AM->_StatusContactCnt = 0;
  AM->uabtn->click();
  EXPECT_EQ(AM->_StatusContactCnt, 7);
  AM->dabtn->click();
  EXPECT_EQ(AM->_StatusContactCnt, 0);
}

}  // namespace
