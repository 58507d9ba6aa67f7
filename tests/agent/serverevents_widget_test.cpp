// The server's per-session settings, its imposed presence, the profile reply,
// a rejection, error texts and the notice of a lost call, as the main window
// shows them; and the update offer an update check brings.
#include "support/agentfixture.h"
#include "support/callpeer.h"
#include "support/httppeers.h"
#include "support/shownhint.h"
#include "support/tempregistry.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "agent/dialogs/boxupdate.h"
#include "agent/dialogs/confkove.h"
#include "agent/statuspanel.h"
#include "foundation/rgnbutton.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "agent/application.h"
#include "serverlink/messages/catalogue_contacts.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::AgentSession;
using agenttest::BoxAnswerer;
using agenttest::Warning;
using agenttest::WarningIsRed;
using testsupport::RunUntil;

QString Text(int id) { return MSG_LKoveMsgStr(id, 0); }

// The change is applied to default-made options and the result returned by value, so a test can
// name just the fields it cares about inside a constructor argument.
conference::ServerOptions Options(const std::function<void(conference::ServerOptions&)>& change) {
  conference::ServerOptions options;
  change(options);
  return options;
}

// An agent already signed in as alice when the constructor returns. The settings are written
// before Start, and the optional callback alters them at that point, before the agent runs.
class SignedInAgent {
 public:
  explicit SignedInAgent(conference::ServerOptions options = {},
                         const std::function<void(TIniMngKOVE&)>& settings = {})
      : agent(std::move(options)) {
    agent.WriteSettings(settings);
    agent.Start();
    // EXPECT rather than ASSERT: a fatal assertion returns from its function, which a constructor
    // does not allow. A failed sign-in is therefore recorded and the test body still runs.
    EXPECT_TRUE(agent.SignIn("alice"));
  }
  AgentFixture agent;
};

TEST(ServerEvents, AnImposedPresenceIsKeptWithoutBeingSentBack) {
  SignedInAgent signedIn;
  AgentFixture& agent = signedIn.agent;
  ASSERT_EQ(agent.server()->ForceStatus("alice", 3), 1);
  ASSERT_TRUE(RunUntil([] { return AM->ShownState() == 3; }));
  EXPECT_TRUE(AM->PerSession(1).FMYStateForced);
  EXPECT_TRUE(AM->Action("CloseOtherQV_m")->isEnabled());
  EXPECT_TRUE(AM->Action("CloseOtherQV_mA")->isEnabled());
  // The wait passes only by running its full half second without such a message. It comes after
  // state 3 is shown, since before that the agent would have had nothing to send back.
  EXPECT_EQ(agent.server()->WaitFor<serverlink::TMessageKOVE_CHANGE_ST_REQ>("alice", 500ms), nullptr)
      << "the server's own state is not sent back to it";

  // State 1 is imposed the same way as 3 but ends the forced condition: the flag falls and both
  // actions are disabled again.
  ASSERT_EQ(agent.server()->ForceStatus("alice", 1), 1);
  ASSERT_TRUE(RunUntil([] { return AM->ShownState() == 1; }));
  EXPECT_FALSE(AM->PerSession(1).FMYStateForced);
  EXPECT_FALSE(AM->Action("CloseOtherQV_m")->isEnabled());
  EXPECT_FALSE(AM->Action("CloseOtherQV_mA")->isEnabled());
}

TEST(ServerEvents, SurnamesFollowTheServersSetting) {
  // Both values are needed: whichever the flag holds at the start, one of the two passes has to
  // see it change. Each pass builds its own server and agent.
  for (const bool surnames : {true, false}) {
    SCOPED_TRACE(surnames);
    SignedInAgent signedIn(Options([&](conference::ServerOptions& o) { o.useSurname = surnames; }));
    EXPECT_TRUE(RunUntil([&] { return AM->_usesurname == surnames; }));
    EXPECT_EQ(AM->PerSession(1)._usesurname, surnames);
  }
}

