#include "agent/dialogs/invsend.h"

#include <QTableWidget>
#include <QVBoxLayout>

TInvSend::TInvSend() : TAgentForm("InvSend", true) {
  auto* layout = new QVBoxLayout(this);
  grid_invite = new QTableWidget(0, 5, this);
  grid_invite->setObjectName(QStringLiteral("grid_invite"));
  layout->addWidget(grid_invite);
  FinishControls();
}

void TInvSend::ClearAll() {}
QString TInvSend::GetRowNumber() const { return QString::number(grid_invite->rowCount()); }
bool TInvSend::IsPresent(int) const { return false; }
void TInvSend::ModifyList(int, const std::string&, const std::string&, double, int) {}
void TInvSend::grid_inviteClickCell(int, int) {}
