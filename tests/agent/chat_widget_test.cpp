// Chat as the user sees it: the agent signed in as alice to the in-process
// server, its peers plain sessions signed in beside it; the windows driven
// through their controls.
#include "support/agentfixture.h"
#include "support/callpeer.h"
#include "support/diskfaults.h"
#include "support/recordingshell.h"
#include "support/typing.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/chathistory.h"
#include "agent/dialogs/chatinf.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/koveoption.h"
#include "agent/imagelist.h"
#include "agent/keptchatlines.h"
#include "agent/statuspanel.h"
#include "agent/typedtext.h"
#include "foundation/messagebox.h"
#include "foundation/richediturl.h"
#include "foundation/roundpanel.h"
#include "foundation/texts.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "serverlink/messages/catalogue_calls.h"
#include "support/sessionowner.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::RunUntil;
using testsupport::SessionOwner;
using testsupport::Settle;
using testsupport::User;

const QString kError108 = MSG_LKoveMsgStr(108, 0);

TChatSingle_Kove* WindowOf(int contactId, int coreId = 1) {
  const int slot = AM->GetChatWindowOrdId(coreId, contactId);
  return slot < 0 ? nullptr : AM->_chatwndlist[slot].data();
}

// The view's lines without the trailing empty one.
QStringList Lines(const TChatForm& window) {
  QStringList lines = window.allmsg->toPlainText().split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// The colour of the sender name that begins the line holding `part`.
QColor NameColour(const TChatForm& window, const QString& part) {
  for (QTextBlock block = window.allmsg->document()->begin(); block.isValid(); block = block.next()) {
    if (!block.text().contains(part)) continue;
    return block.begin().fragment().charFormat().foreground().color();
  }
  return {};
}

// A line's time is "[hh.mm]": what follows it is compared.
bool HasLine(const TChatForm& window, const QString& from, const QString& text) {
  for (const QString& line : Lines(window))
    if (line.startsWith(from + QStringLiteral("-->[")) && line.endsWith(QStringLiteral("] ") + text)) return true;
  return false;
}

// The windows write the lines they showed within a short wait (longer for
// megabytes, which a sanitized build under load writes slowly).
void HistoriesWritten(std::chrono::milliseconds wait = 5s) {
  EXPECT_TRUE(RunUntil([] {
    if (Chat_Kove && Chat_Kove->History().waiting()) return false;
    return !AM || std::none_of(AM->_chatwndlist.begin(), AM->_chatwndlist.end(),
                               [](const auto& window) { return window && window->History().waiting(); });
  }, wait));
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The file as it is now, written or not.
ChatHistory::Document StoredNow(const std::string& path) {
  return ChatHistory::parse(FileBytes(path)).value_or(ChatHistory::Document{});
}

ChatHistory::Document Stored(const std::string& path) {
  HistoriesWritten();
  return StoredNow(path);
}

struct StoredLine {
  std::string id, name, text;
  bool operator==(const StoredLine&) const = default;
};
void PrintTo(const StoredLine& l, std::ostream* out) { *out << l.id << " " << l.name << ": " << l.text; }

std::vector<StoredLine> LinesOf(const ChatHistory::Document& document) {
  std::vector<StoredLine> lines;
  for (const ChatHistory::Entry& e : document.entries) lines.push_back({e.senderId, e.senderName, e.message});
  return lines;
}

std::vector<StoredLine> StoredLines(const std::string& path) { return LinesOf(Stored(path)); }

// A chat line to alice as the server sends it.
conference::WireMessage ChatMessage(int from, const std::string& fromName, const std::string& text) {
  serverlink::TMessageKOVE_RECV_MSG message;
  auto record = std::make_unique<serverlink::TKOVEAgentMsg>();
  record->SetFrom_dbid(from);
  record->SetTo_dbid(1);
  record->SetFrom_name(fromName);
  record->SetMsg(text);
  message.SetStruct_msg(std::move(record));
  return conference::Wire(message);
}

void TypeAndEnter(QTextEdit* box, const QString& text) {
  QTest::keyClicks(box, text);
  QTest::keyClick(box, Qt::Key_Return);
}

// bob and alice are each other's contacts; carol has alice among hers, but
// alice does not know her.
std::vector<conference::UserRecord> Users() {
  return {User(1, "alice", {2}), User(2, "bob", {1}), User(3, "carol", {1})};
}

// alice's agent, signed in, with the main window where a chat window finds
// room beside it; sounds, links and the taskbar on recording fakes.
class Chat : public testing::Test {
 protected:
  explicit Chat(std::vector<conference::UserRecord> users = Users()) : agent(std::move(users)) {}

  void SetUp() override {
    platform::setSoundPlayer(&sound);
    platform::setProcessRunner(&runner);
    agent.WriteSettings(settings);
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
    ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->KOVEAgentPrefList()->GetCount() > 0; }));
    AM->_shell = &shell;
    AM->setGeometry(20, 30, 200, 500);
    AM->show();
  }
  void TearDown() override {
    if (AM) AM->_shell = nullptr;
    agent.Stop();
    platform::setSoundPlayer(nullptr);
    platform::setProcessRunner(nullptr);
  }

  // A peer signed in beside the agent.
  void SignIn(SessionOwner& peer, const std::string& login) {
    ASSERT_TRUE(testsupport::SignedIn(agent.server(), peer, login));
  }
  static bool Says(SessionOwner& peer, int fromId, const std::string& text) {
    return peer.WaitForEvent("OnMessageRcv(" + std::to_string(fromId) + ",\"alice Tester\",\"" + text + "\",0,0)");
  }

  std::string GroupHistory() const {
    return agent.agentFolder() + "XMLChat/" + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml";
  }
  std::string OneToOneHistory(const std::string& peerLogin, int peerId) const {
    return agent.agentFolder() + "XMLChat/alice_1/" + OPAQUE_encodeKOVE_TF(peerLogin) + "_" + std::to_string(peerId) +
           ".xml";
  }

  std::function<void(TIniMngKOVE&)> settings;
  platform::RecordingSoundPlayer sound;
  platform::RecordingProcessRunner runner;
  RecordingShell shell;
  AgentFixture agent;
};

TEST_F(Chat, AContactsMessageReachesEveryWindowAndTheReplyReachesHim) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "Hello <b>alice</b>");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && !Lines(*WindowOf(2)).isEmpty(); }));
  // What the window system does with the new windows (activation, geometry)
  // arrives before the checks.
  Settle(300ms);

  TChatSingle_Kove& window = *WindowOf(2);
  EXPECT_FALSE(window.Fnewpref);
  EXPECT_EQ(window.Fagentprefname, "bob Tester");
  EXPECT_EQ(window.windowTitle(), "bob Tester");
  EXPECT_TRUE(HasLine(window, "bob Tester", "Hello <b>alice</b>")) << Lines(window).join("|").toStdString();
  EXPECT_EQ(NameColour(window, "Hello"), QColor(0, 0x80, 0));
  // Shown minimized, beside the main window at its top, and asking for attention.
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(AM->frameGeometry().x() + AM->frameGeometry().width(),
                                                     AM->frameGeometry().y()));
  ASSERT_EQ(shell.alerts().size(), 1u);
  EXPECT_EQ(shell.alerts()[0].window, &window);
  EXPECT_TRUE(window.IsFlashing());
  // A contact's message does not light the main window's chat indicator.
  EXPECT_FALSE(AM->ChatIndicatorOn());

  EXPECT_TRUE(HasLine(*Chat_Kove, "bob Tester", "Hello <b>alice</b>"));
  ASSERT_TRUE(ChatInf->isVisible());
  EXPECT_EQ(ChatInf->from_lbl->text(), "bob Tester:");
  EXPECT_EQ(ChatInf->Msg->text(), "Hello <b>alice</b>");
  EXPECT_TRUE(ChatInf->ChatInfo);
  EXPECT_EQ(ChatInf->size(), QSize(190, 130));
  EXPECT_FALSE(ChatInf->Add_pref->isVisible());
  EXPECT_FALSE(ChatInf->isActiveWindow());

  // Unseen while minimized; seen once the user brings the window up.
  EXPECT_EQ(Stored(OneToOneHistory("bob", 2)).unread, "1");
  window.showNormal();
  window.activateWindow();
  EXPECT_TRUE(RunUntil([&] { return Stored(OneToOneHistory("bob", 2)).unread == "0"; }));
  EXPECT_FALSE(window.IsFlashing());
  TypeAndEnter(window.SendText, QStringLiteral("Hi bob"));
  EXPECT_TRUE(Says(bob, 1, "Hi bob"));
  EXPECT_EQ(window.SendText->toPlainText(), "");
  EXPECT_FALSE(window.IsFlashing());
  EXPECT_TRUE(HasLine(window, "alice Tester", "Hi bob"));
  EXPECT_EQ(NameColour(window, "Hi bob"), QColor(0, 0, 0xFF));
  EXPECT_TRUE(HasLine(*Chat_Kove, "alice Tester", "Hi bob"));

  EXPECT_THAT(StoredLines(OneToOneHistory("bob", 2)),
              ElementsAre(StoredLine{"2", "bob Tester", "Hello <b>alice</b>"}, StoredLine{"1", "alice Tester", "Hi bob"}));
  EXPECT_THAT(StoredLines(Chat_Kove->History().path()),
              ElementsAre(StoredLine{"2", "bob Tester", "Hello <b>alice</b>"}, StoredLine{"1", "alice Tester", "Hi bob"}));
}

TEST_F(Chat, AStoredConversationIsReplayedWithItsDatesWhenTheWindowOpens) {
  {
    ChatHistory history = ChatHistory::oneToOne(agent.agentFolder(), {"alice", false, 1}, {}, {});
    history.setPeer(2, "bob");
    history.open(false);
    history.append("bob Tester", 2, EncodeDateTime(2013, 5, 26, 23, 59, 0, 0), "before midnight", false);
    history.append("alice", 1, EncodeDateTime(2013, 5, 27, 0, 1, 0, 0), "after midnight", true);
  }
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "today");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && Lines(*WindowOf(2)).size() >= 6; }));
  const QStringList lines = Lines(*WindowOf(2));
  const QString today = QString::fromStdString(UT_KoveXMLChatTime(Now()).substr(0, 10));
  ASSERT_EQ(lines.size(), 6) << lines.join("|").toStdString();
  EXPECT_EQ(lines[0], "< 2013/05/26 >");
  EXPECT_EQ(lines[1], "bob Tester-->[23.59] before midnight");
  EXPECT_EQ(lines[2], "< 2013/05/27 >");
  EXPECT_EQ(lines[3], "alice-->[00.01] after midnight");
  EXPECT_EQ(lines[4], "< " + today + " >");
  EXPECT_TRUE(lines[5].startsWith("bob Tester-->[") && lines[5].endsWith("] today"));
  EXPECT_EQ(NameColour(*WindowOf(2), "after midnight"), QColor(0, 0, 0xFF));
  EXPECT_EQ(NameColour(*WindowOf(2), "< 2013/05/26 >"), QColor(0xD2, 0x69, 0));
  // The replayed lines are not stored again.
  EXPECT_EQ(StoredLines(OneToOneHistory("bob", 2)).size(), 3u);
}

