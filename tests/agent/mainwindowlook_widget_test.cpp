// The main window as its user sees it over a session: the call button's
// pictures, the window's width, the search box's placeholder and the status
// line, across sign-ins, calls and a language switch.
#include "support/agentfixture.h"
#include "support/callpeer.h"
#include "support/heldport.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

#include "agent/dialogs/confkove.h"
#include "agent/dialogs/kovecall.h"
#include "agent/dialogs/koveoption.h"
#include "foundation/rgnbutton.h"
#include "foundation/texts.h"
#include "platform/profile.h"
#include "support/tunnelpeers.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using agenttest::Warning;
using foundation::TEzRgnBtn;
using testsupport::RunUntil;

bool IsKeyColour(QRgb pixel) {
  return qAlpha(pixel) == 255 && qRed(pixel) == 255 && qGreen(pixel) == 0 && qBlue(pixel) == 255;
}

int KeyColouredPixels(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  int n = 0;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) n += IsKeyColour(argb.pixel(x, y));
  return n;
}

void Hover(TEzRgnBtn& button, bool over) {
  if (over) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
  }
}

// The states of a picture button whose drawing shows the skin's key colour.
QStringList StatesShowingTheKeyColour(TEzRgnBtn& button) {
  const bool wasEnabled = button.Enabled();
  QStringList states;
  for (const bool enabled : {true, false})
    for (const bool down : {false, true})
      for (const bool over : {false, true}) {
        button.SetEnabled(enabled);
        button.SetGiu(down);
        Hover(button, over);
        if (KeyColouredPixels(button.grab().toImage()) > 0)
          states << QStringLiteral("%1%2%3").arg(enabled ? "enabled" : "disabled", down ? " pressed" : "",
                                                 over ? " under the mouse" : "");
      }
  button.SetEnabled(wasEnabled);
  button.SetGiu(false);
  Hover(button, false);
  return states;
}

// A call of one guest from the start-a-conference dialog: the server puts
// the caller in the room at once and the media client starts.
void CallAGuest() {
  agenttest::OpenCallDialog();
  ConfKove->NewMail->clear();
  QTest::keyClicks(ConfKove->NewMail, QStringLiteral("guest@example.com"));
  ConfKove->ADD->click();
  ConfKove->StartConf->click();
}

// A conference from the call to its end.
void HoldAConference(AgentFixture& agent) {
  CallAGuest();
  ASSERT_TRUE(agent.installation().waitForRecord().has_value());
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 3; }));
  ASSERT_TRUE(RunUntil(agenttest::MediaClientRuns, 10s));
  ASSERT_TRUE(agenttest::EndMediaClient());
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 1; }));
  agent.installation().removeRecord();
}

void SignOut() {
  AM->Action("SineOut_m")->trigger();
  ASSERT_TRUE(RunUntil([] { return !AM->_CPortalSlave1->CoreConnected(); }));
  testsupport::Settle(100ms);
}

// The call button through a call of bob: before it, while alice waits for him
// to join (the hang-up pictures), in the conference and after it. No state of
// the button shows the skin's key colour.
TEST(CallButton, TheKeyColourShowsInNoStateBeforeDuringOrAfterACall) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  agenttest::CallPeer bob(agent);
  ASSERT_TRUE(agenttest::SeesContact(2, 1));
  for (const std::string* picture : {&AM->callenabledpath, &AM->callstopenabledpath})
    ASSERT_GT(KeyColouredPixels(QImage(QString::fromStdString(*picture))), 0)
        << *picture << ": the skin's picture has the key colour to take out";
  TEzRgnBtn& button = *AM->KOVE_CALL;
  const auto look = [&](const char* when) {
    EXPECT_EQ(StatesShowingTheKeyColour(button).join(", ").toStdString(), "") << when;
  };
  look("before the call");

  agenttest::OpenCallDialog();
  agenttest::ClickCell(*ConfKove->PrefList, 0, 1);
  ConfKove->StartConf->click();
  ASSERT_TRUE(RunUntil([] { return agenttest::AgentSession().GetStatus() == 6; }));
  ASSERT_TRUE(bob.owner.WaitForEvent("OnInviteReq("));
  ASSERT_TRUE(AM->_can_stop_call) << "the button hangs up while bob is waited for";
  look("waiting for bob, the hang-up pictures");

  ASSERT_EQ(agenttest::PushCallJoin(agent, 0, agenttest::AgentSession().ConfName(),
                                    agenttest::AgentSession().ConfReqId()),
            1);
  ASSERT_TRUE(agent.installation().waitForRecord().has_value());
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 3; }));
  ASSERT_TRUE(RunUntil(agenttest::MediaClientRuns, 10s));
  look("in the conference");

  ASSERT_TRUE(agenttest::EndMediaClient());
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 1; }));
  look("after the call");
}

