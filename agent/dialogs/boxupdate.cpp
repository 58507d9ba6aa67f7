#include "agent/dialogs/boxupdate.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "agent/forms.h"

TBOXUPDATE::TBOXUPDATE() : TAgentForm("BOXUPDATE", true) {
  auto* layout = new QHBoxLayout(this);
  YesBtn = new QPushButton(this);
  YesBtn->setObjectName(QStringLiteral("YesBtn"));
  NoBtn = new QPushButton(this);
  NoBtn->setObjectName(QStringLiteral("NoBtn"));
  NeverBtn = new QPushButton(this);
  NeverBtn->setObjectName(QStringLiteral("NeverBtn"));
  layout->addWidget(YesBtn);
  layout->addWidget(NoBtn);
  layout->addWidget(NeverBtn);
  connect(YesBtn, &QPushButton::clicked, this, [] {
    if (AM) AM->OnUpdateBoxYes();
  });
  connect(NoBtn, &QPushButton::clicked, this, [] {
    if (AM) AM->OnUpdateBoxNo();
  });
  connect(NeverBtn, &QPushButton::clicked, this, [this] { NeverUpdateClick(); });
  FinishControls();
}

void TBOXUPDATE::NeverUpdateClick() {}
