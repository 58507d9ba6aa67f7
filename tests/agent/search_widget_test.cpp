// The search page against the in-process conference server: the typing pause
// on a clock the test moves, Enter, the result grid and adding a person found.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QAction>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/contacthandler.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/invsend.h"
#include "agent/waitanimation.h"
#include "foundation/datetime.h"
#include "foundation/richediturl.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "agent/forms.h"
#include "support/contacttreepage.h"
#include "support/screenshot.h"
#include "support/windowmanager.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using serverlink::TMessageKOVE_SAVE_PREF_REQ;
using serverlink::TMessageKOVE_SEARCH_REQ;
using testsupport::RunUntil;

constexpr double kMsPerDay = 86400000.0;
constexpr int kNever = 24 * 3600 * 1000;

// The search page of alice's agent, on a clock that moves only when told and
// with the typing-pause timer ticking only when the test calls its handler.
class SearchPage {
 public:
  explicit SearchPage(conference::ServerOptions options = {},
                      std::vector<conference::UserRecord> users = agenttest::ContactTreeUsers(),
                      const std::function<void(TIniMngKOVE&)>& settings = {})
      : agent_(std::move(options), std::move(users)) {
    setNowSource([this] { return now_; });
    agent_.WriteSettings(settings);
    agent_.Start();
    EXPECT_TRUE(agent_.SignIn("alice"));
    formInterval_ = am().SearchTmr->interval();
    am().SearchTmr->setInterval(kNever);
    auto* pager = am().findChild<QTabWidget*>("MainPager");
    pager->setCurrentWidget(am().SearchPager);
    box()->setFocus();
  }
  ~SearchPage() { setNowSource({}); }

  TAM& am() { return agent_.am(); }
  int formInterval() const { return formInterval_; }
  AgentFixture& agent() { return agent_; }
  QLineEdit* box() { return am().findChild<QLineEdit*>("NameSearch"); }
  QTableWidget* results() { return am().findChild<QTableWidget*>("grid_search_new"); }

  // Moves the clock on and lets the typing-pause timer tick once, when it runs.
  void Tick(int ms) {
    now_ += ms / kMsPerDay;
    if (am().SearchTmr->isActive()) am().SearchTmrTimer();
  }
  void Type(const QString& text) { QTest::keyClicks(box(), text); }

  // The searches the server receives within `wait`, by the name asked for.
  std::vector<std::string> Searches(std::chrono::milliseconds wait = 1500ms) {
    std::vector<std::string> names;
    while (auto request = agent_.server()->WaitFor<TMessageKOVE_SEARCH_REQ>("alice", names.empty() ? wait : 700ms))
      names.push_back(request->Name());
    return names;
  }

  // The result rows as "name|id|relation".
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    QTableWidget* grid = results();
    for (int r = 0; r < grid->rowCount(); ++r) {
      std::string row;
      for (int c = 0; c < 3; ++c)
        row += (c ? "|" : "") + (grid->item(r, c) ? platform::toCodePage(grid->item(r, c)->text()) : std::string());
      rows.push_back(row);
    }
    return rows;
  }
  int RowOf(const std::string& name) {
    for (int r = 0; r < results()->rowCount(); ++r)
      if (platform::toCodePage(results()->item(r, 0)->text()) == name) return r;
    return -1;
  }
  void ClickAdd(int row) {
    QTableWidget* grid = results();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 2)).center());
  }
  TWaitAnimation* animation() { return qobject_cast<TWaitAnimation*>(am().findChild<QWidget*>("JvGIFAnimator1")); }
  QMenu* menu() { return am().findChild<QMenu*>("SearchSelMenu"); }
  // The right button over a result, as the user presses it; true once the menu is up.
  bool OpenMenuOver(QTableWidget* grid, int row) {
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &press);
    return RunUntil([&] { return menu() && menu()->isVisible(); });
  }
  // Searches by Enter and waits for the reply's rows.
  void Find(const QString& text) {
    box()->clear();
    Type(text);
    QTest::keyClick(box(), Qt::Key_Return);
    ASSERT_TRUE(RunUntil([&] { return results()->isVisibleTo(&am()) && results()->rowCount() > 0; }));
  }

 private:
  TDateTime now_ = 46000.5;
  AgentFixture agent_;
  int formInterval_ = 0;
};