// The window keeps the width the user gave it, on screen and in the settings.
TEST(MainWindowWidth, StaysAsTheUserMadeItAcrossSignInsAndConferences) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  AM->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
  AM->resize(366, 640);
  testsupport::Settle(100ms);
  const int width = AM->width();
  ASSERT_EQ(width, 366);

  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(agent.SignIn("alice"));
    testsupport::Settle(100ms);
    EXPECT_EQ(AM->width(), width) << "signed in, round " << round;
    ASSERT_NO_FATAL_FAILURE(SignOut());
    EXPECT_EQ(AM->width(), width) << "signed out, round " << round;
  }
  ASSERT_TRUE(agent.SignIn("alice"));
  for (int round = 1; round <= 2; ++round) {
    ASSERT_NO_FATAL_FAILURE(HoldAConference(agent));
    testsupport::Settle(100ms);
    EXPECT_EQ(AM->width(), width) << "after conference " << round;
  }
  agent.Stop();
  EXPECT_EQ(platform::Profile(agent.settingsPath()).readInteger("DIMENSION", "WidthClient", 0), width);
}

// Shown again and again (each show sets the fonts), the search box keeps the
// italic of its grey placeholder and the upright face of a typed name.
TEST(SearchBox, ThePlaceholderStaysItalicAndATypedNameUprightWhenTheWindowShows) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  AM->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(AM));
  QLineEdit& box = *AM->NameSearch;
  ASSERT_TRUE(box.font().italic()) << "the placeholder is italic to begin with";
  for (int showing = 1; showing <= 2; ++showing) {
    AM->hide();
    AM->show();
    EXPECT_TRUE(box.font().italic()) << "showing " << showing;
    EXPECT_EQ(box.font().pointSize(), AM->GetFontSize());
  }

  AM->MainPager->setCurrentWidget(AM->SearchPager);
  box.setFocus();
  box.selectAll();
  QTest::keyClicks(&box, QStringLiteral("bo"));
  ASSERT_EQ(box.text(), QStringLiteral("bo"));
  ASSERT_FALSE(box.font().italic());
  AM->hide();
  AM->show();
  EXPECT_FALSE(box.font().italic()) << "a typed name stays upright";
}

// The status line after a failed call, once a later conference starts: from
// an invitation she accepts or from her own call.
TEST(StatusLine, AMissingMediaClientIsNotToldOnceALaterConferenceStarts) {
  AgentFixture agent;
  agent.WriteSettings();
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  agenttest::CallPeer bob(agent);
  ASSERT_TRUE(agenttest::SeesContact(2, 1));
  const auto failACall = [&] {
    agenttest::WithoutMediaClient away(agent);
    BoxAnswerer boxes;
    CallAGuest();
    ASSERT_TRUE(RunUntil([] { return Warning() == MSG_LKoveMsgStr(136, 0); }));
    ASSERT_TRUE(RunUntil([&] { return !boxes.texts().isEmpty(); }));
    ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 1; }));
  };

  ASSERT_NO_FATAL_FAILURE(failACall());
  ASSERT_EQ(bob.Call({"1"}), 0);
  ASSERT_TRUE(RunUntil([] { return KOVECALL->isVisible(); }));
  KOVECALL->Call->click();
  ASSERT_TRUE(agent.installation().waitForRecord().has_value());
  ASSERT_TRUE(RunUntil(agenttest::MediaClientRuns, 10s));
  EXPECT_NE(Warning(), MSG_LKoveMsgStr(136, 0)) << "in the conference she was invited to";
  ASSERT_TRUE(agenttest::EndMediaClient());
  ASSERT_TRUE(RunUntil([] { return AM->PerSession(1).FMYState == 1; }));
  EXPECT_NE(Warning(), MSG_LKoveMsgStr(136, 0)) << "after it";
  agent.installation().removeRecord();

  ASSERT_NO_FATAL_FAILURE(failACall());
  CallAGuest();
  ASSERT_TRUE(agent.installation().waitForRecord().has_value());
  EXPECT_TRUE(RunUntil([] { return Warning() == MSG_LKoveMsgStr(109, 0); })) << "in her own conference";
  ASSERT_TRUE(RunUntil(agenttest::MediaClientRuns, 10s));
  ASSERT_TRUE(agenttest::EndMediaClient());
}

