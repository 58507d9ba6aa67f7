#pragma once

#include <QString>

#include <string>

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

// The multi-recipient chat window: one message to several contacts of the
// shown session, and every chat line of the agent as well.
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

  void FormShow() override;
  void FormActivate(QObject* sender) override;
  // Mirrors the main window's presence.
  void SetState(int presence);
  // The view, the input and the history start again, for another account.
  void Reset();
  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void CreateLoadXMLFile(bool load);
  // type 0 own, 1 peer, 2 server; clear empties the caller's from and text.
  void WriteMessageTOChatWindow(QString& from, QString& text, int type, bool clear, bool save, int senderId,
                                TDateTime time);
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
  QIcon _sendPicture;  // as the skin draws it, pointing right
};