TEST(ServerEvents, EachSessionKeepsItsOwnSchedulerLink) {
  // Declared before the agent, so it is destroyed after it and the second session does not lose
  // its server first. The blanks around the link are there for the trimming check at the end.
  testsupport::TestServer second(Options([](conference::ServerOptions& o) {
    o.schedulerLink = "  https://second.example.org/plan  ";
  }));
  // The server is started before the settings callback below reads its port.
  ASSERT_TRUE(second.Start());
  AgentFixture agent(Options([](conference::ServerOptions& o) { o.schedulerLink = "https://first.example.org/plan"; }));
  agent.WriteSettings([&](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
    s.talk_port2 = second.port();
  });
  agent.Start();
  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  // Both flags are awaited together, because the two sessions get their settings from different
  // servers and either may come first.
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(2)._useweblink && AM->PerSession(1)._useweblink; }));
  EXPECT_EQ(AM->PerSession(1)._realweblink, "https://first.example.org/plan");
  EXPECT_EQ(AM->PerSession(2)._realweblink, "https://second.example.org/plan") << "trimmed";
}

// The web button opens the server's scheduler unless the settings turn it
// into the mail button.
TEST(ServerEvents, TheServersSchedulerLinkIsLeftAloneWhileTheWebButtonMails) {
  const std::string link = "https://scheduler.example.org/plan";
  for (const int useMail : {0, 1}) {
    SCOPED_TRACE(useMail ? "mail" : "web");
    platform::RecordingProcessRunner runner;
    // Set before the agent starts, so that a link the web button opens is recorded and not handed
    // to a real browser.
    platform::setProcessRunner(&runner);
    AgentFixture agent(Options([&](conference::ServerOptions& o) { o.schedulerLink = link; }));
    agent.WriteSettings();
    // The store's Save leaves use_mail to the options dialog.
    platform::Profile(agent.settingsPath()).writeInteger("weblink", "use_mail", useMail);
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
    // A fixed wait: in the mail pass the flag is expected to stay false, and there is no change to
    // wait for.
    testsupport::Settle(300ms);
    EXPECT_EQ(AM->PerSession(1)._useweblink, useMail == 0);
    EXPECT_EQ(agenttest::ShownHint(AM->KOVE_WEB->toolTip()), useMail ? "Send an e-mail" : "Schedule conferences");
    AM->KOVE_WEBClick();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    if (useMail) EXPECT_TRUE(runner.openedUrls.empty()) << runner.openedUrls.front().toString().toStdString();
    else EXPECT_EQ(runner.openedUrls, std::vector<QUrl>{QUrl(QString::fromStdString(link))});
    // The agent is stopped while the recording runner is still in place; the runner is local to
    // this pass and must be unset before it goes out of scope.
    agent.Stop();
    platform::setProcessRunner(nullptr);
  }
}

TEST(ServerEvents, AnErrorTextIsShownAsTyped) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  // Markup and an ampersand, which a label reading rich text would interpret instead of showing as
  // typed.
  const QString text = QStringLiteral("<b>Proxy</b> & server refused");
  AM->OnDisplayErrorMessage(text);
  ASSERT_TRUE(RunUntil([&] { return Warning() == text; }));
  EXPECT_TRUE(WarningIsRed());
  EXPECT_EQ(AM->WarnMsg->textFormat(), Qt::PlainText);
}

// What the server is given (profiles, defaultProfile) against what the dialog's box must hold
// afterwards (shown, selected).
struct ProfileCase {
  const char* name;
  std::vector<std::string> profiles;
  std::string defaultProfile;
  QStringList shown;
  QString selected;
};

// In the second case four entries shrink to two: " basso. " is trimmed, the empty and the blank
// one are dropped, and the default " alto." still finds "alto." because it is trimmed too. A
// default that is not in the list falls back to the first entry.
TEST(ServerEvents, TheProfileReplyOpensTheCallDialogWithTheServersProfiles) {
  const ProfileCase cases[] = {
      {"default chosen", {"basso.", "medio.", "alto."}, "medio.", {"basso.", "medio.", "alto."}, "medio."},
      {"trimmed, blanks left out", {" basso. ", "", "   ", "alto."}, " alto.", {"basso.", "alto."}, "alto."},
      {"unknown default: the first", {"basso.", "alto."}, "ultra.", {"basso.", "alto."}, "basso."},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SignedInAgent signedIn(Options([&](conference::ServerOptions& o) {
      o.profiles = c.profiles;
      o.defaultProfile = c.defaultProfile;
    }));
    // The click does not show the dialog at once; it appears when the server's reply has come in,
    // hence the wait.
    AM->KOVE_CALLClick();
    ASSERT_TRUE(RunUntil([] { return ConfKove->isVisible(); }));
    QStringList shown;
    for (int i = 0; i < ConfKove->ProfileBox->count(); ++i) shown << ConfKove->ProfileBox->itemText(i);
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(ConfKove->ProfileBox->currentText(), c.selected);
    EXPECT_EQ(ConfKove->Length->text(), QStringLiteral("2880"));
    // The next pass waits for the dialog to become visible, so it must not be left showing.
    ConfKove->hide();
  }
}

