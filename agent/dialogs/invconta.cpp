#include "agent/dialogs/invconta.h"

#include <QLineEdit>
#include <QTextEdit>
#include <QVBoxLayout>

TInvConta::TInvConta() : TAgentForm("InvConta", true) {
  auto* layout = new QVBoxLayout(this);
  for (auto [box, name] : {std::pair{&NameC, "NameC"}, {&NameA, "NameA"}, {&NameR, "NameR"}, {&DbIdInv, "DbIdInv"}}) {
    *box = new QLineEdit(this);
    (*box)->setObjectName(QLatin1String(name));
    layout->addWidget(*box);
  }
  DbIdInv->hide();
  MsgLbl = new QTextEdit(this);
  MsgLbl->setObjectName(QStringLiteral("MsgLbl"));
  layout->addWidget(MsgLbl);
  FinishControls();
}
