#pragma once

#include "agent/dialogs/agentform.h"

class QLineEdit;

// The borderless box over the contact tree in which a new group is named:
// Enter creates the group through the main window, Escape discards.
class TInsertGRP : public TAgentForm {
  Q_OBJECT

 public:
  static constexpr int kMaxName = 64;

  TInsertGRP();

  QLineEdit* GrpName = nullptr;

  void GrpNameKeyUp(int key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
};