TEST(Search, OneRequestGoesOutOnceTheTypingPausesForMoreThan700Ms) {
  SearchPage page;
  // Ticking every 200 ms, the timer sends between 700 and 900 ms after the last key.
  EXPECT_EQ(page.formInterval(), 200);
  page.Type("B");
  page.Tick(500);
  page.Type("o");  // the pause starts again
  page.Tick(500);
  page.Tick(200);  // 700 ms: still waiting
  EXPECT_TRUE(page.am().SearchTmr->isActive());
  EXPECT_NE(page.am().Search_lbl->text(), MSG_LKoveMsgStr(258, page.am().lang));
  page.Tick(1);
  EXPECT_FALSE(page.am().SearchTmr->isActive());
  // The half-second pause before sending is a timer: the window keeps running.
  EXPECT_TRUE(page.am().SearchSend->isActive());
  EXPECT_TRUE(page.am().SearchSend->isSingleShot());
  EXPECT_EQ(page.am().Search_lbl->text(), MSG_LKoveMsgStr(258, page.am().lang));
  EXPECT_TRUE(page.am().NoUserPnl->isVisibleTo(&page.am()));
  EXPECT_THAT(page.Searches(), testing::ElementsAre("Bo"));
  ASSERT_TRUE(RunUntil([&] { return page.results()->rowCount() > 0; }));
  EXPECT_THAT(page.Rows(), testing::ElementsAre("Bob Baker|2|" + platform::toCodePage(MSG_LKoveMsgStr(256, 0))));
}

TEST(Search, EnterSearchesTheTrimmedTextAndANewerSearchReplacesAWaitingOne) {
  SearchPage page;
  QTest::keyClick(page.box(), Qt::Key_Return);  // the placeholder is no name
  page.box()->clear();
  QTest::keyClick(page.box(), Qt::Key_Return);  // nor is an empty box
  EXPECT_THAT(page.Searches(700ms), testing::IsEmpty());

  page.Type("   ");
  QTest::keyClick(page.box(), Qt::Key_Return);
  EXPECT_THAT(page.Searches(), testing::ElementsAre(""));

  page.box()->clear();
  page.Type(" Carla ");
  QTest::keyClick(page.box(), Qt::Key_Return);
  page.box()->clear();
  page.Type("Dan");
  QTest::keyClick(page.box(), Qt::Key_Return);
  EXPECT_THAT(page.Searches(), testing::ElementsAre("Dan"));
  page.Tick(800);  // the pause after the last key sends no second search
  EXPECT_THAT(page.Searches(700ms), testing::IsEmpty());
}

TEST(Search, TypingIntoThePlaceholderKeepsOnlyTheKeyTyped) {
  SearchPage page;
  QLineEdit* box = page.box();
  EXPECT_EQ(box->text(), MSG_LKoveMsgStr(341, 0));
  EXPECT_TRUE(box->font().italic());
  box->end(false);
  page.Type("a");
  EXPECT_EQ(box->text().toStdString(), "a");
  EXPECT_EQ(box->cursorPosition(), 1);
  EXPECT_FALSE(box->font().italic());
  EXPECT_EQ(box->palette().color(QPalette::Text), QPalette().color(QPalette::Text));
  EXPECT_TRUE(page.am().SearchTmr->isActive());
}

// Whether the font, its fallbacks included, has a glyph for every letter of
// the text: a missing one shows as an empty box.
bool Draws(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  for (const char32_t c : text.toUcs4())
    if (!QChar::isSpace(c) && !metrics.inFontUcs4(c)) return false;
  return true;
}

// The grey hint is in italics only where an italic face has the language's
// letters; the Arabic one stays readable as the grey text, as the signed-out
// placeholder and after a change of language.
TEST(Search, TheHintReadsInArabicInEachOfItsForms) {
  const int arabic = language::Arabic;
  SearchPage page({}, agenttest::ContactTreeUsers(), [=](TIniMngKOVE& s) { s.language = arabic; });
  QLineEdit* box = page.box();
  const QString hint = MSG_LKoveMsgStr(341, arabic);
  ASSERT_EQ(box->text(), hint);
  EXPECT_TRUE(Draws(box->font(), hint));

  page.am().Action("SineOut_m")->trigger();
  ASSERT_TRUE(RunUntil([&] { return !page.am().FKOVE_STATE; }));
  ASSERT_TRUE(box->text().isEmpty());
  ASSERT_EQ(box->placeholderText(), hint);
  EXPECT_TRUE(Draws(box->font(), hint));

  page.am().UpdateGuiForSelectedLanguage(language::English);
  EXPECT_TRUE(box->font().italic()) << "English has an italic face";
  page.am().UpdateGuiForSelectedLanguage(arabic);
  EXPECT_EQ(box->placeholderText(), hint);
  EXPECT_TRUE(Draws(box->font(), hint));
}