// The media client started between the call button and the server's answer:
// its lock tells it runs, whatever the agent last noted.
TEST(ServerEvents, AProfileReplyWhileTheMediaClientRunsOpensNoDialog) {
  SignedInAgent signedIn;
  signedIn.agent.DriveTimersByHand();
  ASSERT_TRUE(agenttest::StartMediaClientWithASession(signedIn.agent));
  // The premise of the test: the client has been started and the agent's note still says it is not
  // running.
  ASSERT_FALSE(AM->_QV_is_running);
  // The request is sent directly instead of through the call button, so what is tested is the
  // handling of the reply alone.
  ASSERT_TRUE(AgentSession().Send_KOVE_PROFILE_REQ());
  ASSERT_TRUE(RunUntil([] { return Warning() == Text(21); }));
  EXPECT_TRUE(WarningIsRed());
  // Handling the reply also corrects the stale note.
  EXPECT_TRUE(AM->_QV_is_running);
  // Gives a dialog that opens late the time to show up before its absence is checked.
  testsupport::Settle(200ms);
  EXPECT_FALSE(ConfKove->isVisible());
  EXPECT_TRUE(agenttest::EndMediaClient());
}

// Noted as running when it no longer does: the dialog opens.
TEST(ServerEvents, AProfileReplyAfterTheMediaClientEndedOpensTheDialog) {
  SignedInAgent signedIn;
  // The stale note is set by hand; no media client is started in this test.
  AM->_QV_is_running = true;
  ASSERT_TRUE(AgentSession().Send_KOVE_PROFILE_REQ());
  EXPECT_TRUE(RunUntil([] { return ConfKove->isVisible(); }));
  EXPECT_NE(Warning(), Text(21));
  ConfKove->hide();
}

TEST(ServerEvents, ARejectionIsALostServer) {
  SignedInAgent signedIn;
  // The handler is called directly, without a rejection from the server. The session must count as
  // disconnected as soon as it returns.
  AM->OnReject(AgentSession());
  EXPECT_FALSE(AgentSession().CoreConnected());
  EXPECT_TRUE(Warning().endsWith(QStringLiteral(": ") + Text(303))) << Warning().toStdString();
  EXPECT_TRUE(WarningIsRed());
}

// The caller, personal and notify go to the lost call handler as they are; onCallsPage picks the
// page shown beforehand.
struct LostCallCase {
  const char* name;
  std::string caller;
  bool personal;
  bool notify;
  bool onCallsPage;
  QString panel;  // empty: the panel stays as it was
};

// The notice needs three things at once: the call is not personal, notify is set, and the calls
// page is not showing. Names are cut after 25 characters: "Bartholomew Maximilian Lo" is exactly
// 25, followed by three dots, while "bob Tester" with 10 stays whole.
TEST(ServerEvents, ANewLostCallIsAnnouncedInTheStatusBar) {
  const LostCallCase cases[] = {
      {"short name", "bob Tester", false, true, false, QStringLiteral("Call from: \"bob Tester\"")},
      {"cut to 25", "Bartholomew Maximilian Longname", false, true, false,
       QStringLiteral("Call from: \"Bartholomew Maximilian Lo...\"")},
      {"own conference", "bob Tester", true, true, false, {}},
      {"without notice", "bob Tester", false, false, false, {}},
      {"calls page showing", "bob Tester", false, true, true, {}},
  };
  SignedInAgent signedIn;
  for (const LostCallCase& c : cases) {
    SCOPED_TRACE(c.name);
    TStatusPanel& panel = *AM->StatusPanel(2);
    // One agent serves all the cases, so text, image and timer are reset before each; otherwise a
    // notice from an earlier case would pass for a new one.
    panel.SetText({});
    panel.SetImageIndex(-1);
    AM->CallTimer->stop();
    AM->MainPager->setCurrentWidget(c.onCallsPage ? AM->CallPager : AM->SearchPager);
    AM->OnBackDoorLostCall(c.personal, c.caller, c.notify);
    EXPECT_EQ(panel.Text(), c.panel);
    // Image, text and timer go together: a notice sets image 3 and starts the timer, a suppressed
    // one leaves the reset values, -1 and stopped.
    EXPECT_EQ(panel.ImageIndex(), c.panel.isEmpty() ? -1 : 3);
    EXPECT_EQ(AM->CallTimer->isActive(), !c.panel.isEmpty());
  }
}

