#pragma once

#include <string>

#include "agent/dialogs/invitelistform.h"

// The window of the contact requests the user sent: date, message picture,
// addressee and a Cancel button that withdraws the request.
class TInvSend : public TInviteListForm {
  Q_OBJECT

 public:
  static constexpr int kCancelColumn = 3;

  TInvSend();

  void UpdateGuiForSelectedLanguage(int language);
  // One change of the server: 0 add, 1 delete; other operations change nothing.
  void ModifyList(int dbId, const std::string& name, const std::string& text, TDateTime time, int operation);

  QLabel* InvSendLbl = nullptr;
  QString _cancel;

 protected:
  void AnswerCell(int row, int column) override;
  QString BalloonOf(const invitelist::TInviteRow& row) const override;
  QString ButtonHint(const invitelist::TInviteRow& row, int column) const override;
  void ShowButtons(int row) override;
};