TEST(Search, ResultsLeaveOutTheUserAndMarkHerContacts) {
  SearchPage page;
  ASSERT_NO_FATAL_FAILURE(page.Find(" "));
  const std::string contact = "|" + platform::toCodePage(MSG_LKoveMsgStr(256, 0));
  EXPECT_THAT(page.Rows(), testing::UnorderedElementsAre("Bob Baker|2" + contact, "Carla Adams|3" + contact,
                                                         "anna Zeta|4" + contact, "Dan Cole|5" + contact,
                                                         "Eve Moss|6" + contact, "Frank Hill|7|"));
}

TEST(Search, AClickOnTheAddCellAddsAStrangerAtOnce) {
  SearchPage page;
  ASSERT_NO_FATAL_FAILURE(page.Find(" "));
  // A row already a contact does nothing.
  page.ClickAdd(page.RowOf("Bob Baker"));
  EXPECT_FALSE(page.agent().server()->WaitFor<TMessageKOVE_SAVE_PREF_REQ>("alice", 500ms));
  ASSERT_NE(page.RowOf("Frank Hill"), -1);
  page.ClickAdd(page.RowOf("Frank Hill"));
  const auto added = page.agent().server()->WaitFor<TMessageKOVE_SAVE_PREF_REQ>("alice");
  ASSERT_TRUE(added);
  // The session asks for the whole new list: hers and him.
  EXPECT_EQ(added->User_list(), std::optional<StringList>(StringList{"2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(added->Contact_msg(), "");
  EXPECT_EQ(page.RowOf("Frank Hill"), -1);
  EXPECT_EQ(page.results()->rowCount(), 5);
  // The server's new list brings him into the main group.
  ASSERT_TRUE(RunUntil([&] {
    const TMyTreeNode* main = page.am()._ContactHnd->ExistGroup("(All contacts)");
    return main && main->childCount() == 6;
  }));
}

// A server that asks a person first reports the requests at the sign-in:
// the add cell then opens the request's composer, which sends the request
// with its message when confirmed; the person found shows as invited after.
TEST(Search, OnAServerThatAsksFirstTheAddCellComposesTheRequest) {
  conference::ServerOptions options;
  options.contactRequests = true;
  SearchPage page(options);
  ASSERT_NO_FATAL_FAILURE(page.Find(" "));
  const int row = page.RowOf("Frank Hill");
  ASSERT_NE(row, -1);
  QTableWidget* grid = page.results();
  page.am().grid_search_newMouseMove(grid->visualRect(grid->model()->index(row, 2)).center());
  EXPECT_EQ(grid->toolTip().toStdString(), MSG_KoveButtHintStr(31, 0).toStdString());

  const auto composes = [&] {
    page.ClickAdd(row);
    ASSERT_TRUE(InvConta->isVisible());
    EXPECT_EQ(InvConta->NameC->text(), QStringLiteral("Frank Hill"));
    EXPECT_EQ(InvConta->DbIdInv->text(), QStringLiteral("7"));
    EXPECT_EQ(InvConta->InvRow, row);
    EXPECT_FALSE(page.agent().server()->WaitFor<TMessageKOVE_SAVE_PREF_REQ>("alice", 300ms));
  };
  ASSERT_NO_FATAL_FAILURE(composes());
  QTest::mouseClick(InvConta->AnnullaBtn, Qt::LeftButton);
  EXPECT_FALSE(page.agent().server()->WaitFor<TMessageKOVE_SAVE_PREF_REQ>("alice", 300ms));
  EXPECT_EQ(page.RowOf("Frank Hill"), row) << "cancelled: the row stays";

  ASSERT_NO_FATAL_FAILURE(composes());
  const std::string message = InvConta->Message();
  EXPECT_THAT(message, testing::StartsWith("Hello Frank Hill,\r\n"));
  QTest::mouseClick(InvConta->InviteBtn, Qt::LeftButton);
  const auto asked = page.agent().server()->WaitFor<TMessageKOVE_SAVE_PREF_REQ>("alice");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->Contact_msg(), message);
  EXPECT_EQ(page.RowOf("Frank Hill"), -1);
  ASSERT_TRUE(RunUntil([] { return InvSend && InvSend->IsPresent(7); }, 30s));
  EXPECT_TRUE(page.am().ISend->text().endsWith(QStringLiteral("(1)"))) << page.am().ISend->text().toStdString();

  // A search again marks him; his add cell asks nothing more.
  ASSERT_NO_FATAL_FAILURE(page.Find(" "));
  const int again = page.RowOf("Frank Hill");
  ASSERT_NE(again, -1);
  EXPECT_EQ(page.Rows()[static_cast<std::size_t>(again)],
            "Frank Hill|7|" + platform::toCodePage(MSG_LKoveMsgStr(372, 0)));
  page.ClickAdd(again);
  EXPECT_FALSE(InvConta->isVisible());
  EXPECT_FALSE(page.agent().server()->WaitFor<TMessageKOVE_SAVE_PREF_REQ>("alice", 500ms));
}

// alice and 80 people named Zed, none of them her contacts.
std::vector<conference::UserRecord> EightyZeds() {
  std::vector<conference::UserRecord> users = {testsupport::User(1, "alice")};
  for (int i = 0; i < 80; ++i) {
    auto user = testsupport::User(100 + i, "zed" + std::to_string(i));
    user.name = "Zed";
    user.surname = "Number " + std::to_string(i);
    users.push_back(user);
  }
  return users;
}

struct LimitCase {
  const char* version;
  bool noted;
};

class SearchLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(SearchLimit, ACutReplyIsNotedUntilThePageIsLeft) {
  conference::ServerOptions options;
  options.version = GetParam().version;
  SearchPage page(options, EightyZeds(), [](TIniMngKOVE& s) {
    s.use_search_limit = 1;
    s.search_limit = 25;
  });
  ASSERT_NO_FATAL_FAILURE(page.Find("Zed"));
  EXPECT_EQ(page.results()->rowCount(), 25);
  const std::string note = GetParam().noted ? "The search shows the first 25 contacts" : "";
  EXPECT_EQ(page.am().WarnMsg->text().toStdString(), note);
  page.am().findChild<QTabWidget*>("MainPager")->setCurrentIndex(0);
  EXPECT_EQ(page.am().WarnMsg->text().toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, SearchLimit,
                         testing::Values(LimitCase{"20110615", true}, LimitCase{"20130930", true},
                                         LimitCase{"20110601", false}),
                         [](const testing::TestParamInfo<LimitCase>& info) {
                           return std::string("v") + info.param.version;
                         });

TEST(Search, AWaitingSearchAnimatesAndStopsWithTheReply) {
  SearchPage page;
  TWaitAnimation* wait = page.animation();
  ASSERT_NE(wait, nullptr) << "the waiting animation is a spinner";
  EXPECT_FALSE(wait->IsRunning());
  page.Type("Bob");
  QTest::keyClick(page.box(), Qt::Key_Return);
  EXPECT_TRUE(wait->isVisibleTo(&page.am()));
  EXPECT_TRUE(wait->IsRunning());
  ASSERT_TRUE(RunUntil([&] { return page.results()->isVisibleTo(&page.am()) && page.results()->rowCount() > 0; }));
  EXPECT_FALSE(wait->IsRunning());

  page.box()->clear();
  page.Type("nobody-of-that-name");
  QTest::keyClick(page.box(), Qt::Key_Return);
  EXPECT_TRUE(wait->IsRunning());
  ASSERT_TRUE(RunUntil([&] { return page.am().Search_lbl->text() == MSG_LKoveMsgStr(241, 0); }));
  EXPECT_FALSE(wait->IsRunning());
  EXPECT_FALSE(wait->isVisibleTo(&page.am()));
}

// The options save a new language while a search waits: the page reads "No
// users found" in it, and the spinner neither shows nor keeps turning.
TEST(Search, ALanguageSwitchStopsTheWaitingSpinner) {
  SearchPage page;
  TWaitAnimation* wait = page.animation();
  ASSERT_NE(wait, nullptr);
  page.Type("Bob");
  QTest::keyClick(page.box(), Qt::Key_Return);
  ASSERT_TRUE(wait->IsRunning());
  page.am().UpdateGuiForSelectedLanguage(language::Spanish);
  EXPECT_EQ(page.am().Search_lbl->text(), MSG_LKoveMsgStr(241, language::Spanish));
  EXPECT_FALSE(wait->isVisibleTo(&page.am()));
  EXPECT_FALSE(wait->IsRunning());
  // The reply still fills the page.
  EXPECT_TRUE(RunUntil([&] { return page.results()->isVisibleTo(&page.am()) && page.results()->rowCount() > 0; }));
}

TEST(Search, ClearSearchFromEitherGridsMenuEmptiesThePage) {
  SearchPage page;
  for (const char* gridName : {"grid_search_new", "grid_search_old"}) {
    SCOPED_TRACE(gridName);
    ASSERT_NO_FATAL_FAILURE(page.Find("Bob"));
    auto* grid = page.am().findChild<QTableWidget*>(gridName);
    ASSERT_GT(grid->rowCount(), 0);
    ASSERT_TRUE(page.OpenMenuOver(grid, 0));
    QAction* clear = page.am().Action("ClearSearchBtn");
    ASSERT_TRUE(page.menu()->actions().contains(clear));
    EXPECT_TRUE(clear->isEnabled());
    page.menu()->setActiveAction(clear);
    QTest::keyClick(page.menu(), Qt::Key_Return);
    ASSERT_TRUE(RunUntil([&] { return page.results()->rowCount() == 0; }));
    EXPECT_EQ(page.box()->text(), MSG_LKoveMsgStr(341, 0));
    EXPECT_TRUE(page.box()->font().italic());
    EXPECT_EQ(page.am().focusWidget(), page.box());
    EXPECT_FALSE(page.results()->isVisibleTo(&page.am()));
    EXPECT_FALSE(clear->isEnabled());
  }
}

// The page as the user sees it: the grey placeholder, the wait, and the menu
// over the results.
TEST(SearchScreenshots, PlaceholderWaitAndMenu) {
  if (!testsupport::runsUnderXvfb()) return;
  SearchPage page;
  TAM& am = page.am();
  am.resize(am.width(), std::max(am.height(), 560));
  // Showing the window brings the contacts page up: the user then opens the search page.
  am.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&am));
  am.MainPager->setCurrentWidget(am.SearchPager);
  EXPECT_EQ(testsupport::screenshotProblems(am, QStringLiteral("search-placeholder")).join("\n").toStdString(), "");

  page.Type("Bob");
  QTest::keyClick(page.box(), Qt::Key_Return);
  am.SearchSend->stop();  // held at the wait for the picture
  ASSERT_TRUE(page.animation()->IsRunning());
  EXPECT_EQ(testsupport::screenshotProblems(am, QStringLiteral("search-waiting")).join("\n").toStdString(), "");

  ASSERT_NO_FATAL_FAILURE(page.Find("Bob"));
  ASSERT_TRUE(page.OpenMenuOver(page.results(), 0));
  EXPECT_EQ(testsupport::screenshotProblems(*page.menu(), QStringLiteral("search-menu")).join("\n").toStdString(), "");
  // The menu over the page, as the screen shows both.
  const QRect both = am.frameGeometry() | page.menu()->geometry();
  const QPixmap screen = am.screen()->grabWindow(0, both.x(), both.y(), both.width(), both.height());
  EXPECT_TRUE(screen.save(QDir(testsupport::screenshotFolder())
                              .filePath(QStringLiteral("search-menu-page-%1.png").arg(testsupport::screenshotDpi()))));
  page.menu()->hide();
}

// The grey hint in English and in Arabic, framed by a window manager.
class SearchHintScreenshots : public testing::TestWithParam<int> {};

TEST_P(SearchHintScreenshots, ReadsInItsLanguage) {
  if (!testsupport::runsUnderXvfb({96})) return;
  std::optional<testsupport::WindowManager> openbox;
  ASSERT_TRUE(openbox.emplace().runs()) << openbox->problem();
  const int column = GetParam();
  SearchPage page({}, agenttest::ContactTreeUsers(), [=](TIniMngKOVE& s) { s.language = column; });
  TAM& am = page.am();
  am.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&am));
  am.MainPager->setCurrentWidget(am.SearchPager);
  const QString name = column == language::Arabic ? QStringLiteral("search-hint-rtl") : QStringLiteral("search-hint");
  EXPECT_EQ(testsupport::screenshotProblems(am, name).join("\n").toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, SearchHintScreenshots, testing::Values(language::English, language::Arabic));

