#pragma once

#include <QString>

#include "agent/dialogs/agentform.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTextEdit;

// The multi-recipient chat window.
class TChat_Kove : public TAgentForm {
  Q_OBJECT

 public:
  TChat_Kove();

  QTableWidget* PrefList = nullptr;  // recipients: picture, name, id
  QLabel* MyName = nullptr;
  QTextEdit* SendText = nullptr;
  QPushButton* send_btn = nullptr;
  std::string Fname;  // the session's name

  // Refreshes the window; with a sender first marks the history as read.
  void FormActivate(QObject* sender);
  // Mirrors the main window's presence.
  void SetState(int presence);
  void Reset();
  // type 0 own, 1 peer, 2 server.
  void WriteMessageTOChatWindow(QString& from, QString& text, int type, bool clear, bool save, int senderId,
                                double time);
  void StatusChatOnlineClick();
  void StatusChatDnDClick();
};
