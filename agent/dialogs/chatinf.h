#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>

#include <optional>
#include <string>

#include "agent/dialogs/agentform.h"

class QFrame;
class QLabel;
class QTimer;
class QToolButton;
class QWidget;
namespace serverlink {
class TCPortalSlave;
}

// The new-message popup in the corner beside the task bar: who wrote, the
// beginning of the message, a ring, and for a sender who is no contact the
// offer to add him. It closes by itself after the chat time-out and never takes
// the focus from the window the user types in. The main window fills its
// fields before showing it.
class TChatInf : public TAgentForm {
  Q_OBJECT

 public:
  TChatInf();

  QWidget* AdvPanel1 = nullptr;  // title band
  QLabel* Image1 = nullptr;
  QLabel* TitleLbl = nullptr;
  QLabel* Image3 = nullptr;
  QToolButton* CloseBtn = nullptr;
  QFrame* Shape1 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* from_lbl = nullptr;
  QLabel* Msg = nullptr;
  QLabel* whatabout = nullptr;
  QToolButton* Add_pref = nullptr;
  QToolButton* OK = nullptr;
  QTimer* chk = nullptr;  // the auto-close timer

  serverlink::TCPortalSlave* FCPSlave = nullptr;  // the shown message's session, not owned
  // Presence pictures, taken once from the main window's.
  QPixmap online, offline, dnd, inconf, notpresent, notavailable;
  QString myname;
  int mystate = 0;
  bool ChatInfo = false;  // the sender is a contact, or the line is the server's
  int Id = -1;            // the sender, -1 for a server line
  bool AlreadyInvited = false;
  int ContactMode = 0;  // 0: contacts are added at once; else asked for
  std::string EntireFromName;

  // What the popup shows of one message; the main window fills it.
  struct Message {
    serverlink::TCPortalSlave* session = nullptr;
    QString myname;
    int mystate = 0;
    bool chatInfo = false;
    bool alreadyInvited = false;
    int id = -1;
    int contactMode = 0;
    std::string entireFromName;
    QString from;  // the caption of from_lbl
    QString text;  // the caption of Msg
    bool shows = false;  // the agent is connected
  };
  // Closes the popup and shows `message` once the event loop's turn is over:
  // of the messages read in one turn, each of which would close the one
  // before it unseen, only the last is laid out and rings.
  void ShowSoon(Message message);
  // A message of `session` not shown yet is dropped, as the popup of a
  // closing session closes.
  void ForgetSession(const serverlink::TCPortalSlave* session);

  serverlink::TCPortalSlave* CPSlave() const { return FCPSlave; }
  // The auto-close time: seconds x 1000 ms, restarted when running.
  void DefineChkTimeout(int seconds);
  // The agent brought `window` to the front for the user: an activation that
  // reaches the popup only after that goes back there, not to the window the
  // user was in when the popup showed.
  void UserMovedTo(QWidget* window) { _activeBefore = window; }
  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void FormShow();
  void FormDblClick();
  void CloseBtnClick();
  void Add_prefClick();
  void OKClick();
  void chkTimer();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void ShowWaiting();

  QPointer<QWidget> _activeBefore;  // where the activation goes back to
  std::optional<Message> _waiting;  // the message ShowSoon keeps for the turn's end
};
