// Texts at the agent's edges, where they cross to the wire or the settings
// file: an account with letters above 127 shown, typed, saved and sent as the
// code page's bytes; a typed text the code page cannot carry refused at its
// box; names from other users shown as they stand in hints.
#include "support/agentfixture.h"
#include "support/callpeer.h"
#include "support/screenshot.h"
#include "support/shownhint.h"
#include "support/typing.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <fstream>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/chathistory.h"
#include "agent/contacthandler.h"
#include "agent/dialogs/authproxy.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/dialogs/koveclient.h"
#include "agent/dialogs/koveoption.h"
#include "agent/mytreenode.h"
#include "agent/statuspanel.h"
#include "foundation/messagebox.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "serverlink/messages/catalogue_contacts.h"
#include "serverlink/messages/catalogue_session.h"
#include "support/contacttreepage.h"
#include "support/sessionowner.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using agenttest::ShownHint;
using serverlink::TMessageKOVE_AUTH_REQ;
using serverlink::TMessageKOVE_SEARCH_REQ;
using testing::HasSubstr;
using testsupport::RunUntil;
using testsupport::SessionOwner;

// The same account is held twice: as single bytes for the wire and the settings file, and as
// UTF-16 for the boxes on screen. "Jos\xE9" is four bytes where UTF-8 would need five, so
// comparing with it tells the two encodings apart. When changing these literals, remember that a
// hex escape swallows the hex digits after it; here an "s" or the end of the string stops it.
const std::string kName = "Jos\xE9";         // 1252 bytes
const std::string kPassword = "p\xA3ss\xA7";  // £ and §
const QString kNameShown = QString::fromUtf16(u"Jos\u00E9");
const QString kPasswordShown = QString::fromUtf16(u"p\u00A3ss\u00A7");
// Neither the check mark nor the Arabic letters have a place in Windows-1252, so these two strings
// are what the tests below use to bring about a refusal.
const QString kCheckMark = QString::fromUtf16(u"\u2713");
const QString kArabic = QString::fromUtf16(u"\u0645\u0631\u062D\u0628\u0627");  // "hello"

// The pointer is followed anew on each call and without a check, so call this only while an agent
// is started. No reference is kept from one test's agent to the next.
TCPortalSlave& One() { return *AM->_CPortalSlave1; }

// alice and bob, and José, whose name and password are bytes above 127.
std::vector<conference::UserRecord> WithJose() {
  // José comes in as user 4. His password goes in through users.back(), so that line has to follow
  // his push_back directly.
  auto users = testsupport::ThreeUsers();
  users.push_back(testsupport::User(4, kName, {1}));
  users.back().password = kPassword;
  return users;
}

// The account the settings file holds, read as the agent reads it.
struct StoredAccount {
  std::string name, password;
};
StoredAccount Stored(const AgentFixture& agent) {
  // A fresh settings object reads the file from disk, so the result shows what was saved and not
  // what the running agent holds in AM->_IniMngKOVE. The web and registration links are output
  // arguments that Load wants; they are dropped here.
  TIniMngKOVE stored;
  stored.SetFile(agent.settingsPath());
  stored.CreateIni(true);
  const ScreenLayout screen = ScreenLayout::fromDesktop();
  std::string web, reg1, reg2;
  stored.Load(&screen, false, web, reg1, reg2);
  return {stored.user_name, stored.user_pass};
}

// --- an accented account ----------------------------------------------------------------------------

