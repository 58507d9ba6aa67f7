#include "agent/dialogs/invrecv.h"

#include <QTableWidget>
#include <QVBoxLayout>

TInvRecv::TInvRecv() : TAgentForm("InvRecv", true) {
  auto* layout = new QVBoxLayout(this);
  grid_invite = new QTableWidget(0, 6, this);
  grid_invite->setObjectName(QStringLiteral("grid_invite"));
  layout->addWidget(grid_invite);
  FinishControls();
}

void TInvRecv::ClearAll() {}
QString TInvRecv::GetRowNumber() const { return QString::number(grid_invite->rowCount()); }
void TInvRecv::ModifyList(int, const std::string&, const std::string&, double, int, int) {}
void TInvRecv::grid_inviteClickCell(int, int) {}
