#pragma once

#include <functional>
#include <string>

#include "agent/dialogs/agentform.h"
#include "platform/clock.h"

class QFrame;
class QLabel;
class QTimer;
class QToolButton;
namespace serverlink {
class TCPortalSlave;
}

// The popup that announces an invitation: who invites, the topic, the
// length; it rings and answers the server itself through FCPSlave: accept
// (and start the media client), refuse, or no answer in time.
class TKOVECALL : public TAgentForm {
  Q_OBJECT

 public:
  TKOVECALL();

  serverlink::TCPortalSlave* FCPSlave = nullptr;  // the session that raised the invitation
  std::string fromwho;
  std::string conftitle;
  int reqid = -1;
  std::string conf;  // the room to join, whole

  QFrame* Shape1 = nullptr;
  QFrame* AdvPanel1 = nullptr;
  QLabel* title_lbl = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* from_lbl = nullptr;
  QLabel* Who = nullptr;
  QLabel* TopicLbl = nullptr;
  QLabel* whatabout = nullptr;
  QLabel* DurationLbl = nullptr;
  QLabel* confLen = nullptr;
  QToolButton* Call = nullptr;
  QToolButton* Refuse = nullptr;
  QTimer* chk = nullptr;       // answer time-out
  QTimer* Ring = nullptr;      // the ring's repetition
  QTimer* Response = nullptr;  // closes the popup after an automatic answer

  // A ring: seven pairs of beeps, then the ring sound.
  static constexpr int kRingBeepPairs = 7;
  static constexpr unsigned kRingBeepMs = 60;

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void DefineChkTimeout(int seconds);
  void ResponseYes();
  void ResponseNo();
  void chkTimer();
  void RingTimer();
  void ResponseTimer();
  void CallClick();
  void EndCallClick();
  // Closed by the agent, not by the user: an invitation still waiting for an
  // answer is refused, so the inviter hears of it and the presence goes back.
  void CloseUnanswered();
  // The main window's handler once an accepted invitation started the conference.
  void SetOnStartConf(std::function<void()> handler) { FOnStartConf = std::move(handler); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormShow();
  void PlaceNearTaskBar();
  void RingOnce();
  // Refused or unanswered: back to the pre-call presence unless the media
  // client runs, whose own watchdog then takes over.
  void Answer(int result);
  void StopWaiting();

  std::function<void()> FOnStartConf;
  bool _ringing = false;
  platform::Tick _ringStart = 0;
};
