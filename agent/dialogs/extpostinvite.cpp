#include "agent/dialogs/extpostinvite.h"

#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TExtPostInvite::TExtPostInvite() : TAgentForm("ExtPostInvite", true) {
  auto* layout = new QVBoxLayout(this);
  AnonList = new QTableWidget(1, 2, this);
  AnonList->setObjectName(QStringLiteral("AnonList"));
  StartConf = new QPushButton(this);
  StartConf->setObjectName(QStringLiteral("StartConf"));
  layout->addWidget(AnonList);
  layout->addWidget(StartConf);
  connect(StartConf, &QPushButton::clicked, this, [this] { StartConfClick(); });
  FinishControls();
}

void TExtPostInvite::MakeACall(bool) {}
void TExtPostInvite::StartConfClick() {}
