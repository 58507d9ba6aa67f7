#include "agent/dialogs/insertgrp.h"

#include <QLineEdit>
#include <QVBoxLayout>

TInsertGRP::TInsertGRP() : TAgentForm("InsertGRP") {
  auto* layout = new QVBoxLayout(this);
  GroupName = new QLineEdit(this);
  GroupName->setObjectName(QStringLiteral("GroupName"));
  layout->addWidget(GroupName);
  FinishControls();
}