// The language chosen in the options dialog, as the user saves it.
void ChooseLanguageInTheOptions(int language) {
  AM->Option1Click();
  ASSERT_TRUE(RunUntil([] { return KOVEOPTION->isVisible(); }));
  auto* list = KOVEOPTION->findChild<QComboBox*>(QStringLiteral("G_L"));
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(language);
  emit list->activated(language);
  BoxAnswerer boxes;
  KOVEOPTION->findChild<QPushButton*>(QStringLiteral("SAVE_INI"))->click();
  ASSERT_TRUE(RunUntil([&] { return AM->lang == language; }));
}

// Signed out in the right-to-left language, then French chosen: the status
// line, the status bar and the welcome text read French.
TEST(StatusLine, ALanguageSwitchRewritesTheStatusLineOfTheSignOut) {
  AgentFixture agent;
  agent.WriteSettings([](TIniMngKOVE& s) { s.language = language::Arabic; });
  agent.Start();
  ASSERT_TRUE(agent.SignIn("alice"));
  ASSERT_NO_FATAL_FAILURE(SignOut());
  const QString arabic = Warning();
  ASSERT_TRUE(arabic.contains(MSG_LKoveMsgStr(303, language::Arabic))) << arabic.toStdString();

  ASSERT_NO_FATAL_FAILURE(ChooseLanguageInTheOptions(language::French));
  EXPECT_EQ(Warning(), QString(arabic).replace(MSG_LKoveMsgStr(303, language::Arabic),
                                               MSG_LKoveMsgStr(303, language::French)));
  EXPECT_EQ(AM->StatusBarLbl->text(), MSG_LKoveMsgStr(110, language::French));
}

// An error the session tells while the window shows it, then a new language
// chosen: the status line reads the same error in the new language. The
// connection's error comes from a proxy that refuses the connection; the
// post-error event, which the link never raises itself, is given to its
// handler as the session would.
TEST(StatusLine, AnErrorOfTheSessionIsToldAgainInTheNewLanguage) {
  struct Case {
    const char* what;
    int text;  // of the connection-state table
    std::function<void(AgentFixture&)> tell;
  };
  const Case cases[] = {
      {"refused by the proxy", 8,
       [](AgentFixture&) {
         AM->UserloginName->setText(QStringLiteral("alice"));
         AM->LoginPassword->setText(QStringLiteral("secret"));
         AM->LoginBtn->click();
       }},
      {"post error", 9, [](AgentFixture&) { AM->HttpError(MSG_KOVEAgentStr(9, language::Italian)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AgentFixture agent;
    const testsupport::ReservedPort closed;
    agent.WriteSettings([&](TIniMngKOVE& s) {
      s.language = language::Italian;
      s.Comtype = 0;
      s.ComMode = 1;
      s.USE_PROXY = 1;
      s.USE_PROXY_AUTH = 0;
      s.PROXY_ADDR = "127.0.0.1";
      s.PROXY_PORT = closed.port();
    });
    agent.Start();
    c.tell(agent);
    ASSERT_TRUE(RunUntil([&] { return Warning() == MSG_KOVEAgentStr(c.text, language::Italian); }, 20s))
        << Warning().toStdString();
    ASSERT_NE(MSG_KOVEAgentStr(c.text, language::Italian), MSG_KOVEAgentStr(c.text, language::French));
    testsupport::Settle(300ms);
    ASSERT_EQ(Warning(), MSG_KOVEAgentStr(c.text, language::Italian)) << "nothing came after it";

    ASSERT_NO_FATAL_FAILURE(ChooseLanguageInTheOptions(language::French));
    EXPECT_EQ(Warning().toStdString(), MSG_KOVEAgentStr(c.text, language::French).toStdString());
    EXPECT_TRUE(agenttest::WarningIsRed());
  }
}

}  // namespace