// One multi-recipient history for the machine's data folder, already the user's own.
TEST_F(Chat, TheGroupWindowReplaysTheMultiRecipientHistoryOfItsFolder) {
  const std::string path = GroupHistory();
  ChatHistory::Document stored;
  stored.entries = {{"2", "bob Tester", "2013/05/27 09.00.00", "from before"}};
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(agent.agentFolder() + "XMLChat")));
  std::ofstream(path, std::ios::binary) << ChatHistory::serialize(stored);
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "today");
  ASSERT_TRUE(RunUntil([] { return HasLine(*Chat_Kove, "bob Tester", "today"); }));
  EXPECT_TRUE(HasLine(*Chat_Kove, "bob Tester", "from before"));
  EXPECT_EQ(Chat_Kove->History().path(), path);
  EXPECT_THAT(StoredLines(path), ElementsAre(StoredLine{"2", "bob Tester", "from before"},
                                             StoredLine{"2", "bob Tester", "today"}));
}

// A text of `size` characters that is not the same throughout, so a cut
// shows where it was made.
std::string LongText(std::size_t size) {
  std::string text;
  text.reserve(size);
  for (std::size_t i = 0; text.size() < size; ++i) text += std::to_string(i) + ' ';
  text.resize(size);
  text.back() = '!';
  return text;
}

// The view's line holding `part`, as it shows it.
QString LineWith(const TChatForm& window, const QString& part) {
  for (const QString& line : Lines(window))
    if (line.contains(part)) return line;
  return {};
}

const QString kCutMark = MSG_LKoveMsgStr(387, 0);

// A history holding a message of many megabytes: the window shows its
// beginning with the mark, and the file keeps it whole.
TEST_F(Chat, AHugeStoredMessageIsShownCutAndTheHistoryKeepsItWhole) {
  const std::string huge = LongText(8u << 20);
  const std::string path = OneToOneHistory("bob", 2);
  ChatHistory::Document stored;
  stored.entries = {{"2", "bob Tester", "2013/05/27 09.00.00", huge}};
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(agent.agentFolder() + "XMLChat/alice_1")));
  std::ofstream(path, std::ios::binary) << ChatHistory::serialize(stored);
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "today");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && HasLine(*WindowOf(2), "bob Tester", "today"); }, 30s));

  const TChatSingle_Kove& window = *WindowOf(2);
  const QString shown = LineWith(window, QStringLiteral("0 1 2 3 "));
  const QString kept = QString::fromStdString(huge.substr(0, TChatForm::kShownLength));
  EXPECT_TRUE(shown == "bob Tester-->[09.00] " + kept + " " + kCutMark) << shown.right(80).toStdString();
  EXPECT_LT(window.allmsg->document()->characterCount(), TChatForm::kShownLength + 200);
  HistoriesWritten(120s);
  const std::vector<StoredLine> lines = StoredLines(path);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text.size(), huge.size());
  EXPECT_TRUE(lines[0].text == huge);
  EXPECT_EQ(lines[1], (StoredLine{"2", "bob Tester", "today"}));
}

// The longest message a server can send (the text goes in hexadecimal form
// into a body that goes so again, in a frame of at most 16 MiB): both windows
// show its beginning with the mark and both histories keep it whole; a
// message as long as a view shows is shown whole.
TEST_F(Chat, AHugeMessageFromTheServerIsShownCutAndStoredWhole) {
  const std::string huge = LongText((4u << 20) - 4096);
  const std::string fits = LongText(TChatForm::kShownLength);
  const std::string longer = "a" + LongText(TChatForm::kShownLength);
  for (const std::string* text : {&fits, &longer})
    ASSERT_EQ(agent.server()->Push("alice", ChatMessage(2, "bob Tester", *text)), 1);
  // The server takes longer than its answer time to write so much: the
  // message's arrival tells that it was sent.
  agent.server()->Push("alice", ChatMessage(2, "bob Tester", huge));
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && Lines(*WindowOf(2)).size() == 3; }, 120s));

  for (const TChatForm* window : {static_cast<const TChatForm*>(WindowOf(2)), static_cast<const TChatForm*>(Chat_Kove)}) {
    SCOPED_TRACE(window->objectName().toStdString());
    const QStringList lines = Lines(*window);
    ASSERT_EQ(lines.size(), 3) << lines.join("|").left(300).toStdString();
    EXPECT_TRUE(lines[0].endsWith("] " + QString::fromStdString(fits)));
    EXPECT_TRUE(lines[1].endsWith("] a" + QString::fromStdString(fits.substr(0, TChatForm::kShownLength - 1)) + " " +
                                  kCutMark));
    EXPECT_TRUE(lines[2].endsWith("] " + QString::fromStdString(huge.substr(0, TChatForm::kShownLength)) + " " +
                                  kCutMark));
    EXPECT_LT(window->allmsg->document()->characterCount(), 3 * TChatForm::kShownLength + 300);
  }
  HistoriesWritten(120s);
  for (const std::string& path : {OneToOneHistory("bob", 2), Chat_Kove->History().path()}) {
    const std::vector<StoredLine> lines = StoredLines(path);
    ASSERT_EQ(lines.size(), 3u) << path;
    EXPECT_TRUE(lines[1].text == longer) << path;
    EXPECT_EQ(lines[2].text.size(), huge.size()) << path;
    EXPECT_TRUE(lines[2].text == huge) << path;
  }
}

// A backlog read in one piece: bob (a contact) and carol (a stranger) by turns.
// Every line is shown and stored once, in order; the popup shows the last one
// and rings once, as the popups before it close unseen in the same turn.
TEST_F(Chat, LinesReadTogetherAreShownInOrderAndThePopupShowsTheLast) {
  AM->_ringchat_enabled = true;
  std::vector<conference::WireMessage> backlog;
  QStringList group;
  std::map<int, std::vector<StoredLine>> stored;
  for (int i = 0; i < 40; ++i) {
    const bool bobs = i % 2 == 0;
    const int id = bobs ? 2 : 3;
    const std::string name = bobs ? "bob Tester" : "carol Tester", text = "line " + std::to_string(i);
    backlog.push_back(ChatMessage(id, name, text));
    group << QString::fromStdString(name + "-->" + text);
    stored[id].push_back({std::to_string(id), name, text});
  }
  ASSERT_EQ(agent.server()->PushTogether("alice", backlog), 1);
  ASSERT_TRUE(RunUntil([] { return Lines(*Chat_Kove).size() == 40 && ChatInf->isVisible(); }));
  Settle(200ms);

  // "name-->[hh.mm] text" without the time, date lines left out.
  const auto withoutTimes = [](const TChatForm& window) {
    QStringList lines;
    for (const QString& line : Lines(window))
      if (!line.startsWith("< ")) lines << line.left(line.indexOf("-->[") + 3) + line.mid(line.indexOf("] ") + 2);
    return lines;
  };
  EXPECT_EQ(withoutTimes(*Chat_Kove), group);
  for (const int id : {2, 3}) {
    SCOPED_TRACE(id);
    ASSERT_NE(WindowOf(id), nullptr);
    QStringList own;
    for (const StoredLine& line : stored[id]) own << QString::fromStdString(line.name + "-->" + line.text);
    EXPECT_EQ(withoutTimes(*WindowOf(id)), own);
  }
  EXPECT_EQ(ChatInf->Id, 3);
  EXPECT_EQ(ChatInf->from_lbl->text(), "carol Tester:");
  EXPECT_EQ(ChatInf->Msg->text(), "line 39");
  EXPECT_FALSE(ChatInf->ChatInfo);
  EXPECT_EQ(ChatInf->size(), QSize(190, 160));
  using Sound = platform::RecordingSoundPlayer;
  EXPECT_THAT(sound.calls, ElementsAre(Sound::beep(440, 100), Sound::beep(880, 100),
                                       Sound::sound(QString::fromStdString(AM->pellicorringchatpath))));
  EXPECT_TRUE(AM->ChatIndicatorOn());
  EXPECT_EQ(AM->StatusPanel(1)->Text(), MSG_LKoveMsgStr(49, 0) + " \"carol Tes...\"");

  HistoriesWritten();
  std::vector<StoredLine> all;
  for (int i = 0; i < 40; ++i) all.push_back(stored[i % 2 == 0 ? 2 : 3][i / 2]);
  EXPECT_EQ(StoredLines(GroupHistory()), all);
  EXPECT_EQ(StoredLines(OneToOneHistory("bob", 2)), stored[2]);
  // carol is no contact of alice: with her login unknown, her history is named by her id alone.
  EXPECT_EQ(StoredLines(agent.agentFolder() + "XMLChat/alice_1/3.xml"), stored[3]);
}

// Received lines wait for the end of the turn; a line written meanwhile comes
// after them, and clearing the view clears them too.
TEST_F(Chat, AWrittenLineFollowsTheReceivedLinesThatWaitAndClearingDropsThem) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "hello");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && HasLine(*WindowOf(2), "bob Tester", "hello"); }));
  TChatSingle_Kove& window = *WindowOf(2);
  window.ShowReceived("bob Tester", "first", TChatForm::PeerLine);
  window.ShowReceived("bob Tester", "second", TChatForm::PeerLine);
  QString from = "alice Tester", text = "mine";
  window.WriteMessageTOChatWindow(from, text, TChatForm::OwnLine, false, false, Now());
  QStringList lines = Lines(window);
  ASSERT_GE(lines.size(), 3);
  lines = lines.mid(lines.size() - 3);
  EXPECT_TRUE(lines[0].startsWith("bob Tester-->") && lines[0].endsWith("] first")) << lines.join("|").toStdString();
  EXPECT_TRUE(lines[1].endsWith("] second")) << lines.join("|").toStdString();
  EXPECT_TRUE(lines[2].startsWith("alice Tester-->") && lines[2].endsWith("] mine")) << lines.join("|").toStdString();

  window.ShowReceived("bob Tester", "third", TChatForm::PeerLine);
  window.ClearBtnClick();
  Settle(100ms);
  EXPECT_TRUE(Lines(window).isEmpty()) << Lines(window).join("|").toStdString();
  EXPECT_EQ(StoredLines(OneToOneHistory("bob", 2)).back(), (StoredLine{"2", "bob Tester", "third"}));
}