// A search belongs to the account that asked: switched away before the
// answer, the request still goes from that account and the answer is not
// listed under the one shown now.
TEST(SearchTwoAccounts, TheAnswerStaysWithTheAccountThatAsked) {
  AgentFixture agent;
  ASSERT_TRUE(agent.StartSignedInToBoth("alice", "bob"));
  TAM& am = agent.am();
  const int asking = am._CPortalSlave->CoreId();
  const std::string askingLogin = asking == 1 ? "alice" : "bob";
  const std::string otherLogin = asking == 1 ? "bob" : "alice";
  am.findChild<QTabWidget*>("MainPager")->setCurrentWidget(am.SearchPager);
  QLineEdit* box = am.findChild<QLineEdit*>("NameSearch");
  box->clear();
  QTest::keyClicks(box, QStringLiteral("carol"));
  QTest::keyClick(box, Qt::Key_Return);

  agent.ShowAccount(asking == 1 ? 2 : 1);
  ASSERT_NE(am._CPortalSlave->CoreId(), asking);
  const auto request = agent.server()->WaitFor<TMessageKOVE_SEARCH_REQ>(askingLogin);
  ASSERT_NE(request, nullptr) << "the request goes from the account that asked";
  EXPECT_EQ(request->Name(), "carol");
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_SEARCH_REQ>(otherLogin, 300ms));
  // A notice written after the answer on the same connection: once it is
  // shown, the answer has been handled.
  ASSERT_EQ(agent.server()->PushNotice(askingLogin, "after the answer"), 1);
  ASSERT_TRUE(RunUntil([] { return Chat_Kove->allmsg->toPlainText().contains("after the answer"); }));
  EXPECT_EQ(am.findChild<QTableWidget*>("grid_search_new")->rowCount(), 0);
  EXPECT_FALSE(am.QVContact->isVisible());
}