// An installation whose update service answers `reply`, the media client
// allowing updates, and the agent signed in.
class UpdateOffer : public testing::Test {
 protected:
  explicit UpdateOffer(std::string reply = "1$Version 5.2") : service(std::move(reply)) {}
  void SetUp() override {
    // The install folder and the update address are registered before a test starts the agent. The
    // address carries the port of the local service, which was constructed with the fixture.
    registry.install("[SOFTWARE\\Quorvane]\nDir=" + agent.installation().dir() + "\nAutoGet=" + Url() + "\n");
    agent.WriteClientConfig("[GENERAL]\nM_QVUPDATE=1\n");
    platform::setProcessRunner(&runner);
  }
  // The runner is a member and dies with the fixture, so the global pointer to it is cleared
  // first.
  void TearDown() override { platform::setProcessRunner(nullptr); }
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(service.port()) + "/autoget/check.asp";
  }
  // The ASSERT leaves only this helper, not the calling test; after a failed sign-in the test goes
  // on to its next check.
  void SignIn(const std::function<void(TIniMngKOVE&)>& settings = {}) {
    agent.WriteSettings(settings);
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
  }
  bool Offered() {
    return RunUntil([] { return BOXUPDATE->isVisible(); }, 5s);
  }
  // The update choice the settings file holds: wantupdate and lastupdateask.
  std::pair<int, std::string> Stored() {
    // A fresh store object reads the file itself, so the result does not depend on what the
    // running agent holds in memory.
    TIniMngKOVE s;
    s.SetFile(agent.settingsPath());
    s.LoadWantUpdate();
    s.LoadLastUpdateAsk();
    return {s.wantupdate, s.lastupdateask};
  }

  // Declared first and so destroyed last: the service is still there while the agent goes down.
  testsupport::HttpResponder service;
  AgentFixture agent;
  testsupport::TempRegistry registry;
  platform::RecordingProcessRunner runner;
};

TEST_F(UpdateOffer, NoDeclinesForTodayAndTheOfferDoesNotComeBack) {
  SignIn();
  ASSERT_TRUE(Offered());
  EXPECT_TRUE(AM->isVisible()) << "the main window comes up with the offer";
  EXPECT_EQ(AM->_wasclosed, 1);
  BOXUPDATE->ConNO->click();
  EXPECT_FALSE(BOXUPDATE->isVisible());
  // Declining stores today's date and leaves wantupdate at 1, so offers are put off, not switched
  // off.
  EXPECT_EQ(Stored().second, UT_DateForLastUpdate());
  EXPECT_EQ(Stored().first, 1);

  // The restart uses the same settings file, so only the stored date can hold the second offer
  // back. The request count below shows that the service is not even asked.
  agent.Stop();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  testsupport::Settle(1s);
  EXPECT_FALSE(BOXUPDATE->isVisible());
  EXPECT_EQ(service.requests().size(), 1u) << "no second check today";
}

TEST_F(UpdateOffer, NeverAsksAndOnYesStopsOffering) {
  SignIn();
  ASSERT_TRUE(Offered());
  {
    // Answers the confirmation with its second button. The scope ends before the next answerer is
    // made, so that the two do not compete for the same box.
    BoxAnswerer cancel(BoxAnswerer::Answer::Second);
    BOXUPDATE->NeverUpdate->click();
    ASSERT_TRUE(RunUntil([&] { return !cancel.texts().isEmpty(); }));
    EXPECT_EQ(cancel.texts().front(), Text(335));
  }
  // Cancelling takes the tick back, which lets the second click tick the box anew and raise the
  // question again.
  EXPECT_FALSE(BOXUPDATE->NeverUpdate->isChecked());
  EXPECT_TRUE(BOXUPDATE->isVisible());
  EXPECT_EQ(Stored().first, 1);
  {
    BoxAnswerer yes;
    BOXUPDATE->NeverUpdate->click();
    ASSERT_TRUE(RunUntil([] { return !BOXUPDATE->isVisible(); }));
  }
  EXPECT_EQ(Stored().first, 0);
  EXPECT_TRUE(runner.openedUrls.empty());
}

