#include "agent/dialogs/confkove.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

TConfKove::TConfKove() : TAgentForm("ConfKove", true) {
  auto* layout = new QFormLayout(this);
  Profilelbl = new QLabel(this);
  Profilelbl->setObjectName(QStringLiteral("Profilelbl"));
  ProfileBox = new QComboBox(this);
  ProfileBox->setObjectName(QStringLiteral("ProfileBox"));
  layout->addRow(Profilelbl, ProfileBox);
  ConfName = new QLineEdit(this);
  ConfName->setObjectName(QStringLiteral("ConfName"));
  layout->addRow(ConfName);
  Length = new QLineEdit(this);
  Length->setObjectName(QStringLiteral("Length"));
  layout->addRow(Length);
  PrefList = new QTableWidget(0, 3, this);
  PrefList->setObjectName(QStringLiteral("PrefList"));
  layout->addRow(PrefList);
  AnonList = new QTableWidget(1, 2, this);
  AnonList->setObjectName(QStringLiteral("AnonList"));
  layout->addRow(AnonList);
  StartConf = new QPushButton(this);
  StartConf->setObjectName(QStringLiteral("StartConf"));
  layout->addRow(StartConf);
  connect(StartConf, &QPushButton::clicked, this, [this] { StartConfClick(); });
  FinishControls();
}

void TConfKove::StartConfClick() {}
void TConfKove::MakeACall(bool, bool) {}