TEST(AccentedAccount, StoredIsShownSentAndKeptAsItsBytes) {
  AgentFixture agent(WithJose());
  // With auto_login set, the stored account is sent without a click on LoginBtn; this test types
  // and clicks nothing before the request arrives.
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.auto_login = 1;
    s.user_name = kName;
    s.user_pass = kPassword;
  });
  agent.Start();
  agent.DriveTimersByHand();
  // The wait is itself the check of the name: it looks for a request from exactly these four
  // bytes. A name sent in another encoding would let the ten seconds run out and give null, which
  // is why the assertion stands before request is used.
  const auto request = agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>(kName, 10s);
  ASSERT_TRUE(request) << "the name did not reach the server as its bytes";
  EXPECT_EQ(request->UserPwd(), kPassword);
  ASSERT_TRUE(RunUntil([] { return One().CoreConnected(); }, 10s));
  EXPECT_EQ(AM->UserloginName->text(), kNameShown);
  EXPECT_EQ(AM->LoginPassword->text(), kPasswordShown);
  EXPECT_EQ(One().Fusername, kName);
  // The sign-in saved the account back unchanged.
  EXPECT_EQ(platform::Profile(agent.settingsPath()).readString("user", "user_name", ""), kName);
  // The name was just read raw by its section and key; this second reading goes through Load, so
  // it also shows that the agent gets the same name and password back at its next start.
  const StoredAccount stored = Stored(agent);
  EXPECT_EQ(stored.name, kName);
  EXPECT_EQ(stored.password, kPassword);
  // The tray's "open" shows the stored account again, as it is.
  AM->SysTryMenuClick(22);
  EXPECT_EQ(AM->UserloginName->text(), kNameShown);
  EXPECT_EQ(AM->LoginPassword->text(), kPasswordShown);
}

TEST(AccentedAccount, TypedIsSentAndSavedAsTheCodePagesBytes) {
  AgentFixture agent(WithJose());
  agent.WriteSettings();
  agent.Start();
  // Typing adds to what a box already holds, so both boxes are emptied first; a prefilled name
  // would otherwise be sent in front of the typed one.
  AM->UserloginName->clear();
  AM->LoginPassword->clear();
  agenttest::TypeText(AM->UserloginName, kNameShown);
  agenttest::TypeText(AM->LoginPassword, kPasswordShown);
  AM->LoginBtn->click();
  const auto request = agent.server()->WaitFor<TMessageKOVE_AUTH_REQ>(kName, 10s);
  ASSERT_TRUE(request) << "the name did not reach the server as its bytes";
  EXPECT_EQ(request->UserPwd(), kPassword);
  ASSERT_TRUE(RunUntil([] { return One().CoreConnected(); }, 10s));
  EXPECT_EQ(platform::Profile(agent.settingsPath()).readString("user", "user_name", ""), kName);
  EXPECT_EQ(Stored(agent).password, kPassword);
}

// A character the code page cannot carry, in the name or the password.
struct RefusedAccountCase {
  // The name becomes the end of the test's name, where GoogleTest takes letters, digits and
  // underscores. The field called named holds the text that the message box must contain.
  const char* name;
  QString user, password, named;
};

class RefusedAccount : public testing::TestWithParam<RefusedAccountCase> {};

// The stored account is read before the boxes are filled, so the comparison at the end shows that
// the refused attempt left the file's name and password alone. The answerer exists before the
// click so that it sees the first box, and its list of texts also proves that no second box
// followed.
TEST_P(RefusedAccount, IsKeptInItsBoxNamedAndNeitherSentNorStored) {
  const RefusedAccountCase& c = GetParam();
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  const StoredAccount before = Stored(agent);
  AM->UserloginName->setText(c.user);
  AM->LoginPassword->setText(c.password);
  BoxAnswerer answerer;
  AM->LoginBtn->click();
  ASSERT_TRUE(RunUntil([&] { return !answerer.texts().isEmpty(); }));
  EXPECT_THAT(answerer.texts().first().toStdString(), HasSubstr(c.named.toStdString()));
  // This waits for the message's name from anybody and not for a given user, because a wrongly
  // converted account would arrive under a name the test cannot foresee. As nothing should come, a
  // passing run spends the full half second here.
  EXPECT_FALSE(agent.server().WaitForLine("KOVE_AUTH_REQ", 500ms));
  EXPECT_FALSE(One().CoreConnected());
  EXPECT_EQ(AM->UserloginName->text(), c.user);
  EXPECT_EQ(AM->LoginPassword->text(), c.password);
  EXPECT_EQ(Stored(agent).name, before.name);
  EXPECT_EQ(Stored(agent).password, before.password);
  EXPECT_EQ(answerer.texts().size(), 1);
}

