#include "agent/dialogs/kovecall.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TKOVECALL::TKOVECALL() : TAgentForm("KOVECALL", true) {
  auto* layout = new QVBoxLayout(this);
  Who = new QLabel(this);
  Who->setObjectName(QStringLiteral("Who"));
  whatabout = new QLabel(this);
  whatabout->setObjectName(QStringLiteral("whatabout"));
  confLen = new QLabel(this);
  confLen->setObjectName(QStringLiteral("confLen"));
  layout->addWidget(Who);
  layout->addWidget(whatabout);
  layout->addWidget(confLen);
  auto* buttons = new QHBoxLayout();
  CallBtn = new QPushButton(this);
  CallBtn->setObjectName(QStringLiteral("CallBtn"));
  EndCallBtn = new QPushButton(this);
  EndCallBtn->setObjectName(QStringLiteral("EndCallBtn"));
  buttons->addWidget(CallBtn);
  buttons->addWidget(EndCallBtn);
  layout->addLayout(buttons);
  connect(CallBtn, &QPushButton::clicked, this, [this] { CallClick(); });
  connect(EndCallBtn, &QPushButton::clicked, this, [this] { EndCallClick(); });
  chk = new QTimer(this);
  chk->setObjectName(QStringLiteral("chk"));
  chk->setInterval(30000);
  Ring = new QTimer(this);
  Ring->setObjectName(QStringLiteral("Ring"));
  connect(chk, &QTimer::timeout, this, [this] { chkTimer(); });
  FinishControls();
}

void TKOVECALL::DefineChkTimeout(int) {}
void TKOVECALL::ResponseYes() {}
void TKOVECALL::ResponseNo() {}
void TKOVECALL::chkTimer() {}