// A stranger's window can show what he wrote, but the session sends only to
// contacts: the reply is reported, not shown as sent, and the text stays.
TEST_F(Chat, AReplyToAStrangerIsReportedAndKept) {
  SessionOwner carol;
  SignIn(carol, "carol");
  carol.session->send_KOVE_SEND_MSG(1, "hello, do you know me?");
  ASSERT_TRUE(RunUntil([] { return WindowOf(3) && !Lines(*WindowOf(3)).isEmpty(); }));
  TChatSingle_Kove& window = *WindowOf(3);
  EXPECT_TRUE(window.Fnewpref);
  EXPECT_TRUE(window.SendText->isEnabled());
  EXPECT_EQ(window.TYM->text(), "Message to carol Tester");
  // The main window announces a stranger's message.
  EXPECT_TRUE(AM->ChatIndicatorOn());
  EXPECT_EQ(AM->StatusPanel(1)->Text(), "Message from: \"carol Tes...\"");
  EXPECT_TRUE(AM->ChatTimer->isActive());
  EXPECT_EQ(ChatInf->size(), QSize(190, 160));
  EXPECT_TRUE(ChatInf->Add_pref->isVisibleTo(ChatInf));
  EXPECT_EQ(ChatInf->whatabout->text(), MSG_LKoveMsgStr(50, 0));

  // No contact of alice is online: Enter leaves the window without a peer.
  window.show();
  TypeAndEnter(window.SendText, QStringLiteral("who are you"));
  EXPECT_EQ(window._todbid, -1);
  EXPECT_EQ(window.SendText->toPlainText(), "who are you");

  SessionOwner bob;
  SignIn(bob, "bob");
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->GetChatPref(false) != nullptr; }));
  carol.session->send_KOVE_SEND_MSG(1, "still there?");
  ASSERT_TRUE(RunUntil([&] { return window._todbid == 3; }));
  QTest::keyClick(window.SendText, Qt::Key_Return);
  const QString notice = "carol Tester: " + kError108;
  EXPECT_TRUE(HasLine(window, "alice Tester", notice)) << Lines(window).join("|").toStdString();
  EXPECT_EQ(NameColour(window, notice), QColor(0xFF, 0, 0));
  EXPECT_EQ(window.SendText->toPlainText(), "who are you");
  EXPECT_FALSE(HasLine(*Chat_Kove, "alice Tester", "who are you"));
  Settle();
  EXPECT_EQ(carol.Count("OnMessageRcv(1,"), 0);
  EXPECT_EQ(StoredLines(window.History().path()).back(),
            (StoredLine{"-1", "alice Tester", "carol Tester: " + kError108.toStdString()}));
}

TEST_F(Chat, ServerLinesGoToTheGroupWindowOnly) {
  ASSERT_EQ(agent.server()->PushNotice("alice", "maintenance at noon"), 1);
  ASSERT_TRUE(RunUntil([] { return HasLine(*Chat_Kove, "Server", "maintenance at noon"); }));
  EXPECT_EQ(NameColour(*Chat_Kove, "maintenance"), QColor(0xFF, 0, 0));
  EXPECT_EQ(AM->_idlastchatmsg, -1);
  for (const auto& slot : AM->_chatwndlist) EXPECT_EQ(slot, nullptr);
  EXPECT_TRUE(ChatInf->isVisible());
  EXPECT_TRUE(ChatInf->ChatInfo);
  // The indicator opens the group chat and closes the popup.
  QTest::mouseClick(AM->StatusPanel(1), Qt::LeftButton);
  EXPECT_TRUE(Chat_Kove->isVisible());
  EXPECT_FALSE(ChatInf->isVisible());
  EXPECT_FALSE(AM->ChatIndicatorOn());
}

TEST_F(Chat, ClearingTheViewKeepsTheFileAndLinksOpenOnlyOnTheWeb) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "see www.example.test or file:///etc/passwd");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && !Lines(*WindowOf(2)).isEmpty(); }));
  TChatSingle_Kove& window = *WindowOf(2);
  window.showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  auto clickOn = [&](const QString& part) {
    QTextCursor at = window.allmsg->document()->find(part);
    at.setPosition(at.selectionStart() + 2);
    QTest::mouseClick(window.allmsg->viewport(), Qt::LeftButton, {}, window.allmsg->cursorRect(at).center());
  };
  clickOn(QStringLiteral("file:///etc"));
  EXPECT_TRUE(runner.openedUrls.empty());
  clickOn(QStringLiteral("www.example.test"));
  ASSERT_EQ(runner.openedUrls.size(), 1u);
  EXPECT_EQ(runner.openedUrls[0], QUrl("http://www.example.test"));

  window.ClearSelMenuPopup();
  ASSERT_TRUE(window.SelectallBtn->isEnabled());
  EXPECT_FALSE(window.SaveAll->isEnabled());  // saving is on
  window.SelectallBtn->trigger();
  window.allmsgMouseUp(Qt::RightButton);
  ASSERT_TRUE(window.CopyBtn->isEnabled());
  window.CopyBtn->trigger();
  EXPECT_THAT(QApplication::clipboard()->text().toStdString(), HasSubstr("see www.example.test"));

  window.ClearBtn->trigger();
  EXPECT_TRUE(window.allmsg->document()->isEmpty());
  EXPECT_FALSE(window.ClearBtn->isEnabled());
  EXPECT_FALSE(window.CopyBtn->isEnabled());
  EXPECT_EQ(StoredLines(window.History().path()).size(), 1u);
}

// --- a history that cannot be written or is damaged -------------------------------------

// The agent's own line about the history, in the view.
int Notices(const TChatForm& window, const QString& text) {
  return static_cast<int>(Lines(window).filter(QStringLiteral("quorvaneHovrel-->[")).filter(text).size());
}

const QString kCannotSave = MSG_LKoveMsgStr(385, 0);

// The history folder made unwritable after the first line, and writable again.
class FolderFault {
 public:
  virtual ~FolderFault() = default;
  // Why the fault cannot be made here; empty when it can.
  virtual std::string unavailable() const = 0;
  virtual void strike() = 0;
  virtual void undo() = 0;
};

// The folder on a disk of its own, made before anything is written there.
class FullDisk : public FolderFault {
 public:
  explicit FullDisk(const std::string& folder) : disk_(folder, 256 * 1024) {}
  std::string unavailable() const override { return disk_.mounted() ? std::string() : disk_.reason(); }
  void strike() override { disk_.fill(); }
  void undo() override { disk_.makeRoom(); }

 private:
  testsupport::SmallFileSystem disk_;
};

class ReadOnlyFolder : public FolderFault {
 public:
  explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {}
  std::string unavailable() const override { return bind_ && !bind_->mounted() ? bind_->reason() : std::string(); }
  void strike() override { bind_.emplace(folder_); }
  void undo() override { bind_->release(); }

 private:
  std::string folder_;
  std::optional<testsupport::ReadOnlyBind> bind_;
};

struct HistoryFault {
  const char* name;
  std::function<std::unique_ptr<FolderFault>(const std::string& folder)> make;
  bool bySaveAll;  // written again by "Save all", else by the next line
};

void PrintTo(const HistoryFault& c, std::ostream* out) { *out << c.name; }

class UnwritableHistory : public Chat, public testing::WithParamInterface<HistoryFault> {};

// bob's lines while the history folder cannot take them: each window says
// so once, and the lines reach both files once it can be written again.
TEST_P(UnwritableHistory, IsSaidOnceAndTheLinesWaitForIt) {
  const std::string folder = agent.agentFolder() + "XMLChat";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
  const std::unique_ptr<FolderFault> fault = GetParam().make(folder);
  if (!fault->unavailable().empty()) GTEST_SKIP() << fault->unavailable();
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "one");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && HasLine(*WindowOf(2), "bob Tester", "one"); }));
  TChatSingle_Kove& window = *WindowOf(2);
  const StoredLine one{"2", "bob Tester", "one"};
  ASSERT_THAT(StoredLines(OneToOneHistory("bob", 2)), ElementsAre(one));

  fault->strike();
  if (!fault->unavailable().empty()) GTEST_SKIP() << fault->unavailable();
  // Longer than the room left in the last page of the file on a full disk.
  const std::string longLine(4100, 'x');
  bob.session->send_KOVE_SEND_MSG(1, longLine);
  bob.session->send_KOVE_SEND_MSG(1, "three");
  ASSERT_TRUE(RunUntil([&] {
    return window.History().cannotWrite() && Chat_Kove->History().cannotWrite() &&
           HasLine(window, "bob Tester", "three");
  }));
  Settle(400ms);  // past the next write
  const std::vector<TChatForm*> windows = {&window, Chat_Kove};
  for (const TChatForm* view : windows) {
    EXPECT_EQ(Notices(*view, kCannotSave), 1) << Lines(*view).join("|").toStdString();
    EXPECT_EQ(NameColour(*view, kCannotSave), QColor(0xFF, 0, 0));
  }
  fault->undo();
  EXPECT_THAT(LinesOf(StoredNow(OneToOneHistory("bob", 2))), ElementsAre(one));
  EXPECT_THAT(LinesOf(StoredNow(GroupHistory())), ElementsAre(one));

  std::vector<StoredLine> expected = {one, {"2", "bob Tester", longLine}, {"2", "bob Tester", "three"}};
  if (GetParam().bySaveAll) {
    for (TChatForm* view : windows) {
      view->ClearSelMenuPopup();
      ASSERT_TRUE(view->SaveAll->isEnabled()) << "saving is on, but lines wait";
      view->SaveAll->trigger();
    }
  } else {
    bob.session->send_KOVE_SEND_MSG(1, "four");
    ASSERT_TRUE(RunUntil([&] { return HasLine(window, "bob Tester", "four"); }));
    expected.push_back({"2", "bob Tester", "four"});
  }
  EXPECT_EQ(StoredLines(OneToOneHistory("bob", 2)), expected);
  EXPECT_EQ(StoredLines(GroupHistory()), expected);
  for (TChatForm* view : windows) {
    EXPECT_FALSE(view->History().cannotWrite());
    EXPECT_EQ(Notices(*view, kCannotSave), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnwritableHistory,
    testing::Values(HistoryFault{"FullDisk",
                                 [](const std::string& folder) { return std::make_unique<FullDisk>(folder); }, false},
                    HistoryFault{"ReadOnlyFolder",
                                 [](const std::string& folder) { return std::make_unique<ReadOnlyFolder>(folder); },
                                 true}),
    [](const testing::TestParamInfo<HistoryFault>& info) { return info.param.name; });

// Histories damaged before the windows open them: each window says where
// the damaged file is kept, and shows and keeps what could still be read.
TEST_F(Chat, ADamagedHistoryIsSaidOnceAndWhatCanBeReadGoesOn) {
  ChatHistory::Document earlier;
  for (int i = 0; i < 20; ++i)
    earlier.entries.push_back({"2", "bob Tester", "2013/05/27 09.00." + std::to_string(10 + i), "m" + std::to_string(i)});
  const std::string whole = ChatHistory::serialize(earlier);
  const std::string truncated = whole.substr(0, whole.find("<message>m10<") + 12);
  const std::string notXml("\x00\xFF\x13garbage", 10);
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(agent.agentFolder() + "XMLChat/alice_1")));
  std::ofstream(OneToOneHistory("bob", 2), std::ios::binary) << truncated;
  std::ofstream(GroupHistory(), std::ios::binary) << notXml;

  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "today");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && HasLine(*WindowOf(2), "bob Tester", "today"); }));
  ASSERT_TRUE(RunUntil([] { return HasLine(*Chat_Kove, "bob Tester", "today"); }));
  TChatSingle_Kove& window = *WindowOf(2);

  struct Expected {
    const TChatForm& view;
    std::string path, damaged;
    std::vector<StoredLine> readable;
  };
  std::vector<StoredLine> tenOfTwenty;
  for (int i = 0; i < 10; ++i) tenOfTwenty.push_back({"2", "bob Tester", "m" + std::to_string(i)});
  const Expected windows[] = {{window, OneToOneHistory("bob", 2), truncated, tenOfTwenty},
                              {*Chat_Kove, GroupHistory(), notXml, {}}};
  for (const Expected& e : windows) {
    const QDir folder(QString::fromStdString(e.path.substr(0, e.path.rfind('/'))));
    const QStringList copies =
        folder.entryList({QString::fromStdString(e.path.substr(e.path.rfind('/') + 1)) + ".damaged-*"});
    ASSERT_EQ(copies.size(), 1) << e.path;
    const QString copy = folder.filePath(copies[0]);
    EXPECT_EQ(FileBytes(copy.toStdString()), e.damaged);
    EXPECT_EQ(Notices(e.view, MSG_LKoveMsgStr(386, 0).replace(QStringLiteral("%s"), copy)), 1)
        << Lines(e.view).join("|").toStdString();
    for (const StoredLine& line : e.readable) EXPECT_TRUE(HasLine(e.view, "bob Tester", QString::fromStdString(line.text)));
    std::vector<StoredLine> stored = e.readable;
    stored.push_back({"2", "bob Tester", "today"});
    EXPECT_EQ(StoredLines(e.path), stored);
  }
}