// Each case spoils one box and leaves the other with plain letters, so name and password are
// proved separately. For the Arabic name just the first letter is looked for, since HasSubstr
// would need all five letters in one unbroken run.
INSTANTIATE_TEST_SUITE_P(
    Boxes, RefusedAccount,
    testing::Values(RefusedAccountCase{"password", "alice", "secret" + kCheckMark, kCheckMark},
                    RefusedAccountCase{"name", "alice" + kArabic, "secret", kArabic.left(1)}),
    [](const testing::TestParamInfo<RefusedAccountCase>& info) { return std::string(info.param.name); });

// The refusal as the user sees it, in each language, naming more characters
// than the box lists.
class RefusalScreenshot : public testing::TestWithParam<int> {};

// Without the virtual display at 96 dpi the test returns at once and counts as passed, so a green
// result there says nothing about the layout.
TEST_P(RefusalScreenshot, NamesTheCharactersWithinTheBox) {
  const int column = GetParam();
  if (!testsupport::runsUnderXvfb({96})) return;
  AgentFixture agent;
  agent.WriteSettings([column](TIniMngKOVE& s) { s.language = column; });
  agent.Start();
  AM->show();
  AM->UserloginName->setText(QStringLiteral("alice"));
  // Thirteen different characters here lie outside the code page: the check mark and twelve Arabic
  // letters, repeated letters counted once. The spaces are in the code page. That is more than the
  // box lists, and the "..." looked for at the end marks the cut.
  AM->LoginPassword->setText(kCheckMark + QString::fromUtf16(u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645 "
                                                             u"\u0641\u064A \u0627\u0644\u0645\u0624\u062A\u0645\u0631 \u0634\u0643\u0631\u0627"));
  AM->LoginBtn->click();
  // No BoxAnswerer is used in this test, as the box has to stay open for its picture. The box is
  // found as the active modal widget, so the test relies on click() returning while the box is
  // still shown.
  foundation::TKOVEMSGBOX* box = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (box = qobject_cast<foundation::TKOVEMSGBOX*>(QApplication::activeModalWidget())); }));
  const std::string name = "agent-refusal-" + std::to_string(column);
  // The title band's picture lies behind its caption.
  EXPECT_EQ(testsupport::screenshotProblems(*box, QString::fromStdString(name), {"TitlePicture", "Title"})
                .join("\n")
                .toStdString(),
            "");
  EXPECT_THAT(box->findChild<QLabel*>("mMsg_")->text().toStdString(), HasSubstr("..."));
}

// Range leaves out its end, so the columns run from 0 to kCount - 1 and a newly added language
// gets its own picture without a change here.
INSTANTIATE_TEST_SUITE_P(Languages, RefusalScreenshot, testing::Range(0, language::kCount));

// --- typed texts the code page cannot carry ------------------------------------------------------------

// The refusal's text around the named characters, in the interface's language.
void ExpectRefusal(const QString& shown, int language, const QString& characters) {
  // The text is split at its %s and the part before it must open the box's text. The characters
  // are then looked for one by one, so their order and whatever separates them do not matter:
  // kArabic gives five such checks. Each check takes one UTF-16 unit, which suits the letters used
  // here.
  const QString message = MSG_LKoveMsgStr(384, language);
  const QString before = message.left(message.indexOf(QStringLiteral("%s")));
  EXPECT_TRUE(shown.startsWith(before.trimmed())) << shown.toStdString();
  for (const QChar c : characters) EXPECT_TRUE(shown.contains(c)) << shown.toStdString();
}

// Binary mode keeps line ends as they are, so two results can be compared byte for byte. A file
// that cannot be opened gives an empty string.
std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// alice's agent in Arabic, the interface's right-to-left language, signed in
// with bob beside it.
class ArabicInterface : public testing::Test {
 protected:
  // The language has to be in the file before Start, and the check of AM->lang proves that it was
  // taken. Bob signs in after alice, and the wait for a filled contact list makes sure that she
  // has contacts before a test opens a window on them.
  void SetUp() override {
    agent.WriteSettings([](TIniMngKOVE& s) { s.language = language::Arabic; });
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
    ASSERT_EQ(AM->lang, language::Arabic);
    ASSERT_TRUE(testsupport::SignedIn(agent.server(), bob, "bob"));
    ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->KOVEAgentPrefList()->GetCount() > 0; }));
    AM->show();
  }

  // Members are destroyed in reverse order, so bob's session ends before the agent and the server
  // that the agent holds. Swapping the two lines would turn that around.
  AgentFixture agent;
  SessionOwner bob;
};

