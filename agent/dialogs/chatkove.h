#pragma once

#include <QString>

#include <array>
#include <string>
#include <vector>

#include "agent/dialogs/chatform.h"

class QGroupBox;
class QLabel;
class QTableWidget;
class QTextEdit;
class QToolButton;
class QWidget;
namespace foundation {
class TRoundPanel;
}
namespace serverlink {
class TCPortalSlave;
}

// The multi-recipient chat window: one message to several contacts of the
// shown session, and every chat line of the agent as well. Its name, its
// recipients and its replayed history are the shown account's; each line is
// kept in the group history of the account it came to or from.
class TChat_Kove : public TChatForm {
  Q_OBJECT

 public:
  TChat_Kove();
  ~TChat_Kove() override;

  QWidget* TitlePanel = nullptr;  // hidden title band
  QLabel* PanelTitle = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* msghis = nullptr;
  QLabel* ToLbl = nullptr;
  QTableWidget* PrefList = nullptr;  // recipients: picture, name, id
  foundation::TRoundPanel* Panel2 = nullptr;
  QWidget* StatusSeparator = nullptr;
  QLabel* TYM = nullptr;
  QWidget* MsgSendPanel = nullptr;
  QWidget* BtnPanel = nullptr;
  QWidget* BtmGroupBox = nullptr;
  QTextEdit* SendText = nullptr;
  QToolButton* send_btn = nullptr;
  QGroupBox* ClearGB = nullptr;
  QToolButton* ClearMsgHist = nullptr;
  QWidget* MsgPanel = nullptr;
  QLabel* MyName = nullptr;
  QToolButton* ChatStatusBtn = nullptr;
  QLabel* ChatStatusLbl = nullptr;

  int FMYState = 0;
  std::string Fname;       // the sender name of the user's own lines
  bool _XMLToLoad = true;  // the history is still to be opened

  // The group history of the account the session is signed in to.
  ChatHistory& HistoryOf(int coreId);
  ChatHistory& History() override;  // the shown account's
  std::vector<ChatHistory*> Histories() override;

  void FormShow() override;
  void FormActivate(QObject* sender) override;
  // Mirrors the main window's presence.
  void SetState(int presence);
  // The view, the input and the history start again, for another account.
  void Reset();
  // The view shows the history of the account shown now: after a switch of
  // accounts it is replayed afresh.
  void FollowShownAccount();
  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void CreateLoadXMLFile(bool load);
  // type 0 own, 1 peer, 2 server; clear empties the caller's from and text.
  // With save, the line is kept in the history of `account`'s account.
  void WriteMessageTOChatWindow(QString& from, QString& text, int type, bool clear, bool save, int senderId,
                                TDateTime time, const serverlink::TCPortalSlave* account);
  // A line the session received, in its code page: shown with the other
  // lines of the same turn, kept now in the history of `account`'s account.
  void ShowReceived(const std::string& from, const std::string& text, int type, int senderId,
                    const serverlink::TCPortalSlave& account);
  // A line kept in the account's history without being shown, in the code page.
  void KeepLine(const serverlink::TCPortalSlave& account, const std::string& from, int senderId,
                const std::string& text);
  // The account a session is signed in to, as "id@server"; empty while it has no id.
  static std::string AccountOf(const serverlink::TCPortalSlave& session);
  void send_btnClick();
  void SendTextKeyUp(int key);
  void SendTextChange();
  void PrefListMouseDown();
  void PrefListMouseUp();
  void ClearBtnClick() override;
  void StatusChatOnlineClick();
  void StatusChatDnDClick();

  // The send button's rule: a named recipient chosen and a text typed.
  void UpdateSendButton();
  // The selection colour: none while the list holds no named row.
  void SetSelectionColours();

 protected:
  void LineShown() override;
  // "Save all" opens the history without replay: it counts as opened.
  bool PrepareHistory() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The history of the session's account; none while the session has no account.
  ChatHistory* AccountHistory(const serverlink::TCPortalSlave& session);
  // Replays the shown account's history when the view has not yet.
  void ReplayFirst();
  int ShownCoreId() const;

  QIcon _sendPicture;  // as the skin draws it, pointing right
  ChatHistory _history2;  // core id 2's; core id 1's is the form's own
  // The account ("id@server") each history holds now; empty before its first line.
  std::array<std::string, 2> _historyAccount;
  std::string _viewAccount;  // the account whose history the view replayed
};