// Where the lines that wait are kept, said as it is: in the state folder,
// only in the runtime folder, which the end of the session empties, or
// nowhere, when they are lost if the agent ends.
struct KeepingCase {
  const char* name;
  bool stateBlocked, runtimeBlocked;
  int text;
};

void PrintTo(const KeepingCase& c, std::ostream* out) { *out << c.name; }

class WaitingLinesPlace : public Chat, public testing::WithParamInterface<KeepingCase> {};

// A file where the folder of kept lines would be.
void Block(const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(fs::path(folder).parent_path());
  std::ofstream(folder) << "not a folder";
}

TEST_P(WaitingLinesPlace, IsWhatTheRedLineSays) {
  const std::string historyFolder = agent.agentFolder() + "XMLChat";
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "one");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && HasLine(*WindowOf(2), "bob Tester", "one"); }));
  if (GetParam().stateBlocked) Block(agent.dataRoot() + "/state/quorvane/chatlines");
  if (GetParam().runtimeBlocked) Block(platform::runtimeFolder() + "chatlines");
  testsupport::ReadOnlyBind readOnly(historyFolder);
  if (!readOnly.mounted()) GTEST_SKIP() << readOnly.reason();
  bob.session->send_KOVE_SEND_MSG(1, "two");
  TChatSingle_Kove& window = *WindowOf(2);
  ASSERT_TRUE(RunUntil([&] { return window.History().cannotWrite() && Chat_Kove->History().cannotWrite(); }));
  for (TChatForm* view : std::vector<TChatForm*>{&window, Chat_Kove}) {
    for (const int text : {385, 396, 397})
      EXPECT_EQ(Notices(*view, MSG_LKoveMsgStr(text, 0)), text == GetParam().text ? 1 : 0)
          << text << ": " << Lines(*view).join("|").toStdString();
    EXPECT_EQ(view->History().waitingKept(), GetParam().text != 397);
  }
}

INSTANTIATE_TEST_SUITE_P(Places, WaitingLinesPlace,
                         testing::Values(KeepingCase{"TheStateFolder", false, false, 385},
                                         KeepingCase{"OnlyTheRuntimeFolder", true, false, 396},
                                         KeepingCase{"Nowhere", true, true, 397}),
                         [](const testing::TestParamInfo<KeepingCase>& info) { return info.param.name; });

// Lines an earlier run kept for bob's history, in a file cut short in its
// third line: the start keeps the damaged file aside, writes the two lines
// read whole, and bob's window says so when it opens.
class DamagedKeptLines : public Chat {
 protected:
  DamagedKeptLines() {
    KeptChatLines kept(agent.agentFolder(), 'O');
    std::string problem;
    const std::vector<KeptChatLines::Line> lines = {{"2", "bob Tester", "2013/05/27 09.00.01", "kept one"},
                                                    {"2", "bob Tester", "2013/05/27 09.00.02", "kept two"},
                                                    {"2", "bob Tester", "2013/05/27 09.00.03", "kept three"}};
    EXPECT_TRUE(kept.keep({{OneToOneHistory("bob", 2), lines, 0}}, problem)) << problem;
    keptFile_ = kept.file();
    std::string bytes = FileBytes(keptFile_);
    damaged_ = bytes.substr(0, bytes.find("kept three") + 4);
    std::ofstream(keptFile_, std::ios::binary | std::ios::trunc) << damaged_;
  }
  std::string keptFile_, damaged_;
};

TEST_F(DamagedKeptLines, AreSetAsideTheirWholeLinesWrittenAndTheWindowSaysSo) {
  const QDir folder(QString::fromStdString(keptFile_.substr(0, keptFile_.rfind('/'))));
  const QStringList copies = folder.entryList({QString::fromStdString(keptFile_.substr(keptFile_.rfind('/') + 1)) + ".damaged-*"});
  ASSERT_EQ(copies.size(), 1);
  const QString copy = folder.filePath(copies[0]);
  EXPECT_EQ(FileBytes(copy.toStdString()), damaged_);
  EXPECT_FALSE(fs::exists(keptFile_));

  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "today");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && HasLine(*WindowOf(2), "bob Tester", "today"); }));
  TChatSingle_Kove& window = *WindowOf(2);
  EXPECT_EQ(Notices(window, MSG_LKoveMsgStr(398, 0).replace(QStringLiteral("%s"), copy)), 1)
      << Lines(window).join("|").toStdString();
  EXPECT_EQ(Notices(*Chat_Kove, MSG_LKoveMsgStr(398, 0).replace(QStringLiteral("%s"), copy)), 0);
  EXPECT_TRUE(HasLine(window, "bob Tester", "kept two"));
  EXPECT_EQ(StoredLines(OneToOneHistory("bob", 2)),
            (std::vector<StoredLine>{{"2", "bob Tester", "kept one"}, {"2", "bob Tester", "kept two"},
                                     {"2", "bob Tester", "today"}}));
}

class ChatWithoutSaving : public Chat {
 protected:
  ChatWithoutSaving() { settings = [](TIniMngKOVE& s) { s.enable_save_chat = 0; }; }
};

TEST_F(ChatWithoutSaving, SaveAllWritesTheLinesShownAndEveryLaterOne) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "first");
  bob.session->send_KOVE_SEND_MSG(1, "second");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && Lines(*WindowOf(2)).size() == 2; }));
  TChatSingle_Kove& window = *WindowOf(2);
  EXPECT_EQ(window.History().pending().size(), 2u);
  window.ClearSelMenuPopup();
  ASSERT_TRUE(window.SaveAll->isEnabled());
  window.SaveAll->trigger();
  EXPECT_FALSE(window.SaveAll->isEnabled());
  bob.session->send_KOVE_SEND_MSG(1, "third");
  ASSERT_TRUE(RunUntil([&] { return Lines(window).size() == 3; }));
  EXPECT_THAT(StoredLines(OneToOneHistory("bob", 2)),
              ElementsAre(StoredLine{"2", "bob Tester", "first"}, StoredLine{"2", "bob Tester", "second"},
                          StoredLine{"2", "bob Tester", "third"}));
  // The group window keeps its own lines until its own "Save all".
  EXPECT_EQ(Chat_Kove->History().pending().size(), 3u);
}

// "Save all" opened the group history: saving switched on later adds to it
// and does not show its lines a second time.
TEST_F(ChatWithoutSaving, AfterSaveAllTheGroupWindowShowsNoLineTwice) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "first");
  ASSERT_TRUE(RunUntil([] { return HasLine(*Chat_Kove, "bob Tester", "first"); }));
  Chat_Kove->ClearSelMenuPopup();
  ASSERT_TRUE(Chat_Kove->SaveAll->isEnabled());
  Chat_Kove->SaveAll->trigger();
  AM->_IniMngKOVE->enable_save_chat = 1;  // as the options dialog's OK leaves it
  bob.session->send_KOVE_SEND_MSG(1, "second");
  ASSERT_TRUE(RunUntil([] { return HasLine(*Chat_Kove, "bob Tester", "second"); }));
  EXPECT_EQ(Lines(*Chat_Kove).filter(QStringLiteral("first")).size(), 1) << Lines(*Chat_Kove).join("|").toStdString();
  EXPECT_THAT(StoredLines(Chat_Kove->History().path()),
              ElementsAre(StoredLine{"2", "bob Tester", "first"}, StoredLine{"2", "bob Tester", "second"}));
}

// bob has written to alice, who is typing replies in his window and the
// group window; saving is off, so both windows keep the line for "Save all".
class RepliesBeingTyped : public ChatWithoutSaving {
 protected:
  void SetUp() override {
    ChatWithoutSaving::SetUp();
    if (HasFatalFailure()) return;
    SignIn(bob, "bob");
    bob.session->send_KOVE_SEND_MSG(1, "are you coming?");
    ASSERT_TRUE(RunUntil([] { return WindowOf(2) && HasLine(*WindowOf(2), "bob Tester", "are you coming?"); }));
    window = WindowOf(2);
    window->show();
    QTest::keyClicks(window->SendText, QStringLiteral("on my way"));
    AM->CHATClick();
    ASSERT_TRUE(Chat_Kove->isVisible());
    QTest::keyClicks(Chat_Kove->SendText, QStringLiteral("to all of you"));
    ASSERT_EQ(window->History().pending().size(), 1u);
    ASSERT_EQ(Chat_Kove->History().pending().size(), 1u);
  }
  // The server drops alice's link; the agent shows it lost.
  void LinkLost() {
    ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
    ASSERT_TRUE(RunUntil([] { return !AM->_CPortalSlave1->CoreConnected(); }));
  }

  SessionOwner bob;
  QPointer<TChatSingle_Kove> window;
};

