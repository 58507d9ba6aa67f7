#include "agent/dialogs/authproxy.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAUTHPROXY::TAUTHPROXY() : TAgentForm("AUTHPROXY") {
  auto* layout = new QVBoxLayout(this);
  ProxyFoundLbl = new QLabel(this);
  ProxyFoundLbl->setObjectName(QStringLiteral("ProxyFoundLbl"));
  ProxyFoundLbl->setWordWrap(true);
  layout->addWidget(ProxyFoundLbl);
  auto* form = new QFormLayout();
  PxyUserBox = new QLineEdit(this);
  PxyUserBox->setObjectName(QStringLiteral("PxyUserBox"));
  PxyPassBox = new QLineEdit(this);
  PxyPassBox->setObjectName(QStringLiteral("PxyPassBox"));
  PxyPassBox->setEchoMode(QLineEdit::Password);
  form->addRow(PxyUserBox);
  form->addRow(PxyPassBox);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout();
  OkBtn = new QPushButton(QStringLiteral("OK"), this);
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  buttons->addWidget(OkBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);
  connect(OkBtn, &QPushButton::clicked, this, [this] {
    clickType = 1;
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    clickType = 0;
    reject();
  });
  setWindowTitle(QStringLiteral("quorvaneHovrel"));
  FinishControls();
}