TEST_F(ArabicInterface, AChatMessageIsRefusedAtItsBoxAndNeitherSentNorStored) {
  // Bob writes first so that alice's agent has a chat window for him; the test types into that
  // one.
  bob.session->send_KOVE_SEND_MSG(1, "hi");
  TChatSingle_Kove* window = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    // A negative slot means that there is no window for bob, user 2, yet. The lambda runs again
    // until the slot exists and its entry in the list is filled, and leaves the window in the
    // outer variable.
    const int slot = AM->GetChatWindowOrdId(1, 2);
    window = slot < 0 ? nullptr : AM->_chatwndlist[slot].data();
    return window != nullptr;
  }));
  window->showNormal();
  const QString typed = kArabic + QStringLiteral(" ") + kCheckMark;
  BoxAnswerer answerer;
  agenttest::TypeText(window->SendText, typed);
  QTest::keyClick(window->SendText, Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return !answerer.texts().isEmpty(); }));
  ExpectRefusal(answerer.texts().first(), language::Arabic, kArabic + kCheckMark);
  EXPECT_EQ(window->SendText->toPlainText(), typed);
  // The pattern stops after the first argument, so it catches a message with any text, also one
  // where the letters were replaced by question marks.
  EXPECT_FALSE(bob.WaitForEvent("OnMessageRcv(1,", 1s)) << "the text reached the peer";
  // The history is parsed from its file on disk, so the single entry proves what was kept and not
  // merely what the window shows.
  const auto history = ChatHistory::parse(Bytes(window->History().path()));
  ASSERT_TRUE(history);
  ASSERT_EQ(history->entries.size(), 1u) << "only bob's line is kept";
  EXPECT_EQ(history->entries[0].message, "hi");

  // What the code page carries goes as before.
  window->SendText->clear();
  // This is the counterpart to the refusal: U+00A1 and U+00ED are in the code page, and bob
  // receives them as the single bytes A1 and ED. The box count stays at one afterwards, so the
  // allowed text raised no question.
  agenttest::TypeText(window->SendText, QString::fromUtf16(u"\u00A1s\u00ED!"));
  QTest::keyClick(window->SendText, Qt::Key_Return);
  EXPECT_TRUE(bob.WaitForEvent("OnMessageRcv(1,\"alice Tester\",\"\xA1s\xED!\""));
  EXPECT_EQ(answerer.texts().size(), 1);
}

TEST_F(ArabicInterface, AGroupNameIsRefusedAtItsBoxAndNotStored) {
  // The group count and the file's bytes are taken before the dialog opens; both must be the same
  // after the refusal.
  const int groups = AM->_IniMngKOVE->GetGroupCount();
  const std::string file = Bytes(agent.settingsPath());
  BoxAnswerer answerer;
  AM->CreateGrp_PMClick();
  agenttest::TypeText(InsertGRP->GrpName, kArabic);
  QTest::keyClick(InsertGRP->GrpName, Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return !answerer.texts().isEmpty(); }));
  ExpectRefusal(answerer.texts().first(), language::Arabic, kArabic);
  EXPECT_TRUE(InsertGRP->isVisible());
  EXPECT_EQ(InsertGRP->GrpName->text(), kArabic);
  EXPECT_EQ(AM->_IniMngKOVE->GetGroupCount(), groups);
  EXPECT_EQ(AM->_ContactHnd->ExistGroup("?????"), nullptr);
  EXPECT_EQ(Bytes(agent.settingsPath()), file);
}

