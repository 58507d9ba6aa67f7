#pragma once

#include <QString>

#include <string>

#include "agent/dialogs/chatform.h"

class QLabel;
class QTextEdit;
namespace foundation {
class TRoundPanel;
}
namespace serverlink {
class TCPortalSlave;
}

// The one-to-one chat window: one peer of one session. The main window makes
// up to 30 of them on demand, keeps them in its table and places them beside
// itself; closing one only hides it.
class TChatSingle_Kove : public TChatForm {
  Q_OBJECT

 public:
  TChatSingle_Kove();
  ~TChatSingle_Kove() override;

  foundation::TRoundPanel* Panel2 = nullptr;  // the input band
  QLabel* TYM = nullptr;                      // its heading
  QTextEdit* SendText = nullptr;              // Enter sends

  serverlink::TCPortalSlave* FCPSlave = nullptr;  // not owned
  int _todbid = -1;          // the peer; -1 while the window has none
  std::string _tousername;   // the peer's display name
  std::string _tologinname;  // the peer's login name, empty for no contact
  std::string Fname;         // the sender name of the user's own lines
  std::string Fagentprefname;
  int Fchatprefdbid = -1;
  int Fchatprefordid = -1;  // the slot in the main window's table
  int FCoreId = -1;
  bool Fnewpref = false;  // the peer was no contact when the window was made
  bool _Destroyed = false;  // the user closed it: no obstacle for placement
  bool _Positioned = false;
  bool _IsOnline = false;

  serverlink::TCPortalSlave* CPSlave() const { return FCPSlave; }
  bool IsDestroyed() const { return _Destroyed; }
  bool IsFlashing() const { return _flashing; }

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void FormShow() override;
  void FormActivate(QObject* sender) override;
  void ConvertToSingleChat(int status);
  void ConvertToOnline();
  void ConvertToOffline();
  void CreateLoadXMLFile(bool load);
  // type 0 own, 1 peer, 2 server; clear empties the caller's from and text.
  void WriteMessageTOChatWindow(QString& from, QString& text, int type, bool clear, bool save, TDateTime time);
  // A line the session received, in its code page: shown with the other
  // lines of the same turn, stored now.
  void ShowReceived(const std::string& from, const std::string& text, int type);
  void StartChatBlinking();
  void StopChatBlinking();
  void setVisible(bool visible) override;
  // Shown minimized, beside the main window, for a message the user has not seen.
  void ShowInBackground();
  void SendTextChange();
  void SendTextKeyUp(int key);
  void send_btnClick();

  // The band height for the lines the input shows.
  static int BandHeight(int lines, bool dpi120);

 protected:
  bool PrepareHistory() override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetBandHeight(int height);
  // The sender id a line of the type is stored with.
  int StoredId(int type) const;
  int OwnDbId() const;
  bool _flashing = false;
  bool _changing = false;
};
