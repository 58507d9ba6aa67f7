#pragma once

#include "agent/dialogs/agentform.h"

#include <string>

class QLabel;
class QPushButton;
class QTextEdit;

// The contact-request composer: the caller fills the names, the target id and
// the search row, and shows it; each showing starts from the template, and
// the confirmation hands the request to the main window's search grid.
class TInvConta : public TAgentForm {
  Q_OBJECT

 public:
  static constexpr int kMaxMessage = 150;
  static constexpr int kMaxLines = 5;

  TInvConta();

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void FormShow();
  void InviteBtnClick();
  // The memo as the request carries it: in the code page, lines ended by CR LF.
  std::string Message() const;

  QLabel* SendReqLbl = nullptr;
  QLabel* NameC = nullptr;    // the person's name
  QLabel* NameA = nullptr;    // company
  QLabel* NameR = nullptr;    // role
  QLabel* DbIdInv = nullptr;  // the target id as text, never shown
  QTextEdit* MsgLbl = nullptr;  // the request's message
  QLabel* ChangeMsg = nullptr;
  QPushButton* InviteBtn = nullptr;
  QPushButton* AnnullaBtn = nullptr;
  int InvRow = -1;  // the search grid's row, -1 for none

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void KeepWithinLimit();
  // The role and the hint in italics where the fonts can draw them so.
  void SetItalics();
};