TEST_F(UpdateOffer, ANeverThatCannotBeSavedKeepsTheOfferOpenAndTheBoxUnticked) {
  SignIn();
  ASSERT_TRUE(Offered());
  // A folder where the settings file was: nothing can be written there.
  ASSERT_EQ(std::remove(agent.settingsPath().c_str()), 0);
  // mkpath creates the settings path itself as a folder with a subfolder in it. Being non-empty,
  // it cannot be replaced by renaming a file over it either.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(agent.settingsPath() + "/in-the-way")));
  {
    BoxAnswerer yes;
    BOXUPDATE->NeverUpdate->click();
    ASSERT_TRUE(RunUntil([&] { return !yes.texts().isEmpty(); }));
  }
  // The question has been answered by now; the pause lets a box that closes late be noticed.
  testsupport::Settle(200ms);
  EXPECT_TRUE(BOXUPDATE->isVisible());
  EXPECT_FALSE(BOXUPDATE->NeverUpdate->isChecked());
  EXPECT_EQ(AM->_IniMngKOVE->wantupdate, 1) << "what the file still says";
  // Declining for today still closes the box, although the date cannot be written to the file.
  BOXUPDATE->ConNO->click();
  EXPECT_FALSE(BOXUPDATE->isVisible());
}

// Signal 0 delivers nothing and only tests whether the process exists. ESRCH alone means it is
// gone; a refusal for lack of permission means it is still there. The pid must be numeric text,
// since std::stol throws otherwise.
bool ProcessEnded(const std::string& pid) {
  return ::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH;
}

TEST_F(UpdateOffer, YesClosesTheMediaClientEndsTheAgentAndOpensTheDownload) {
  SignIn();
  ASSERT_TRUE(Offered());
  // The stand-in media client runs as a real process; the recording runner
  // then takes the link the offer opens. The stand-in holds its lock before its
  // window listens, and a close posted in between is lost: its record, written
  // last, says the window is there.
  platform::setProcessRunner(nullptr);
  ASSERT_TRUE(agenttest::StartMediaClientWithASession(agent));
  const auto record = agent.installation().waitForRecord();
  ASSERT_TRUE(record && record->value("pid"));
  // The recording runner is back before Yes is clicked, or the download link would really be
  // opened.
  platform::setProcessRunner(&runner);

  BOXUPDATE->ConYes->click();
  // The link and the agent's end are checked right after the click, without waiting. Only the
  // media client, a separate process, gets up to 10 seconds to finish.
  ASSERT_EQ(runner.openedUrls.size(), 1u);
  // The download address is the check address with its folder swapped: /autoget/check.asp becomes
  // /download/check.asp on the same host and port.
  EXPECT_EQ(runner.openedUrls.front().toString().toStdString(),
            "http://127.0.0.1:" + std::to_string(service.port()) + "/download/check.asp");
  EXPECT_TRUE(agentapp::Terminated());
  EXPECT_TRUE(RunUntil([&] { return ProcessEnded(*record->value("pid")); }, 10s));
  EXPECT_FALSE(agenttest::MediaClientRuns());
}

TEST_F(UpdateOffer, AnAddressThatIsNoWebLinkIsNotOpened) {
  SignIn();
  // The address is replaced and the Yes handler called directly, so the test does not depend on
  // the offer having appeared.
  AM->_QVDownloadURL = "file:///etc/autoget";
  AM->OnUpdateBoxYes();
  EXPECT_TRUE(runner.openedUrls.empty());
  EXPECT_TRUE(runner.calls.empty()) << "no program is started with it";
  // A refused address does not keep the agent running: Yes ends it all the same.
  EXPECT_TRUE(agentapp::Terminated());
}

}  // namespace