TEST_F(ArabicInterface, ASearchTextIsRefusedAtItsBoxAndNotSent) {
  // The search page is brought to the front first, because key events are meant for a box that the
  // user can see.
  AM->findChild<QTabWidget*>("MainPager")->setCurrentWidget(AM->SearchPager);
  QLineEdit* box = AM->findChild<QLineEdit*>("NameSearch");
  box->clear();
  BoxAnswerer answerer;
  agenttest::TypeText(box, kArabic);
  QTest::keyClick(box, Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return !answerer.texts().isEmpty(); }));
  ExpectRefusal(answerer.texts().first(), language::Arabic, kArabic);
  EXPECT_EQ(box->text(), kArabic);
  EXPECT_FALSE(agent.server()->WaitFor<TMessageKOVE_SEARCH_REQ>("alice", 1500ms));
}

TEST_F(ArabicInterface, AMessageToManyIsRefusedAtItsBoxAndNeitherSentNorStored) {
  AM->CHATClick();
  ASSERT_TRUE(Chat_Kove->isVisible());
  QTableWidget& list = *Chat_Kove->PrefList;
  // Bob is the one contact listed, so a click in row 0 chooses him as the recipient. Without a
  // recipient the refusal could not be told from a message that had nowhere to go.
  ASSERT_EQ(list.rowCount(), 1);
  QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, list.visualRect(list.model()->index(0, 1)).center());
  BoxAnswerer answerer;
  agenttest::TypeText(Chat_Kove->SendText, kCheckMark);
  // A click on a disabled button does nothing, so without this check a failure would show up
  // merely as a wait for a box that does not come.
  ASSERT_TRUE(Chat_Kove->send_btn->isEnabled());
  QTest::mouseClick(Chat_Kove->send_btn, Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return !answerer.texts().isEmpty(); }));
  ExpectRefusal(answerer.texts().first(), language::Arabic, kCheckMark);
  EXPECT_EQ(Chat_Kove->SendText->toPlainText(), kCheckMark);
  EXPECT_FALSE(bob.WaitForEvent("OnMessageRcv(1,", 1s)) << "the text reached the peer";
  // This window has sent nothing, so two outcomes are right: a file that does not parse as a
  // history, or a history without entries.
  const auto history = ChatHistory::parse(Bytes(Chat_Kove->History().path()));
  EXPECT_TRUE(!history || history->entries.empty());
}

TEST(OptionsDialog, ATextTheCodePageCannotCarryIsRefusedBeforeAnythingIsSaved) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) { s.language = language::Arabic; });
  agent.Start();
  // The bytes are taken after Start, so anything that the start itself writes is not blamed on the
  // dialog. No sign-in is needed, as the options are reached without a session.
  const std::string file = Bytes(agent.settingsPath());
  AM->Option1Click();
  ASSERT_TRUE(KOVEOPTION->isVisible());
  auto* topic = KOVEOPTION->findChild<QLineEdit*>("TopicConf");
  ASSERT_NE(topic, nullptr);
  topic->clear();
  agenttest::TypeText(topic, kArabic);
  BoxAnswerer answerer;
  KOVEOPTION->findChild<QPushButton*>("SAVE_INI")->click();
  ASSERT_TRUE(RunUntil([&] { return !answerer.texts().isEmpty(); }));
  ExpectRefusal(answerer.texts().first(), language::Arabic, kArabic);
  EXPECT_TRUE(KOVEOPTION->isVisible());
  EXPECT_EQ(topic->text(), kArabic);
  EXPECT_EQ(Bytes(agent.settingsPath()), file);
}

// Every other box whose text goes to the wire, the media client or the
// settings file: typed key by key, submitted as the user submits it, refused
// with the characters named, and nothing sent or stored.
struct RefusedBoxCase {
  // The test calls the functions in the order open, submit, wentOut. A null from open fails the
  // test before anything is typed, and wentOut may wait up to a second because it has to prove
  // that nothing came.
  const char* name;
  // Opens the box and answers the line to type into.
  std::function<QWidget*(AgentFixture&)> open;
  // Submits what was typed, as the user does.
  std::function<void(QWidget* box)> submit;
  // True when the text went out anyway: to the server, the media client or a list.
  std::function<bool(AgentFixture&)> wentOut;
  // The typed text is still there to correct (an in-place rename gives the old name back instead).
  bool keptInBox = true;
};

// GoogleTest finds this through the parameter's namespace, so it has to stay beside the struct.
// Without it, failure messages would show the case as raw bytes.
void PrintTo(const RefusedBoxCase& c, std::ostream* out) { *out << c.name; }

