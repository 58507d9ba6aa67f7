#include "agent/dialogs/chatinf.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

TChatInf::TChatInf() : TAgentForm("ChatInf") {
  auto* layout = new QVBoxLayout(this);
  from_lbl = new QLabel(this);
  from_lbl->setObjectName(QStringLiteral("from_lbl"));
  Msg = new QLabel(this);
  Msg->setObjectName(QStringLiteral("Msg"));
  layout->addWidget(from_lbl);
  layout->addWidget(Msg);
  chk = new QTimer(this);
  chk->setObjectName(QStringLiteral("chk"));
  chk->setInterval(30000);
  FinishControls();
}

void TChatInf::DefineChkTimeout(int) {}
