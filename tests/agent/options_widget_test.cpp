// The options dialog: what a save refuses, what it writes, the other windows'
// new language and Reset by tab.
#include "support/agentfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

#include "agent/dialogs/koveoption.h"
#include "agent/forms.h"
#include "foundation/texts.h"
#include "platform/autostart.h"
#include "platform/profile.h"
#include "serverlink/session/tcportalslave.h"

namespace {

using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using namespace std::chrono_literals;

QString Text(int id) { return MSG_LKoveMsgStr(id, 0); }

// A message without the blanks and line breaks the message box may add.
QString Unbroken(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

// Binary mode keeps the \r\n that some tests look for. A file that cannot be opened reads as
// empty, so equal results alone do not show that it exists.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A miss is reported by name and still returns null, which callers use unchecked, so the names
// passed here must follow the dialog's object names.
template <class W>
W* Control(const char* name) {
  W* control = KOVEOPTION->findChild<W*>(QLatin1String(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}

// Key events make the box's validator act and textEdited fire, as for a user; setText would skip
// both. Empty text leaves the box cleared.
void Type(const char* box, const QString& text) {
  QLineEdit* edit = Control<QLineEdit>(box);
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so it is
// emitted by hand, even when the index was current already.
void Choose(const char* list, int index) {
  QComboBox* combo = Control<QComboBox>(list);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

class Options : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.WriteClientConfig("[COMMUNICATION]\nType=1\n");
    agent.Start();
    AM->Option1Click();
    ASSERT_TRUE(KOVEOPTION->isVisible());
  }
  void TearDown() override { platform::removeAutostart("ConferenceHovrel"); }

  // Closed with Exit and opened again: the controls show the store.
  static void Reopen() {
    // click() needs no visible window, so this also serves after a save that has already closed
    // the dialog.
    Control<QPushButton>("EXIT_INI")->click();
    AM->Option1Click();
  }
  // Save, with every message box answered; the boxes' texts.
  static QStringList Save() {
    // The answerer stands before the click, so a box that holds up the click's handler gets its
    // answer too; the 100 ms afterwards catch boxes that come later from the event loop. An empty
    // list means the save met no objection.
    BoxAnswerer answerer;
    Control<QPushButton>("SAVE_INI")->click();
    testsupport::Settle(100ms);
    // The box breaks long texts into lines of 40.
    QStringList texts = answerer.texts();
    for (QString& text : texts) text = Unbroken(text);
    return texts;
  }

  AgentFixture agent;
};

struct BadValue {
  const char* name;
  std::function<void()> arrange;
  QString message;
};

TEST_F(Options, AFailedCheckShowsItsMessageAndChangesNothing) {
  const QString general = Text(51) + QStringLiteral(": ");
  const QString advanced = Text(368) + QStringLiteral(": ");
  const QString manual = Text(202) + QStringLiteral(": ");
  // The port is captured by value because the steps run later, inside the loop. Their order
  // matters: the address and port boxes are enabled only after index 1, WEBUse and the ProxyUse
  // tick. The click sets that tick because each case starts from the unchanged store, where it is
  // off.
  const auto proxyPort = [](const QString& port) {
    return [port] {
      Choose("G_CM", 1);
      Control<QRadioButton>("WEBUse")->click();
      Control<QCheckBox>("ProxyUse")->click();
      Type("P_A2", QStringLiteral("proxy.example.org"));
      Type("P_P2", port);
    };
  };
  // Numbers are tried just outside their ranges: 0 and 501 for 1..500, 151 for 1..150, 0 and 65536
  // for 1..65535. Those messages end with the range; letters, blanks and an empty box get a text
  // without it.
  const BadValue cases[] = {
      {"letters are no duration", [] { Type("DuratConf", QStringLiteral("abc")); }, general + Text(240)},
      {"blank server", [] { Type("CM_S", QStringLiteral("   ")); }, Text(135) + QStringLiteral(": ") + Text(233)},
      {"search limit 0", [] { Type("LIMSEEd", QStringLiteral("0")); }, advanced + Text(276) + " (1..500)"},
      {"search limit 501 unticked",
       [] {
         // Unticking the limit does not spare its number the range check.
         Type("LIMSEEd", QStringLiteral("501"));
         Control<QCheckBox>("LIMSE")->setChecked(false);
       },
       advanced + Text(276) + " (1..500)"},
      {"empty search limit", [] { Type("LIMSEEd", QString()); }, advanced + Text(276)},
      {"151 chat messages", [] { Type("MaxMsgEdt", QStringLiteral("151")); }, general + Text(380) + " (1..150)"},
      {"proxy port 65536", proxyPort(QStringLiteral("65536")), manual + Text(199) + " (1..65535)"},
      {"proxy port 0", proxyPort(QStringLiteral("0")), manual + Text(199) + " (1..65535)"},
      {"no proxy address",
       [proxyPort] {
         proxyPort(QStringLiteral("8080"))();
         Type("P_A2", QStringLiteral(" "));
       },
       manual + Text(235)},
  };
  const std::string before = FileBytes(agent.settingsPath());
  const std::string clientBefore = FileBytes(agent.clientFolder() + "ConfigZT.ini");
  const int levelBefore = AM->_CPortalSlave->LogLevel();
  for (const BadValue& bad : cases) {
    SCOPED_TRACE(bad.name);
    Reopen();
    bad.arrange();
    // A valid change beside the bad one: a save that applied its settings one by one could let
    // level 5 through. It is looked for in the file, the running session and the store.
    Choose("G_LL", 5);
    EXPECT_EQ(Save().join("|").toStdString(), Unbroken(bad.message).toStdString());
    EXPECT_TRUE(KOVEOPTION->isVisible());
    EXPECT_EQ(FileBytes(agent.settingsPath()), before);
    EXPECT_EQ(FileBytes(agent.clientFolder() + "ConfigZT.ini"), clientBefore);
    EXPECT_EQ(AM->_CPortalSlave->LogLevel(), levelBefore);
    EXPECT_EQ(AM->_IniMngKOVE->log_level, 0) << "the store keeps its value too";
  }
}

TEST_F(Options, AValidSaveWritesBothFilesAndTheAutostartEntry) {
  Type("MaxMsgEdt", QStringLiteral("150"));
  Type("LIMSEEd", QStringLiteral("500"));
  Type("DuratConf", QStringLiteral("0"));
  Control<QCheckBox>("AUSTART")->setChecked(true);
  Control<QCheckBox>("Enablesscb")->setChecked(true);
  // The tick without an address is no reason to refuse: the save goes through and stores the
  // second server as off.
  Type("ssaddredit", QString());
  Choose("G_CM", 1);
  Control<QRadioButton>("WEBUse")->click();
  Control<QCheckBox>("ProxyUse")->click();
  Control<QCheckBox>("ProxyAuthUse")->click();
  Type("P_A2", QStringLiteral("proxy.example.org"));
  Type("P_P2", QStringLiteral("3128"));
  Type("P_U2", QStringLiteral("walter"));
  Type("P_PAS2", QStringLiteral("hidden-word"));
  Choose("G_LL", 4);
  EXPECT_EQ(Save(), QStringList());
  EXPECT_FALSE(KOVEOPTION->isVisible());

  // The default of -1 is none of the saved values, so a missing key cannot pass for a stored 0.
  const platform::Profile file(agent.settingsPath());
  EXPECT_EQ(file.readInteger("chatmessages", "chat_msg_toshow", -1), 150);
  EXPECT_EQ(file.readInteger("searchlimit", "search_limit", -1), 500);
  EXPECT_EQ(file.readInteger("conference", "duration", -1), 0);
  EXPECT_EQ(file.readInteger("secondsrv", "enabless", -1), 0) << "no second server without its address";
  EXPECT_EQ(file.readInteger("general", "log_level", -1), 4);
  EXPECT_EQ(AM->_CPortalSlave->LogLevel(), 4);
  EXPECT_EQ(file.readString("FERROLINKTUNNEL", "PROXY_ADDR", ""), "proxy.example.org");
  EXPECT_EQ(file.readInteger("FERROLINKTUNNEL", "PROXY_PORT", -1), 3128);
  // The stored type runs opposite to the list: index 1 is written as Type 0, and index 0 as Type
  // 1.
  EXPECT_EQ(file.readInteger("COMMUNICATION", "Type", -1), 0);
  EXPECT_EQ(file.readInteger("COMMUNICATION", "Mode", -1), 1);
  EXPECT_EQ(FileBytes(agent.settingsPath()).find("hidden-word"), std::string::npos) << "the password is scrambled";
  const platform::Profile client(agent.clientFolder() + "ConfigZT.ini");
  EXPECT_EQ(client.readInteger("FERROLINKTUNNEL", "USE_PROXY_AUTH", -1), 1);
  EXPECT_EQ(client.readString("FERROLINKTUNNEL", "PROXY_ADDR", ""), "proxy.example.org");
  EXPECT_FALSE(platform::autostartProgram("ConferenceHovrel").empty());

  Reopen();
  Control<QCheckBox>("AUSTART")->setChecked(false);
  EXPECT_EQ(Save(), QStringList());
  EXPECT_TRUE(platform::autostartProgram("ConferenceHovrel").empty());
}

// While the dialog is open a chat window keeps its size, the tray menu
// turns the call ring off and the configurator stores a proxy: a save writes
// the one value changed in the dialog and leaves all of theirs.
TEST_F(Options, ASaveWritesOnlyWhatWasChangedInTheDialog) {
  const std::string client = agent.clientFolder() + "ConfigZT.ini";
  {
    // Writes through a second store object, so the new chat size does not pass through the agent's
    // own. A save that wrote its whole store out would put the old size back.
    TIniMngKOVE chat;
    chat.SetFile(agent.settingsPath());
    chat.WriteDimensionChat(640, 320, 40, 50);
  }
  AM->callalarmClick();
  platform::Profile(client).writeString("FERROLINKTUNNEL", "PROXY_ADDR", "10.1.1.1");
  // Read after the outside changes, which are therefore part of what must survive. The two
  // assertions make sure they are in the file; otherwise the comparison would prove nothing about
  // them.
  const std::string agentBefore = FileBytes(agent.settingsPath()), clientBefore = FileBytes(client);
  ASSERT_NE(agentBefore.find("ring=0\r\n"), std::string::npos);
  ASSERT_NE(agentBefore.find("WidthChat=640\r\n"), std::string::npos);

  Type("TopicConf", QStringLiteral("Weekly"));
  EXPECT_EQ(Save(), QStringList());
  std::string expected = agentBefore;
  // The 8 characters are "topic=" and the line end, 6 + 2. The whole file is compared, so a
  // reordered key or an extra line fails as well. Without an empty topic line find returns npos
  // and replace throws.
  expected.replace(expected.find("topic=\r\n"), 8, "topic=Weekly\r\n");
  EXPECT_EQ(FileBytes(agent.settingsPath()), expected);
  EXPECT_EQ(FileBytes(client), clientBefore);
  EXPECT_EQ(AM->_IniMngKOVE->ring, 0);
}

TEST_F(Options, WithoutTheClientsFileOnlyTheAgentsIsWritten) {
  std::remove((agent.clientFolder() + "ConfigZT.ini").c_str());
  Type("TopicConf", QStringLiteral("Weekly"));
  EXPECT_EQ(Save(), QStringList());
  EXPECT_EQ(platform::Profile(agent.settingsPath()).readString("conference", "topic", ""), "Weekly");
  EXPECT_FALSE(platform::Profile(agent.clientFolder() + "ConfigZT.ini").fileExists());
}

// A file the save cannot write stops it before either file changes: the
// settings in use and both files stay as they were, and the user is told.
TEST_F(Options, AFileThatCannotBeWrittenStopsTheSaveBeforeEitherChanges) {
  const std::string client = agent.clientFolder() + "ConfigZT.ini";
  // The dialog shows the manual type; the client's file holds the same.
  platform::Profile(client).writeInteger("COMMUNICATION", "Type", 0);
  ASSERT_EQ(AM->_IniMngKOVE->Comtype, 0);
  // Each file is blocked in turn. With the client's blocked the agent's could still be written, so
  // this round catches a save that does not try both files first.
  for (const std::string& blocked : {client, agent.settingsPath()}) {
    SCOPED_TRACE(blocked);
    const std::string agentBefore = FileBytes(agent.settingsPath()), clientBefore = FileBytes(client);
    const int typeBefore = AM->_IniMngKOVE->Comtype;
    // The engine's lock beside the file cannot be opened.
    const QString lock = QString::fromStdString(blocked + ".lock");
    // A lock file may be left from an earlier save. A directory in its place makes opening it for
    // writing fail, even for root, whom file permissions would not stop.
    QFile::remove(lock);
    ASSERT_TRUE(QDir().mkdir(lock));
    // The topic goes to the agent's file and the type, index 0 for Type 1, to the client's as
    // well, so both files have a change waiting.
    Type("TopicConf", QStringLiteral("Weekly"));
    Choose("G_CM", 0);

    EXPECT_EQ(Save(), QStringList{Unbroken(Text(108))});
    EXPECT_TRUE(KOVEOPTION->isVisible());
    EXPECT_EQ(FileBytes(agent.settingsPath()), agentBefore);
    EXPECT_EQ(FileBytes(client), clientBefore);
    EXPECT_EQ(AM->_IniMngKOVE->topic, "");
    EXPECT_EQ(AM->_IniMngKOVE->Comtype, typeBefore);

    ASSERT_TRUE(QDir().rmdir(lock));
    EXPECT_EQ(Save(), QStringList());
    EXPECT_EQ(platform::Profile(agent.settingsPath()).readString("conference", "topic", ""), "Weekly");
    EXPECT_EQ(platform::Profile(client).readInteger("COMMUNICATION", "Type", -1), 1);
    // As it was for the next case.
    Reopen();
    Type("TopicConf", QString());
    Choose("G_CM", 1);
    ASSERT_EQ(Save(), QStringList());
    AM->Option1Click();
  }
}

// While it lives, no file of the program may grow beyond `bytes`: a write
// past it fails, as on a full disk, instead of ending the program.
class FileSizeLimit {
 public:
  // The signal is ignored before the limit is set, since SIGXFSZ ends the process by default;
  // ignored, it lets the write fail with EFBIG. Only the soft limit is lowered, because a process
  // without privileges could not raise the hard one again. The limit holds for the whole process,
  // so keep the object's scope small.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first, so no write can meet it with the signal's default action in force
  // again.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*previous_)(int) = SIG_DFL;
};

// Both files pass the trial, then the media client's file cannot be written
// whole: the disk takes no more bytes than that file holds already. The
// agent's file, written first, and the settings in use go back as they were.
TEST_F(Options, AWriteThatFailsAfterTheTrialLeavesTheStoreAndBothFilesAsTheyWere) {
  const std::string client = agent.clientFolder() + "ConfigZT.ini";
  std::string big = "[COMMUNICATION]\r\nType=1\r\n";
  // Each line has 1004 bytes, 2 + 1000 + 2, so 4096 of them make about 4.1 million. A limit just
  // above that size leaves the much smaller agent's file free to be written, and only the client's
  // can fail.
  for (int line = 0; line < 4096; ++line) big += "; " + std::string(1000, 'x') + "\r\n";
  agent.WriteClientConfig(big);
  const std::string agentBefore = FileBytes(agent.settingsPath()), clientBefore = FileBytes(client);
  const TIniMngKOVE& store = *AM->_IniMngKOVE;
  const int typeBefore = store.Comtype, proxyBefore = store.USE_PROXY;
  const std::string addressBefore = store.PROXY_ADDR;
  const std::string address = std::string(52, 'p') + ".example.org";  // as long as the box takes
  Type("TopicConf", QStringLiteral("Weekly"));
  Choose("G_CM", 1);
  Control<QRadioButton>("WEBUse")->click();
  Control<QCheckBox>("ProxyUse")->click();
  Type("P_A2", QString::fromStdString(address));
  Type("P_P2", QStringLiteral("3128"));
  Choose("G_LL", 4);

  {
    // The new address has 52 + 12 = 64 characters, far more than the 8 bytes left over here. The
    // limit ends with this block, so the later save has room.
    const FileSizeLimit disk(clientBefore.size() + 8);
    EXPECT_EQ(Save(), QStringList{Unbroken(Text(108))});
  }
  EXPECT_TRUE(KOVEOPTION->isVisible());
  EXPECT_EQ(FileBytes(agent.settingsPath()), agentBefore);
  EXPECT_EQ(FileBytes(client), clientBefore);
  EXPECT_EQ(store.topic, "");
  EXPECT_EQ(store.Comtype, typeBefore);
  EXPECT_EQ(store.USE_PROXY, proxyBefore);
  EXPECT_EQ(store.PROXY_ADDR, addressBefore);
  EXPECT_EQ(store.log_level, 0);
  EXPECT_EQ(AM->_CPortalSlave->LogLevel(), 0);

  // With room on the disk the same values are saved.
  EXPECT_EQ(Save(), QStringList());
  EXPECT_EQ(platform::Profile(agent.settingsPath()).readString("conference", "topic", ""), "Weekly");
  EXPECT_EQ(platform::Profile(client).readString("FERROLINKTUNNEL", "PROXY_ADDR", ""), address);
  EXPECT_EQ(store.log_level, 4);
}

TEST_F(Options, ANewLanguageRelabelsEveryWindowInOrderAndTheSameOneNone) {
  QStringList relabelled;
  KOVEOPTION->OnRelabel = [&](const QString& form) { relabelled << form; };
  Choose("G_L", 0);
  EXPECT_EQ(Save(), QStringList());
  EXPECT_EQ(relabelled, QStringList()) << "English was the language already";

  Reopen();
  Choose("G_L", 1);
  EXPECT_EQ(Save(), QStringList());
  // The main window comes last. The dialog itself is not in the list, although its own Save button
  // must have changed too, as the last check shows.
  const QStringList order = {"KOVECALL", "Chat_Kove",  "ChatInf", "ConfKove", "KOVEINFO", "KOVEClient", "AUTHPROXY",
                             "BOXUPDATE", "ExtPostInvite", "KOVELOG", "InvConta", "InvSend",  "InvRecv",   "AM"};
  QStringList names;
  for (const QString& form : relabelled) names << (form == AM->objectName() ? QStringLiteral("AM") : form);
  EXPECT_EQ(names, order);
  EXPECT_EQ(AM->lang, 1);
  EXPECT_EQ(Control<QPushButton>("SAVE_INI")->text(), MSG_LKoveMsgStr(76, 1));
}

TEST_F(Options, ResetChangesOnlyTheTabThatShows) {
  // Neither number is a default of Reset, which brings 30 and 100, so a box left alone can be told
  // from one that was reset.
  Type("MaxMsgEdt", QStringLiteral("12"));
  Type("LIMSEEd", QStringLiteral("7"));
  Control<QCheckBox>("UWL")->setChecked(true);
  auto* tabs = Control<QTabWidget>("MainPagerOpt");
  tabs->setCurrentWidget(Control<QWidget>("AdvancedTab"));
  Control<QPushButton>("RESET")->click();
  EXPECT_EQ(Control<QLineEdit>("LIMSEEd")->text(), QStringLiteral("100"));
  EXPECT_FALSE(Control<QCheckBox>("UWL")->isChecked());
  EXPECT_EQ(Control<QComboBox>("G_LL")->currentIndex(), 2);
  EXPECT_EQ(Control<QLineEdit>("MaxMsgEdt")->text(), QStringLiteral("12")) << "the General tab keeps its value";

  tabs->setCurrentWidget(Control<QWidget>("GeneralTab"));
  Control<QPushButton>("RESET")->click();
  EXPECT_EQ(Control<QLineEdit>("MaxMsgEdt")->text(), QStringLiteral("30"));
  // Reset brings defaults of its own, not the stored values: language index 1 although the agent
  // runs in English, and above, log level 2 where the store has 0.
  EXPECT_EQ(Control<QComboBox>("G_L")->currentIndex(), 1);
  EXPECT_EQ(Control<QLineEdit>("DuratConf")->text(), QStringLiteral("2880"));
  EXPECT_EQ(Control<QLineEdit>("LIMSEEd")->text(), QStringLiteral("100"));
}

TEST_F(Options, TheProxyFieldsFollowTypeModeAndTicks) {
  auto enabled = [](const char* name) { return Control<QWidget>(name)->isEnabled(); };
  Choose("G_CM", 0);
  EXPECT_FALSE(enabled("WEBUse"));
  EXPECT_FALSE(enabled("P_A2"));
  Choose("G_CM", 1);
  // The fields open in a chain: WEBUse enables the proxy tick, that tick the address and port, and
  // ProxyAuthUse the user and password. After a step the test also checks that the next link is
  // still closed.
  Control<QRadioButton>("XJQUse")->click();
  EXPECT_FALSE(enabled("ProxyUse"));
  Control<QRadioButton>("WEBUse")->click();
  EXPECT_TRUE(enabled("ProxyUse"));
  EXPECT_FALSE(enabled("P_A2"));
  Control<QCheckBox>("ProxyUse")->click();
  EXPECT_TRUE(enabled("P_A2"));
  EXPECT_TRUE(enabled("P_P2"));
  EXPECT_FALSE(enabled("P_U2"));
  Control<QCheckBox>("ProxyAuthUse")->click();
  EXPECT_TRUE(enabled("P_PAS2"));
  Control<QCheckBox>("ProxyUse")->click();
  // Unticking the proxy also clears the ProxyAuthUse tick instead of only disabling its fields.
  EXPECT_FALSE(Control<QCheckBox>("ProxyAuthUse")->isChecked());
  EXPECT_FALSE(enabled("P_U2"));
}

}  // namespace