// alice (1) with bob (2) as a contact in her server group "Work"; carol (3) is
// no contact of hers and is asked by request.
std::vector<conference::UserRecord> WithAGroupAndAStranger() {
  auto users = testsupport::ThreeUsers();
  users[0].groups = {{"Work", {2}}};
  return users;
}

conference::ServerOptions GroupsAndRequests() {
  conference::ServerOptions options;
  options.version = "20120914";
  options.contactRequests = true;
  return options;
}

// A widget that is neither a line nor a memo gives an empty string; that fails the comparison with
// the typed text instead of passing unnoticed.
QString TypedText(QWidget* box) {
  if (auto* line = qobject_cast<QLineEdit*>(box)) return line->text();
  if (auto* memo = qobject_cast<QTextEdit*>(box)) return memo->toPlainText();
  return {};
}

template <class M>
bool Received(AgentFixture& agent) {
  // True comes back as soon as the message arrives, while false costs the whole second. The
  // callers want false, so each use adds that second to a passing run.
  return agent.server()->WaitFor<M>("alice", 1s) != nullptr;
}

QLineEdit* OpenEditor(QWidget* view) {
  // Line edits that are hidden are passed over, so the answer is the editor on screen or null if
  // the rename did not open one.
  for (QLineEdit* box : view->findChildren<QLineEdit*>())
    if (box->isVisible()) return box;
  return nullptr;
}

// This looks at top-level rows alone and gives null when no group has the name. The rename case
// uses that null as its sign that "Work" was renamed.
TMyTreeNode* GroupNode(const std::string& name) {
  for (int i = 0; i < AM->tree_gestione->topLevelItemCount(); ++i)
    if (TMyTreeNode* node = TMyTreeNode::From(AM->tree_gestione->topLevelItem(i)))
      if (node->Name() == name) return node;
  return nullptr;
}

