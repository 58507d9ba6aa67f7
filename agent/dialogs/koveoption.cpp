#include "agent/dialogs/koveoption.h"

#include <QPushButton>
#include <QVBoxLayout>

TKOVEOPTION::TKOVEOPTION() : TAgentForm("KOVEOPTION") {
  auto* layout = new QVBoxLayout(this);
  SAVE_INI = new QPushButton(this);
  SAVE_INI->setObjectName(QStringLiteral("SAVE_INI"));
  layout->addWidget(SAVE_INI);
  connect(SAVE_INI, &QPushButton::clicked, this, [this] { SAVE_INIClick(); });
  FinishControls();
}

void TKOVEOPTION::SAVE_INIClick() {}
void TKOVEOPTION::FormClose() {}