// The account shown loses its link and, after the countdown, signs in again
// by itself: its windows come back as the user left them, the replies being
// typed and the lines the windows keep for "Save all" included, and they go
// on working.
TEST_F(RepliesBeingTyped, StayWhenTheShownAccountComesBack) {
  agent.DriveTimersByHand();
  AM->_IniMngKOVE->auto_login = 1;
  ASSERT_NO_FATAL_FAILURE(LinkLost());
  AM->CheckQuorvaneRun();
  ASSERT_TRUE(AM->CheckWait->isActive());
  for (int tick = 0; tick < 10; ++tick) AM->CheckWaitTimer();
  AM->CheckQuorvaneRun();
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->CoreConnected(); }, 10s));
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->GetChatPref(false)->GetCount() == 1; }));
  Settle(300ms);

  ASSERT_EQ(WindowOf(2), window.data()) << "bob's window was closed";
  EXPECT_EQ(window->SendText->toPlainText(), QStringLiteral("on my way"));
  EXPECT_TRUE(HasLine(*window, "bob Tester", "are you coming?"));
  EXPECT_EQ(window->History().pending().size(), 1u) << "the line for \"Save all\"";
  EXPECT_TRUE(Chat_Kove->isVisible());
  EXPECT_EQ(Chat_Kove->SendText->toPlainText(), QStringLiteral("to all of you"));
  EXPECT_TRUE(HasLine(*Chat_Kove, "bob Tester", "are you coming?"));
  EXPECT_EQ(Chat_Kove->History().pending().size(), 1u) << "the line for \"Save all\"";

  QTest::keyClick(window->SendText, Qt::Key_Return);
  EXPECT_TRUE(Says(bob, 1, "on my way"));
  Chat_Kove->ClearSelMenuPopup();
  ASSERT_TRUE(Chat_Kove->SaveAll->isEnabled());
  Chat_Kove->SaveAll->trigger();
  EXPECT_THAT(StoredLines(GroupHistory()),
              testing::Contains(StoredLine{"2", "bob Tester", "are you coming?"}));
}

// Another account signed in on the same session does not find alice's
// windows: hers close, and the group window starts afresh.
TEST_F(RepliesBeingTyped, GoWhenAnotherAccountSignsInInstead) {
  ASSERT_NO_FATAL_FAILURE(LinkLost());
  EXPECT_EQ(WindowOf(2), window.data()) << "the windows wait for the account";
  ASSERT_TRUE(agent.SignIn("carol"));
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) == nullptr; })) << "alice's window for bob is still there";
  EXPECT_TRUE(RunUntil([&] { return window.isNull() || !window->isVisible(); }));
  EXPECT_TRUE(Chat_Kove->History().pending().empty());
  EXPECT_TRUE(Chat_Kove->SendText->toPlainText().isEmpty()) << "alice's draft for her contacts";
  EXPECT_FALSE(Chat_Kove->isVisible());
}

// What a change of bob's presence tells the chat windows of alice's account.
void PresenceOfBob(int status) {
  serverlink::TKOVEAgentPrefPool pool;
  auto bob = AM->_CPortalSlave1->GetKOVEAgentPrefByDbId(2)->Dup();
  bob->SetStatus(status);
  pool.Append(std::move(bob));
  AM->ChangeChatWinState(AM->_CPortalSlave1.get(), &pool);
}

// --- the one-to-one window's input -----------------------------------------------------------

TEST_F(Chat, TheInputHoldsOneLineAndGrowsWithIt) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "hi");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  TChatSingle_Kove& window = *WindowOf(2);
  window.showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  TypeAndEnter(window.SendText, QStringLiteral("   \t "));
  EXPECT_EQ(window.SendText->toPlainText(), "");
  EXPECT_EQ(window.Panel2->height(), 40);
  Settle(100ms);
  EXPECT_EQ(bob.Count("OnMessageRcv(1,"), 0);

  window.SendText->setPlainText(QStringLiteral("one\ntwo\r\nthree"));
  EXPECT_EQ(window.SendText->toPlainText(), "onetwothree");

  // Typed a key at a time, the band takes the height of its row for the lines
  // the input shows, and five lines or more take the last row.
  const std::map<int, int> band = AM->Is120Dpi() ? std::map<int, int>{{1, 40}, {2, 60}, {3, 75}, {4, 91}, {5, 106}}
                                                 : std::map<int, int>{{1, 40}, {2, 55}, {3, 68}, {4, 84}, {5, 98}};
  window.SendText->clear();
  std::set<int> linesSeen;
  while (linesSeen.size() < 6 && window.SendText->toPlainText().size() < 500) {
    QTest::keyClick(window.SendText, Qt::Key_W);
    const int lines = window.SendText->document()->firstBlock().layout()->lineCount();
    linesSeen.insert(std::min(lines, 6));
    const int expected = band.at(std::min(lines, 5));
    ASSERT_EQ(window.Panel2->height(), expected) << lines << " lines shown";
    ASSERT_EQ(window.SendText->height(), expected - 20) << lines << " lines shown";
  }
  EXPECT_EQ(linesSeen, (std::set<int>{1, 2, 3, 4, 5, 6}));
  window.SendText->setPlainText(QString(600, QLatin1Char('x')));
  EXPECT_EQ(window.SendText->toPlainText().size(), 500);

  window.SendText->setPlainText(QStringLiteral("  padded  "));
  QTest::keyClick(window.SendText, Qt::Key_Return);
  EXPECT_TRUE(Says(bob, 1, "  padded  "));
  EXPECT_EQ(window.Panel2->height(), 40);
  EXPECT_EQ(StoredLines(window.History().path()).back(), (StoredLine{"1", "alice Tester", "padded"}));
}

TEST_F(Chat, APeerGoingOfflineClosesTheInput) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "bye soon");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  TChatSingle_Kove& window = *WindowOf(2);
  window.SendText->setPlainText(QStringLiteral("unsent"));

  PresenceOfBob(0);
  EXPECT_EQ(window.TYM->text(), "bob Tester is offline");
  EXPECT_EQ(window.TYM->palette().color(QPalette::WindowText), QColor(0xEA, 0x18, 0x18));
  EXPECT_FALSE(window.SendText->isEnabled());
  EXPECT_EQ(window.SendText->toPlainText(), "");

  PresenceOfBob(1);
  EXPECT_EQ(window.TYM->text(), "Message to bob Tester");
  EXPECT_TRUE(window.SendText->isEnabled());
}

// A long name is cut to 21 characters in the heading, online and offline.
class LongNamedPeer : public Chat {
 protected:
  LongNamedPeer() : Chat({User(1, "alice", {2}), LongNamed()}) {}
  static conference::UserRecord LongNamed() {
    conference::UserRecord bob = User(2, "bob", {1});
    bob.name = "Bartholomew Fitzgerald";
    return bob;
  }
};

TEST_F(LongNamedPeer, TheHeadingCutsTheNameAt21Characters) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "hello");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  TChatSingle_Kove& window = *WindowOf(2);
  EXPECT_EQ(window.TYM->text().toStdString(), "Message to Bartholomew Fitzgeral...");

  PresenceOfBob(0);
  EXPECT_EQ(window.TYM->text().toStdString(), "Bartholomew Fitzgeral... is offline");
}

// The popup's beginning of a message: 75 characters of a contact's, 35 of a
// stranger's, and a quotation the cut left open is closed.
struct PopupCut {
  const char* name;
  const char* login;  // bob is alice's contact, carol is not
  int senderId;
  std::string text;
  std::string shown;
};

void PrintTo(const PopupCut& c, std::ostream* out) { *out << c.name; }

class PopupText : public Chat, public testing::WithParamInterface<PopupCut> {};

TEST_P(PopupText, ShowsTheBeginningOfTheMessage) {
  const PopupCut& c = GetParam();
  SessionOwner peer;
  SignIn(peer, c.login);
  peer.session->send_KOVE_SEND_MSG(1, c.text);
  ASSERT_TRUE(RunUntil([&] { return ChatInf->isVisible() && ChatInf->Id == c.senderId; }));
  EXPECT_EQ(ChatInf->Msg->text().toStdString(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, PopupText,
    testing::Values(
        PopupCut{"ContactsQuoteLeftOpen", "bob", 2, std::string(70, 'a') + " \"quoted words\" and more",
                 std::string(70, 'a') + " \"quo...\""},
        PopupCut{"ContactsQuoteClosedBeforeTheCut", "bob", 2, "\"ok\" " + std::string(80, 'a'),
                 "\"ok\" " + std::string(70, 'a') + "..."},
        PopupCut{"ContactsShortMessage", "bob", 2, "say \"hi\"", "say \"hi\""},
        PopupCut{"StrangersQuoteLeftOpen", "carol", 3, std::string(30, 'b') + " \"quoted\"",
                 std::string(30, 'b') + " \"quo...\""},
        PopupCut{"StrangersLongMessage", "carol", 3, std::string(40, 'b'), std::string(35, 'b') + "..."}),
    [](const auto& info) { return std::string(info.param.name); });

// A message to the chat window the user is in is only written there.
TEST_F(Chat, AMessageToTheWindowInFrontShowsNoPopup) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "first");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && ChatInf->isVisible(); })) << "the window in the background";
  TChatSingle_Kove& window = *WindowOf(2);
  // The popup hands the activation back to the main window, where the user was.
  Settle(300ms);
  ChatInf->close();
  window.showNormal();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  Settle(300ms);
  ASSERT_EQ(QApplication::activeWindow(), &window);
  const std::size_t alerts = shell.alerts().size();

  bob.session->send_KOVE_SEND_MSG(1, "second");
  ASSERT_TRUE(RunUntil([&] { return HasLine(window, "bob Tester", "second"); }));
  Settle(300ms);
  EXPECT_FALSE(ChatInf->isVisible());
  EXPECT_FALSE(window.IsFlashing());
  EXPECT_EQ(shell.alerts().size(), alerts);
  EXPECT_FALSE(AM->ChatIndicatorOn());
  EXPECT_TRUE(HasLine(*Chat_Kove, "bob Tester", "second")) << "the group window has every line";
}

// --- language and presence ---------------------------------------------------------------------

// Options signs the user out before it opens; the language chosen is saved.
void SaveLanguageInOptions(int language) {
  AM->Option1Click();
  ASSERT_TRUE(RunUntil([] { return KOVEOPTION->isVisible(); }));
  KOVEOPTION->G_L->setCurrentIndex(language);
  KOVEOPTION->SAVE_INI->click();
  ASSERT_FALSE(KOVEOPTION->isVisible());
  ASSERT_EQ(AM->lang, language);
}