// Each open function leaves its box empty, so the typed characters stand at its start. In wentOut
// the quick look at a window or a field comes first and the timed wait after it, so the wait is
// skipped when the quick look has already settled the matter.
const RefusedBoxCase kRefusedBoxes[] = {
    {"proxyCredentials",
     [](AgentFixture&) -> QWidget* {
       // The dialog is opened by calling the handler directly, with no proxy behind it. "<USER>"
       // is the starting value: a closed dialog or any other stored proxy user counts as the text
       // having gone out.
       AM->OnProxyLogin(*AM->_CPortalSlave1, "127.0.0.1", "<USER>", "");
       AUTHPROXY->PxyUserBox->clear();
       return AUTHPROXY->PxyUserBox;
     },
     [](QWidget*) { QTest::mouseClick(AUTHPROXY->OK, Qt::LeftButton); },
     [](AgentFixture&) { return !AUTHPROXY->isVisible() || AM->_IniMngKOVE->proxyuser != "<USER>"; }},
    {"proxyPasswordByEnter",
     [](AgentFixture&) -> QWidget* {
       // The same dialog is sent with Enter from the password box. The password starts empty, so
       // any stored one shows that the refusal failed.
       AM->OnProxyLogin(*AM->_CPortalSlave1, "127.0.0.1", "<USER>", "");
       AUTHPROXY->PxyPassBox->clear();
       return AUTHPROXY->PxyPassBox;
     },
     [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); },
     [](AgentFixture&) { return !AUTHPROXY->isVisible() || !AM->_IniMngKOVE->proxypass.empty(); }},
    {"guestMail",
     [](AgentFixture&) -> QWidget* {
       agenttest::OpenCallDialog();
       ConfKove->show();
       QTest::mouseClick(ConfKove->ExtUserButton, Qt::LeftButton);  // the guests' part opens
       ConfKove->NewMail->clear();
       return ConfKove->NewMail;
     },
     [](QWidget* box) {
       // The ending makes the text look like an address, so that the characters are what is left
       // to refuse. It is also why the test compares the box with startsWith: the box then holds
       // more than was typed at first.
       QTest::keyClicks(box, QStringLiteral("@example.org"));
       QTest::keyClick(box, Qt::Key_Return);
     },
     [](AgentFixture& agent) {
       const QTableWidgetItem* first = ConfKove->AnonList->item(0, 0);
       return (first && !first->text().isEmpty()) || Received<serverlink::TMessageKOVE_CALL_REQ>(agent);
     }},
    {"contactRequest",
     [](AgentFixture&) -> QWidget* {
       // The fields are filled by hand for carol, user 3, the stranger from
       // WithAGroupAndAStranger. A contact who was already on the list would not need a request.
       InvConta->NameC->setText(QStringLiteral("carol Tester"));
       InvConta->DbIdInv->setText(QStringLiteral("3"));
       InvConta->InvRow = -1;
       InvConta->show();
       InvConta->MsgLbl->clear();
       return InvConta->MsgLbl;
     },
     [](QWidget*) { QTest::mouseClick(InvConta->InviteBtn, Qt::LeftButton); },
     [](AgentFixture& agent) {
       return !InvConta->isVisible() || Received<serverlink::TMessageKOVE_SAVE_PREF_REQ>(agent);
     }},
    {"conferenceTopic",
     [](AgentFixture&) -> QWidget* {
       agenttest::OpenCallDialog();
       ConfKove->show();
       // A contact is chosen first because the start button needs somebody to call; otherwise the
       // click would not reach the check of the topic.
       agenttest::ClickCell(*ConfKove->PrefList, 0, 1);
       ConfKove->ConfName->clear();
       return ConfKove->ConfName;
     },
     [](QWidget*) { QTest::mouseClick(ConfKove->StartConf, Qt::LeftButton); },
     [](AgentFixture& agent) { return Received<serverlink::TMessageKOVE_CALL_REQ>(agent); }},
    {"treeRename",
     [](AgentFixture&) -> QWidget* {
       TMyTreeNode* work = GroupNode("Work");
       if (!work) return nullptr;
       QTest::mouseClick(AM->tree_gestione->viewport(), Qt::LeftButton, {},
                         AM->tree_gestione->visualItemRect(work).center());
       // The row is clicked before the action is triggered because the rename works on the
       // selected group. The editor is cleared only if it was found; a null goes back to the test
       // and fails it there.
       AM->Action("RenameGrp_PM")->trigger();
       QLineEdit* editor = OpenEditor(AM->tree_gestione->viewport());
       if (editor) editor->clear();
       return editor;
     },
     [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); },
     [](AgentFixture& agent) {
       return GroupNode("Work") == nullptr || Received<serverlink::TMessageKOVE_MNG_GROUP>(agent);
     },
     false},
    {"joinRoom",
     [](AgentFixture&) -> QWidget* {
       KOVEClient->show();
       KOVEClient->ConfName->clear();
       return KOVEClient->ConfName;
     },
     [](QWidget*) { QTest::mouseClick(KOVEClient->StartConf, Qt::LeftButton); },
     [](AgentFixture& agent) {
       // A record appears when the media client is started, so an empty result after one second
       // means that the join stopped before that.
       return !KOVEClient->isVisible() || agent.installation().waitForRecord(1s).has_value();
     }},
    {"joinPin",
     [](AgentFixture&) -> QWidget* {
       KOVEClient->show();
       // The room gets a plain name so that the PIN alone can be refused. The box is clicked only
       // when it is unchecked, as a second click would switch it off again.
       KOVEClient->ConfName->setText(QStringLiteral("room-1"));
       if (!KOVEClient->PIN->isChecked()) QTest::mouseClick(KOVEClient->PIN, Qt::LeftButton);
       KOVEClient->PINName->clear();
       return KOVEClient->PINName;
     },
     [](QWidget*) { QTest::mouseClick(KOVEClient->StartConf, Qt::LeftButton); },
     [](AgentFixture& agent) {
       return !KOVEClient->isVisible() || agent.installation().waitForRecord(1s).has_value();
     }},
};