// Under a window manager, in English and Spanish: a language switch while a
// search waits, and a request asked from the results of a server that asks
// first, through its composer.
TEST(SearchScreenshots, ALanguageSwitchWhileWaitingAndARequestComposed) {
  if (!testsupport::runsUnderXvfb({96})) return;
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  for (const int language : {language::English, language::Spanish}) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    conference::ServerOptions options;
    options.contactRequests = true;
    SearchPage page(options);
    TAM& am = page.am();
    am.resize(am.width(), std::max(am.height(), 560));
    am.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&am));
    am.MainPager->setCurrentWidget(am.SearchPager);
    const auto shot = [&](QWidget& window, const char* name) {
      EXPECT_EQ(testsupport::screenshotProblems(window, QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(language))
                    .join("\n")
                    .toStdString(),
                "");
    };
    const int other = language == language::English ? language::Spanish : language::English;
    am.UpdateGuiForSelectedLanguage(other);
    page.Type("Bob");
    QTest::keyClick(page.box(), Qt::Key_Return);
    am.SearchSend->stop();  // held at the wait
    am.UpdateGuiForSelectedLanguage(language);
    InvConta->UpdateGuiForSelectedLanguage(language);
    ASSERT_FALSE(page.animation()->IsRunning());
    shot(am, "search-switched");

    ASSERT_NO_FATAL_FAILURE(page.Find(" "));
    const int row = page.RowOf("Frank Hill");
    ASSERT_NE(row, -1);
    page.ClickAdd(row);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(InvConta));
    shot(*InvConta, "search-composer");
    QTest::mouseClick(InvConta->InviteBtn, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([] { return InvSend && InvSend->IsPresent(7); }, 30s));
    shot(am, "search-requested");
    am.MainPager->setCurrentWidget(am.UserPager);
    shot(am, "search-requested-contacts");
  }
}

}  // namespace