// A window the user closed waits, hidden, for its peer's next message.
TEST_F(Chat, AWindowKeptForItsPeerComesBackInTheNewLanguage) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "hello");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  QPointer<TChatSingle_Kove> window = WindowOf(2);
  window->close();
  ASSERT_NO_FATAL_FAILURE(SaveLanguageInOptions(language::Arabic));
  ASSERT_TRUE(agent.SignIn("alice"));
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->GetChatPref(false)->GetCount() == 1; }));
  bob.session->send_KOVE_SEND_MSG(1, "and now?");
  ASSERT_TRUE(RunUntil([&] { return window && HasLine(*window, "bob Tester", "and now?"); }));
  ASSERT_EQ(WindowOf(2), window.data()) << "a new window would take the language anyway";
  const int arabic = language::Arabic;
  EXPECT_EQ(window->TYM->text(), MSG_LKoveMsgStr(251, arabic) + QStringLiteral(" bob Tester"));
  EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(window->CopyBtn->text(), MSG_LKoveMsgStr(246, arabic));
  EXPECT_EQ(window->windowTitle(), "bob Tester") << "the caption still names the peer";
}

// The group window stays open while the user is signed out, and says so.
TEST_F(Chat, TheGroupWindowShowsTheSignOutAndTheReturn) {
  AM->CHATClick();
  ASSERT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(70, 0));
  AM->Option1Click();
  ASSERT_TRUE(RunUntil([] { return KOVEOPTION->isVisible(); }));
  EXPECT_TRUE(Chat_Kove->isVisible());
  EXPECT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(110, 0));
  EXPECT_FALSE(Chat_Kove->ChatStatusBtn->isEnabled()) << "no presence to choose while signed out";
  const QSize size = Chat_Kove->ChatStatusBtn->iconSize();
  EXPECT_EQ(Chat_Kove->ChatStatusBtn->icon().pixmap(size).toImage(), AM->StatusBarBtn->icon().pixmap(size).toImage());

  KOVEOPTION->EXIT_INI->click();
  ASSERT_TRUE(agent.SignIn("alice"));
  EXPECT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(70, 0));
  EXPECT_TRUE(Chat_Kove->ChatStatusBtn->isEnabled());
}

// In a conference (3) or another one (4) the presence cannot be chosen, but
// it is still shown.
class GroupWindowInAConference : public Chat, public testing::WithParamInterface<int> {};

TEST_P(GroupWindowInAConference, ShowsThePresenceButOffersNoOther) {
  AM->CHATClick();
  ASSERT_TRUE(Chat_Kove->ChatStatusBtn->isEnabled());
  const int state = GetParam();
  ASSERT_EQ(agent.server()->ForceStatus("alice", state), 1);
  ASSERT_TRUE(RunUntil([state] { return AM->ShownState() == state; }));
  EXPECT_FALSE(Chat_Kove->ChatStatusBtn->isEnabled());
  EXPECT_TRUE(Chat_Kove->ChatStatusLbl->isEnabled());
  EXPECT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(111, 0));

  ASSERT_EQ(agent.server()->ForceStatus("alice", 1), 1);
  ASSERT_TRUE(RunUntil([] { return AM->ShownState() == 1; }));
  EXPECT_TRUE(Chat_Kove->ChatStatusBtn->isEnabled());
  EXPECT_EQ(Chat_Kove->ChatStatusLbl->text(), MSG_LKoveMsgStr(70, 0));
}

INSTANTIATE_TEST_SUITE_P(States, GroupWindowInAConference, testing::Values(3, 4));

TEST_F(Chat, InArabicTheSendArrowPointsTheWayTheTextReads) {
  const QSize size = Chat_Kove->send_btn->iconSize();
  const QImage right = skinPicture(AM->sendmessageenabledpath).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_NE(right, right.mirrored(true, false));
  const auto shown = [size] {
    return Chat_Kove->send_btn->icon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
  };
  EXPECT_EQ(shown(), right);
  Chat_Kove->UpdateGuiForSelectedLanguage(language::Arabic);
  EXPECT_EQ(shown(), right.mirrored(true, false));
  Chat_Kove->UpdateGuiForSelectedLanguage(language::English);
  EXPECT_EQ(shown(), right);
}

// --- the window table --------------------------------------------------------------------------

TEST_F(Chat, AFreedSlotIsReusedAndALateDestructionLeavesTheNewWindow) {
  SessionOwner bob, carol;
  SignIn(bob, "bob");
  SignIn(carol, "carol");
  bob.session->send_KOVE_SEND_MSG(1, "from bob");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  QPointer<TChatSingle_Kove> first = WindowOf(2);
  EXPECT_EQ(AM->GetChatWindowOrdId(1, 2), 0);
  EXPECT_EQ(AM->GetChatWindowOrdId(2, 2), -1);  // the other session has none

  AM->RemoveChatWindow(0);
  EXPECT_EQ(AM->_chatwndlist[0], nullptr);
  carol.session->send_KOVE_SEND_MSG(1, "from carol");
  ASSERT_TRUE(RunUntil([] { return WindowOf(3) != nullptr; }));
  EXPECT_EQ(AM->GetChatWindowOrdId(1, 3), 0);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(AM->_chatwndlist[0], WindowOf(3));

  // A session's windows go with it; with keepNonContacts a stranger's stays.
  bob.session->send_KOVE_SEND_MSG(1, "again");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  AM->CloseAllChatWindow(AM->_CPortalSlave1.get(), true);
  EXPECT_EQ(WindowOf(2), nullptr);
  EXPECT_NE(WindowOf(3), nullptr);
  AM->CloseAllChatWindow(AM->_CPortalSlave1.get(), false);
  EXPECT_EQ(WindowOf(3), nullptr);
}

// Watches for message boxes while it lives. At the first box `during` runs
// once; that box is answered with its first button as soon as `done` holds,
// or after `patience` without it. Any later box is answered at once. Every
// box's text is kept.
class WhileABoxIsUp {
 public:
  WhileABoxIsUp(std::function<void()> during, std::function<bool()> done, std::chrono::milliseconds patience = 10s)
      : during_(std::move(during)), done_(std::move(done)), patience_(patience) {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start();
  }
  bool answered() const { return answered_; }
  // Whether `done` held while the first box was still up.
  bool doneWhileUp() const { return doneWhileUp_; }
  QStringList texts() const { return texts_; }

 private:
  void Poll() {
    auto* box = qobject_cast<foundation::TKOVEMSGBOX*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (!upSince_.isValid()) {
      upSince_.start();
      texts_.append(box->findChild<QLabel*>(QStringLiteral("mMsg_"))->text());
      during_();
      return;
    }
    if (!answered_) {
      doneWhileUp_ = done_();
      if (!doneWhileUp_ && upSince_.elapsed() < patience_.count()) return;
      answered_ = true;
    } else {
      texts_.append(box->findChild<QLabel*>(QStringLiteral("mMsg_"))->text());
    }
    box->findChild<QPushButton*>(QStringLiteral("ConYes"))->click();
  }

  std::function<void()> during_;
  std::function<bool()> done_;
  std::chrono::milliseconds patience_;
  QTimer poll_;
  QElapsedTimer upSince_;
  bool answered_ = false, doneWhileUp_ = false;
  QStringList texts_;
};

// alice with peer2 as her only contact and 31 strangers writing to her.
class ManyPeers : public Chat {
 protected:
  ManyPeers() : Chat(Users()) {}
  static std::vector<conference::UserRecord> Users() {
    std::vector<conference::UserRecord> users{User(1, "alice", {2})};
    for (int id = 2; id <= 33; ++id) users.push_back(User(id, "peer" + std::to_string(id)));
    return users;
  }
  static conference::WireMessage Message(int from, const std::string& text) {
    return ChatMessage(from, "peer" + std::to_string(from), text);
  }
  int Push(int from, const std::string& text) { return agent.server()->Push("alice", Message(from, text)); }
  // Thirty peers fill every chat window.
  void FillTheWindows() {
    for (int id = 2; id <= 31; ++id) ASSERT_EQ(Push(id, "hello"), 1);
    ASSERT_TRUE(RunUntil([] { return WindowOf(31) != nullptr; }, 30s));
  }
  std::string HistoryOf(int peer) const { return OneToOneHistory("peer" + std::to_string(peer), peer); }

  // 2,000 messages of peer2 that the server writes in one piece.
  static constexpr int kBurst = 2000;
  static std::string BurstText(int i) { return "burst " + std::to_string(i); }
  void PushBurst() {
    std::vector<conference::WireMessage> burst;
    for (int i = 0; i < kBurst; ++i) burst.push_back(Message(2, BurstText(i)));
    ASSERT_EQ(agent.server()->PushTogether("alice", burst), 1);
  }
  // The burst's lines a history holds, in its order.
  static std::vector<std::string> BurstLines(const std::string& history) {
    std::vector<std::string> lines;
    for (const StoredLine& line : StoredLines(history))
      if (line.id == "2" && line.text.rfind("burst ", 0) == 0) lines.push_back(line.text);
    return lines;
  }
  // The first `count` lines of the burst, each once.
  static std::vector<std::string> BurstBegun(std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i) lines.push_back(BurstText(static_cast<int>(i)));
    return lines;
  }
};

// The server ends the connection in the middle of a burst: the agent sees the
// link gone, though its socket says nothing of it, and keeps what it showed,
// each line once.
TEST_F(ManyPeers, ALinkDroppedInTheMiddleOfABurstIsSeenToBeGone) {
  PushBurst();
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  ASSERT_EQ(agent.server()->Disconnect("alice"), 1);
  ASSERT_TRUE(RunUntil([] { return !AM->_CPortalSlave1->CoreConnected(); }, 30s)) << "connected on a dead link";

  const std::vector<std::string> group = BurstLines(GroupHistory());
  ASSERT_FALSE(group.empty());
  EXPECT_EQ(group, BurstBegun(group.size()));
  EXPECT_EQ(BurstLines(HistoryOf(2)), group);
}

// The 31st new peer gets the box and no window; while the box is up, further
// new peers add no box on top of it, and their messages arrive.
TEST_F(ManyPeers, ThirtyWindowsAndOneBox) {
  FillTheWindows();
  WhileABoxIsUp box([&] { Push(33, "me too"); }, [] { return HasLine(*Chat_Kove, "peer33", "me too"); });
  ASSERT_EQ(Push(32, "one too many"), 1);
  ASSERT_TRUE(RunUntil([&] { return box.answered() && !QApplication::activeModalWidget(); }, 20s));
  Settle();

  EXPECT_THAT(box.texts(), ElementsAre(MSG_LKoveMsgStr(249, 0)));
  EXPECT_TRUE(box.doneWhileUp()) << "a message that came while the box was up";
  EXPECT_EQ(WindowOf(32), nullptr);
  EXPECT_EQ(WindowOf(33), nullptr);
  EXPECT_TRUE(HasLine(*Chat_Kove, "peer32", "one too many"));
  int windows = 0;
  for (const auto& slot : AM->_chatwndlist) windows += slot != nullptr;
  EXPECT_EQ(windows, 30);
  // A known peer still reaches his window.
  ASSERT_EQ(Push(5, "still here"), 1);
  EXPECT_TRUE(RunUntil([] { return HasLine(*WindowOf(5), "peer5", "still here"); }));
}