class RefusedAtItsBox : public testing::TestWithParam<RefusedBoxCase> {
 protected:
  RefusedAtItsBox() : agent(GroupsAndRequests(), WithAGroupAndAStranger()) {}
  void SetUp() override {
    agent.WriteSettings([](TIniMngKOVE& s) { s.language = language::Arabic; });
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
    ASSERT_TRUE(RunUntil([] { return GroupNode("Work") != nullptr; }, 30s));
    AM->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
  }
  // If a refusal fails, a case can leave a media client running; it is ended here so that it does
  // not reach into the next case.
  void TearDown() override {
    if (agenttest::MediaClientRuns()) {
      EXPECT_TRUE(agenttest::EndMediaClient());
    }
  }

  AgentFixture agent;
};

TEST_P(RefusedAtItsBox, NamesTheCharactersAndNothingGoesOutOrIsStored) {
  const RefusedBoxCase& c = GetParam();
  QWidget* box = c.open(agent);
  ASSERT_NE(box, nullptr);
  // The file is read after the box was opened, so what opening it may write does not count as a
  // change. From here on it has to stay the same byte for byte.
  const std::string file = Bytes(agent.settingsPath());
  const QString typed = kArabic + kCheckMark;
  BoxAnswerer answerer;
  agenttest::TypeText(box, typed);
  c.submit(box);
  ASSERT_TRUE(RunUntil([&] { return !answerer.texts().isEmpty(); }));
  ExpectRefusal(answerer.texts().first(), language::Arabic, kArabic + kCheckMark);
  EXPECT_FALSE(c.wentOut(agent));
  if (c.keptInBox) {
    EXPECT_TRUE(TypedText(box).startsWith(typed)) << TypedText(box).toStdString();
  }
  EXPECT_EQ(Bytes(agent.settingsPath()), file);
  EXPECT_EQ(answerer.texts().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Boxes, RefusedAtItsBox, testing::ValuesIn(kRefusedBoxes),
                         [](const testing::TestParamInfo<RefusedBoxCase>& info) { return std::string(info.param.name); });

// --- names from other users in hints --------------------------------------------------------------------

const std::string kTaggedName = "<b>Eve</b>";

// Qt shows a tooltip as rich text when it looks like markup, so an unescaped "<b>Eve</b>" would
// appear as a bold Eve without its tags. ShownHint gives the text as the user would read it, and
// that must begin with the tags intact.
TEST(PeerTextsInHints, TheContactTreesHoverHintShowsATaggedNameAsItStands) {
  auto users = agenttest::ContactTreeUsers();
  users[5].name = kTaggedName;  // Eve Moss
  agenttest::ContactPage page("", "20120515", users);
  page.am().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.am()));
  TMyTreeNode* eve = nullptr;
  ASSERT_TRUE(RunUntil([&] { return (eve = page.Contact("(All contacts)", kTaggedName + " Moss")) != nullptr; }));
  // The group is opened before the mouse moves, because a row inside a closed group has no place
  // on screen to point at.
  page.Group("(All contacts)")->setExpanded(true);
  QTest::mouseMove(page.am().tree_gestione->viewport(), page.At(eve));
  ASSERT_TRUE(RunUntil([&] { return !page.am().tree_gestione->toolTip().isEmpty(); }));
  EXPECT_THAT(ShownHint(page.am().tree_gestione->toolTip()).toStdString(), testing::StartsWith(kTaggedName + " Moss"));
}

TEST(PeerTextsInHints, TheChatPanelsTooltipShowsATaggedNameAsItStands) {
  // A stranger writes: the status bar's chat panel names him.
  auto users = testsupport::ThreeUsers();
  users[2].name = "<i>E</i>";
  users[2].contacts = {1};
  AgentFixture agent(users);
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  SessionOwner carol;
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
  carol.session->send_KOVE_SEND_MSG(1, "who am I");
  TStatusPanel& panel = *AM->StatusPanel(1);
  ASSERT_TRUE(RunUntil([&] { return !panel.Text().isEmpty(); }));
  EXPECT_THAT(panel.Text().toStdString(), HasSubstr("<i>E</i>"));
  // The panel's own text carries the tags as they are, while the tooltip needs them escaped.
  // Comparing the tooltip as shown with the panel's text proves that both read the same.
  EXPECT_EQ(ShownHint(panel.toolTip()), panel.Text());
}

}  // namespace
