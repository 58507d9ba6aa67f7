#pragma once

#include <string>

#include "agent/dialogs/invitelistform.h"

// The window of the contact requests other users sent: Accept, Refuse and
// Lock on each; a locked request shows in red with Unlock alone.
class TInvRecv : public TInviteListForm {
  Q_OBJECT

 public:
  static constexpr int kAcceptColumn = 3, kRefuseColumn = 4, kLockColumn = 5;

  TInvRecv();

  void UpdateGuiForSelectedLanguage(int language);
  // One change of the server: 0 add, 1 delete, 3 a new state (0 normal, 3
  // locked) of a listed request; other operations change nothing.
  void ModifyList(int dbId, const std::string& name, const std::string& text, TDateTime time, int status,
                  int operation);

  QLabel* InvRecvLbl = nullptr;
  QString _accept, _refuse, _unlock, _reflock;

 protected:
  void AnswerCell(int row, int column) override;
  QString BalloonOf(const invitelist::TInviteRow& row) const override;
  QString ButtonHint(const invitelist::TInviteRow& row, int column) const override;
  void ShowButtons(int row) override;
};