// The boxes the agent shows while the server keeps writing: two that a
// server event raises, the question the user answers about a stranger, and
// the refusal of a typed text the code page cannot carry. (The options
// dialog's boxes cannot be among them: it opens only once the agent has
// signed out.)
struct BoxCase {
  const char* name;
  int text;  // the box's text
};

class BoxWhileMessagesArrive : public ManyPeers, public testing::WithParamInterface<BoxCase> {
 protected:
  // The log level of an ordinary day: every line of the most detailed one
  // would go through the log window too.
  BoxWhileMessagesArrive() {
    settings = [](TIniMngKOVE& s) { s.log_level = 2; };
  }
  // Brings the case's box up; returns once it has been answered.
  void RaiseTheBox() {
    const std::string kind = GetParam().name;
    if (kind == "TooManyWindows") {
      FillTheWindows();
      ASSERT_EQ(Push(32, "one too many"), 1);
    } else if (kind == "MediaClientMissing") {
      missing.emplace(agent);
      ASSERT_TRUE(agenttest::AwaitingTheJoin(agent, 1));
      ASSERT_EQ(agenttest::PushCallJoin(agent, 0, "room-9"), 1);
    } else if (kind == "CodePageRefusal") {
      AM->MainPager->setCurrentWidget(AM->SearchPager);
      AM->NameSearch->clear();
      agenttest::TypeText(AM->NameSearch, kCheckMark);
      QTest::keyClick(AM->NameSearch, Qt::Key_Return);
    } else {
      ASSERT_EQ(Push(3, "add me?"), 1);
      ASSERT_TRUE(RunUntil([] { return AM->ChatIndicatorOn(); }));
      QTest::mouseClick(AM->StatusPanel(1), Qt::LeftButton);
    }
  }
  QString BoxText() const {
    if (GetParam().text == kRefusal) return typedtext::Refusal(kCheckMark, 0);
    QString text = MSG_LKoveMsgStr(GetParam().text, 0);
    return GetParam().text == 250 ? text.replace(QStringLiteral("%s"), QStringLiteral("peer3")) : text;
  }
  static constexpr int kRefusal = 384;
  inline static const QString kCheckMark = QString::fromUtf16(u"\u2713");
  std::optional<agenttest::WithoutMediaClient> missing;
};

TEST_P(BoxWhileMessagesArrive, AMessageSentWhileTheBoxIsUpArrivesAndSoDoLaterOnes) {
  ASSERT_EQ(Push(2, "before the box"), 1);
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) && HasLine(*WindowOf(2), "peer2", "before the box"); }));
  WhileABoxIsUp box([&] { Push(2, "while the box is up"); },
                    [] { return HasLine(*WindowOf(2), "peer2", "while the box is up"); });
  RaiseTheBox();
  ASSERT_TRUE(RunUntil([&] { return box.answered() && !QApplication::activeModalWidget(); }, 20s));

  ASSERT_FALSE(box.texts().isEmpty());
  EXPECT_TRUE(box.texts()[0].simplified().contains(BoxText().simplified())) << box.texts()[0].toStdString();
  EXPECT_TRUE(box.doneWhileUp());
  ASSERT_EQ(Push(2, "after the box"), 1);
  EXPECT_TRUE(RunUntil([] { return HasLine(*WindowOf(2), "peer2", "after the box"); }));
}

// A burst of 2,000 frames in one write while the box is up: each message is
// stored once in both histories, in order, and the session still works.
TEST_P(BoxWhileMessagesArrive, ABurstWhileTheBoxIsUpIsStoredWholeAndOnce) {
  ASSERT_EQ(Push(2, "before the box"), 1);
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  // The last line only: the view holds thousands. A lost session takes the window.
  const auto last = [&] {
    if (!WindowOf(2)) return false;
    QTextBlock block = WindowOf(2)->allmsg->document()->lastBlock();
    while (block.isValid() && block.text().isEmpty()) block = block.previous();
    return block.isValid() && block.text().endsWith(QStringLiteral("] ") + QString::fromStdString(BurstText(kBurst - 1)));
  };
  WhileABoxIsUp box([&] { PushBurst(); }, last, 60s);
  RaiseTheBox();
  ASSERT_TRUE(RunUntil([&] { return box.answered() && !QApplication::activeModalWidget(); }, 90s));
  EXPECT_TRUE(box.doneWhileUp());

  for (const std::string& history : {HistoryOf(2), GroupHistory()})
    EXPECT_EQ(BurstLines(history), BurstBegun(kBurst)) << history;
  // The agent still answers: the user's reply reaches peer2, once he is
  // online to take it, and the next message comes in.
  EXPECT_TRUE(AM->_CPortalSlave1->CoreConnected());
  SessionOwner peer2;
  SignIn(peer2, "peer2");
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->GetChatPref(false)->GetCount() == 1; }));
  ASSERT_NE(WindowOf(2), nullptr);
  TChatSingle_Kove& window = *WindowOf(2);
  window.show();
  window.SendText->clear();
  TypeAndEnter(window.SendText, QStringLiteral("got them all"));
  EXPECT_TRUE(Says(peer2, 1, "got them all"));
  ASSERT_EQ(Push(2, "after the burst"), 1);
  EXPECT_TRUE(RunUntil([] { return HasLine(*WindowOf(2), "peer2", "after the burst"); }));
}

INSTANTIATE_TEST_SUITE_P(Boxes, BoxWhileMessagesArrive,
                         testing::Values(BoxCase{"TooManyWindows", 249}, BoxCase{"MediaClientMissing", 136},
                                         BoxCase{"StrangerQuestion", 250}, BoxCase{"CodePageRefusal", 384}),
                         [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

// Runs `action` once, when `widget` is next shown: before the desktop has
// seen the window, so before it can activate it.
class WhenShown : public QObject {
 public:
  WhenShown(QWidget* widget, std::function<void()> action) : action_(std::move(action)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && action_) std::exchange(action_, nullptr)();
    return false;
  }

 private:
  std::function<void()> action_;
};

// Another chat that comes while the question about a stranger is up does not
// take his place: after Yes the stranger's window is the one in front, also
// when the user says Yes just as the other chat's popup shows, so that the
// desktop activates the popup only after the stranger's window.
TEST_F(Chat, YesBringsTheStrangersWindowThoughAnotherChatCameMeanwhile) {
  SessionOwner bob, carol;
  SignIn(bob, "bob");
  SignIn(carol, "carol");
  carol.session->send_KOVE_SEND_MSG(1, "please add me");
  ASSERT_TRUE(RunUntil([] { return AM->ChatIndicatorOn() && WindowOf(3) && ChatInf->isVisible(); }));
  bool answeredWithBobShown = false;
  WhenShown bobsPopup(ChatInf, [&] {
    auto* box = qobject_cast<foundation::TKOVEMSGBOX*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    answeredWithBobShown = WindowOf(2) && HasLine(*WindowOf(2), "bob Tester", "meanwhile");
    box->findChild<QPushButton*>(QStringLiteral("ConYes"))->click();
  });
  // Answered by the popup's showing; by the box itself only if bob's line never came.
  WhileABoxIsUp box(
      [&] {
        Settle(300ms);  // the windows the box's showing brought are activated
        bob.session->send_KOVE_SEND_MSG(1, "meanwhile");
      },
      [] { return false; });
  QTest::mouseClick(AM->StatusPanel(1), Qt::LeftButton);
  ASSERT_TRUE(RunUntil([&] { return answeredWithBobShown || box.answered(); }, 15s));
  EXPECT_TRUE(answeredWithBobShown) << "bob's line while the box was up";
  ASSERT_EQ(box.texts().size(), 1);
  EXPECT_TRUE(box.texts()[0].contains(QStringLiteral("carol"))) << box.texts()[0].toStdString();

  const auto added = agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice");
  ASSERT_NE(added, nullptr);
  EXPECT_THAT(added->User_list().value_or(StringList{}), testing::Contains("3"));
  EXPECT_TRUE(RunUntil([] { return QApplication::activeWindow() == WindowOf(3); }))
      << "in front: " << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "")
      << ", the stranger's window " << (WindowOf(3) && WindowOf(3)->isVisible() ? "shown" : "hidden");
}

// --- the group window --------------------------------------------------------------------------

class ThreeContacts : public Chat {
 protected:
  ThreeContacts()
      : Chat({User(1, "alice", {2, 3, 4}), User(2, "bob", {1}), User(3, "carol", {1}), User(4, "dave", {1})}) {}
};

TEST_F(ThreeContacts, OneMessageGoesToEachChosenRecipient) {
  SessionOwner bob, carol, dave;
  SignIn(bob, "bob");
  SignIn(carol, "carol");
  SignIn(dave, "dave");
  ASSERT_TRUE(RunUntil([] {
    auto online = AM->_CPortalSlave1->GetChatPref(false);
    return online && online->GetCount() == 3;
  }));
  AM->CHATClick();
  ASSERT_TRUE(Chat_Kove->isVisible());
  QTableWidget& list = *Chat_Kove->PrefList;
  ASSERT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.item(0, 1)->text(), "bob Tester");
  EXPECT_EQ(list.item(2, 2)->text(), "4");
  EXPECT_FALSE(Chat_Kove->send_btn->isEnabled());

  QTest::keyClicks(Chat_Kove->SendText, QStringLiteral("Hello all"));
  EXPECT_FALSE(Chat_Kove->send_btn->isEnabled());  // nobody chosen
  for (int row = 0; row < 3; ++row)
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualRect(list.model()->index(row, 1)).center());
  ASSERT_TRUE(Chat_Kove->send_btn->isEnabled());
  QTest::mouseClick(Chat_Kove->send_btn, Qt::LeftButton);

  EXPECT_TRUE(Says(bob, 1, "Hello all"));
  EXPECT_TRUE(Says(carol, 1, "Hello all"));
  EXPECT_TRUE(Says(dave, 1, "Hello all"));
  EXPECT_EQ(Chat_Kove->SendText->toPlainText(), "");
  EXPECT_EQ(Lines(*Chat_Kove).filter("Hello all").size(), 1);
  for (int id : {2, 3, 4}) {
    ASSERT_NE(WindowOf(id), nullptr) << id;
    EXPECT_TRUE(HasLine(*WindowOf(id), "alice Tester", "Hello all")) << id;
  }

  // A refill while the window shows keeps the user's choice.
  list.clearSelection();
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 1)).center());
  AM->AddUserToChatList(true, false);
  EXPECT_EQ(AM->GetSelectedUserID(&list)->front(), "3");

  // Two lines typed become one.
  Chat_Kove->SendText->setPlainText(QStringLiteral("two\nparts"));
  QTest::keyClick(Chat_Kove->SendText, Qt::Key_Return);
  EXPECT_TRUE(Says(carol, 1, "twoparts"));
}

