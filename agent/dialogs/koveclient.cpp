#include "agent/dialogs/koveclient.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

TKOVEClient::TKOVEClient() : TAgentForm("KOVEClient", true) {
  auto* layout = new QFormLayout(this);
  Room = new QLineEdit(this);
  Room->setObjectName(QStringLiteral("Room"));
  Pin = new QLineEdit(this);
  Pin->setObjectName(QStringLiteral("Pin"));
  JoinBtn = new QPushButton(this);
  JoinBtn->setObjectName(QStringLiteral("JoinBtn"));
  layout->addRow(Room);
  layout->addRow(Pin);
  layout->addRow(JoinBtn);
  FinishControls();
}

void TKOVEClient::MakeACall(bool) {}
