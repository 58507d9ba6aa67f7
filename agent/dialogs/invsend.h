#pragma once

#include <QString>
#include <string>

#include "agent/dialogs/agentform.h"

class QTableWidget;

// The window of sent contact requests. A click answers the server; the list
// changes only with the server's contact-request events.
class TInvSend : public TAgentForm {
  Q_OBJECT

 public:
  TInvSend();

  QTableWidget* grid_invite = nullptr;

  void ClearAll();
  // The number of listed requests as text, "0" when none.
  QString GetRowNumber() const;
  // A sent request to that id is listed.
  bool IsPresent(int dbId) const;
  // One change of the server: 0 add, 1 delete, 3 status.
  void ModifyList(int dbId, const std::string& name, const std::string& text, double time, int operation);
  void grid_inviteClickCell(int row, int column);
};