// Column 0 shows each contact's presence and follows it while the window is
// open; a click on the picture chooses its row. A list filled while the
// window was closed holds the contacts online when it opens.
TEST_F(ThreeContacts, RecipientPicturesFollowPresenceAndAClickOnOneChoosesItsRow) {
  SessionOwner bob, carol;
  SignIn(bob, "bob");
  SignIn(carol, "carol");
  ASSERT_TRUE(RunUntil([] {
    auto online = AM->_CPortalSlave1->GetChatPref(false);
    return online && online->GetCount() == 2;
  }));
  AM->CHATClick();
  QTableWidget& list = *Chat_Kove->PrefList;
  ASSERT_EQ(list.rowCount(), 2);
  ASSERT_NE(AM->online.toImage(), AM->dnd.toImage());
  auto picture = [&](int row) {
    const QTableWidgetItem* cell = list.item(row, 0);
    return cell ? cell->data(Qt::DecorationRole).value<QPixmap>().toImage() : QImage();
  };
  EXPECT_EQ(picture(0), AM->online.toImage());
  EXPECT_EQ(picture(1), AM->online.toImage());

  bob.session->send_KOVE_CHANGE_ST_REQ(2, false);
  EXPECT_TRUE(RunUntil([&] { return picture(0) == AM->dnd.toImage(); }));
  EXPECT_EQ(list.item(0, 2)->text(), "2");
  EXPECT_EQ(picture(1), AM->online.toImage());

  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
  ASSERT_NE(AM->GetSelectedUserID(&list), nullptr);
  EXPECT_THAT(*AM->GetSelectedUserID(&list), ElementsAre("3"));

  Chat_Kove->close();
  SessionOwner dave;
  SignIn(dave, "dave");
  ASSERT_TRUE(RunUntil([] { return AM->_CPortalSlave1->GetChatPref(false)->GetCount() == 3; }));
  AM->CHATClick();
  ASSERT_EQ(list.rowCount(), 3);
  EXPECT_EQ(list.item(2, 1)->text(), "dave Tester");
  EXPECT_EQ(picture(2), AM->online.toImage());
}

TEST_F(ThreeContacts, WithNobodyOnlineTheListEmptiesAndTheTextStays) {
  AM->CHATClick();
  EXPECT_EQ(Chat_Kove->PrefList->rowCount(), 0);
  TypeAndEnter(Chat_Kove->SendText, QStringLiteral("anyone?"));
  EXPECT_FALSE(Chat_Kove->send_btn->isEnabled());
  EXPECT_THAT(Chat_Kove->SendText->toPlainText().toStdString(), HasSubstr("anyone?"));
  EXPECT_TRUE(Lines(*Chat_Kove).isEmpty());
}

// --- the popup -----------------------------------------------------------------------------------

struct AddCase {
  const char* name;
  int contactMode;  // 0: added at once; else asked for
};

class PopupAdd : public Chat, public testing::WithParamInterface<AddCase> {};

TEST_P(PopupAdd, AddsTheStrangerOrComposesARequest) {
  SessionOwner carol;
  SignIn(carol, "carol");
  carol.session->send_KOVE_SEND_MSG(1, "please add me");
  ASSERT_TRUE(RunUntil([] { return ChatInf->isVisible() && ChatInf->Id == 3; }));
  ChatInf->ContactMode = GetParam().contactMode;
  QTest::mouseClick(ChatInf->Add_pref, Qt::LeftButton);
  if (GetParam().contactMode != 0) {
    ASSERT_TRUE(InvConta->isVisible());
    EXPECT_EQ(InvConta->NameC->text(), "carol Tester");
    EXPECT_EQ(InvConta->DbIdInv->text(), "3");
    EXPECT_EQ(InvConta->InvRow, -1);
    EXPECT_TRUE(ChatInf->isVisible());
    EXPECT_FALSE(agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice", 300ms));
  } else {
    EXPECT_TRUE(agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice"));
    EXPECT_FALSE(ChatInf->isVisible());
    EXPECT_FALSE(ChatInf->chk->isActive());
    EXPECT_TRUE(RunUntil([] { return AM->_CPortalSlave1->IsPreferred(3); }));
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, PopupAdd, testing::Values(AddCase{"Direct", 0}, AddCase{"Request", 1}),
                         [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.name); });

TEST_F(Chat, TheIndicatorAsksAboutAStrangerBeforeAddingHim) {
  SessionOwner carol;
  SignIn(carol, "carol");
  carol.session->send_KOVE_SEND_MSG(1, "hi there");
  ASSERT_TRUE(RunUntil([] { return AM->ChatIndicatorOn(); }));
  {
    BoxAnswerer no(BoxAnswerer::Answer::Second);
    QTest::mouseClick(AM->StatusPanel(1), Qt::LeftButton);
    ASSERT_EQ(no.texts().size(), 1);
    EXPECT_EQ(no.texts()[0].toStdString(),
              "You received a message from \"carol Tester\"\n\nDo you wish to add \"carol Tester\"\n"
              "to your contact list?");
  }
  EXPECT_FALSE(AM->ChatIndicatorOn());
  EXPECT_FALSE(agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice", 300ms));
  carol.session->send_KOVE_SEND_MSG(1, "hello?");
  ASSERT_TRUE(RunUntil([] { return AM->ChatIndicatorOn(); }));
  {
    BoxAnswerer yes;
    QTest::mouseClick(AM->StatusPanel(1), Qt::LeftButton);
    EXPECT_EQ(yes.texts().size(), 1);
  }
  EXPECT_TRUE(agent.server()->WaitFor<serverlink::TMessageKOVE_SAVE_PREF_REQ>("alice"));
}

TEST_F(Chat, ThePopupRingsWithoutWaitingAndClosesAfterItsTime) {
  ChatInf->ChatInfo = true;
  ChatInf->Msg->setText(QStringLiteral("text"));
  AM->_ringchat_enabled = false;
  ChatInf->DefineChkTimeout(1);
  ChatInf->show();
  EXPECT_TRUE(sound.calls.empty());
  // No task bar on this screen: the corner of the monitor.
  const QRect monitor = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(ChatInf->pos(), QPoint(monitor.right() + 1 - 190, monitor.bottom() + 1 - 130));
  EXPECT_TRUE(RunUntil([] { return !ChatInf->isVisible(); }, 3s));

  AM->_ringchat_enabled = true;
  ChatInf->show();
  using Sound = platform::RecordingSoundPlayer;
  EXPECT_THAT(sound.calls, ElementsAre(Sound::beep(440, 100), Sound::beep(880, 100),
                                       Sound::sound(QString::fromStdString(AM->pellicorringchatpath))));
  // A new time-out applies to the running timer.
  ChatInf->DefineChkTimeout(30);
  EXPECT_EQ(ChatInf->chk->interval(), 30000);
  EXPECT_TRUE(ChatInf->chk->isActive());
  QTest::mouseClick(ChatInf->CloseBtn, Qt::LeftButton);
  EXPECT_FALSE(ChatInf->isVisible());
  EXPECT_FALSE(ChatInf->chk->isActive());
}

// A double click on the popup opens the chat the message belongs to.
class PopupDoubleClick : public Chat, public testing::WithParamInterface<bool> {};

TEST_P(PopupDoubleClick, OpensTheChatOfTheMessage) {
  const bool fromServer = GetParam();
  SessionOwner bob;
  if (fromServer) {
    ASSERT_EQ(agent.server()->PushNotice("alice", "look here"), 1);
  } else {
    SignIn(bob, "bob");
    bob.session->send_KOVE_SEND_MSG(1, "look here");
  }
  ASSERT_TRUE(RunUntil([] { return ChatInf->isVisible(); }));
  QWidget* chat = fromServer ? static_cast<QWidget*>(Chat_Kove) : WindowOf(2);
  ASSERT_NE(chat, nullptr);
  ASSERT_TRUE(!chat->isVisible() || chat->isMinimized()) << "the chat is not in front yet";
  QTest::mouseDClick(ChatInf->Image2, Qt::LeftButton);
  EXPECT_TRUE(chat->isVisible());
  EXPECT_FALSE(chat->isMinimized());
  EXPECT_FALSE(ChatInf->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Senders, PopupDoubleClick, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Server" : "Contact");
                         });

TEST_F(Chat, APopupForAStrangerAlreadyAskedNamesHim) {
  ChatInf->ChatInfo = false;
  ChatInf->AlreadyInvited = true;
  ChatInf->EntireFromName = "carol Tester";
  ChatInf->show();
  EXPECT_FALSE(ChatInf->Add_pref->isVisibleTo(ChatInf));
  EXPECT_EQ(ChatInf->whatabout->text(), "\"carol Tester\"\r\nis invited in your contact");
  EXPECT_TRUE(ChatInf->whatabout->font().bold());
  QTest::mouseDClick(ChatInf->Image2, Qt::LeftButton);
  EXPECT_FALSE(ChatInf->isVisible());
}

// --- the contact list and the windows -------------------------------------------------------------

TEST_F(ThreeContacts, AWindowGoesWhenItsPeerLeavesTheContacts) {
  SessionOwner bob;
  SignIn(bob, "bob");
  bob.session->send_KOVE_SEND_MSG(1, "hello");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  QPointer<TChatSingle_Kove> window = WindowOf(2);
  ASSERT_FALSE(window->Fnewpref);

  // What the removal from contacts asks of the server; carol and dave stay.
  auto remove = std::make_unique<StringList>(StringList{"2"});
  AM->_CPortalSlave1->send_KOVE_SAVE_PREF_REQ(remove, false, "");
  ASSERT_TRUE(RunUntil([] { return !AM->_CPortalSlave1->IsPreferred(2); }));
  EXPECT_TRUE(RunUntil([&] { return window.isNull(); })) << "bob's window is still there";
  EXPECT_EQ(WindowOf(2), nullptr);

  bob.session->send_KOVE_SEND_MSG(1, "still there?");
  ASSERT_TRUE(RunUntil([] { return WindowOf(2) != nullptr; }));
  EXPECT_TRUE(WindowOf(2)->Fnewpref) << "bob writes as a stranger now";
}

// With the second server on, each window's caption names its account's server.
TEST(ChatCaption, WithTheSecondServerItNamesTheServerOfTheWindowsAccount) {
  AgentFixture agent({User(1, "alice", {3}), User(2, "bob", {3}), User(3, "carol", {1, 2})});
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
    s.talk_server_address2 = "localhost";
  });
  agent.Start();
  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  SessionOwner carol;
  ASSERT_TRUE(testsupport::SignedIn(agent.server(), carol, "carol"));
  carol.session->send_KOVE_SEND_MSG(1, "to alice");
  carol.session->send_KOVE_SEND_MSG(2, "to bob");
  ASSERT_TRUE(RunUntil([] { return WindowOf(3, 1) && WindowOf(3, 2); }));
  EXPECT_EQ(WindowOf(3, 1)->windowTitle().toStdString(), "carol Tester@127.0.0.1");
  EXPECT_EQ(WindowOf(3, 2)->windowTitle().toStdString(), "carol Tester@localhost");
}

}  // namespace
