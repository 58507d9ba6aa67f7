#include "agent/dialogs/chatkove.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "agent/forms.h"

TChat_Kove::TChat_Kove() : TAgentForm("Chat_Kove", true) {
  auto* layout = new QVBoxLayout(this);
  MyName = new QLabel(this);
  MyName->setObjectName(QStringLiteral("MyName"));
  PrefList = new QTableWidget(0, 3, this);
  PrefList->setObjectName(QStringLiteral("PrefList"));
  SendText = new QTextEdit(this);
  SendText->setObjectName(QStringLiteral("SendText"));
  send_btn = new QPushButton(this);
  send_btn->setObjectName(QStringLiteral("send_btn"));
  send_btn->setEnabled(false);
  layout->addWidget(MyName);
  layout->addWidget(PrefList);
  layout->addWidget(SendText);
  layout->addWidget(send_btn);
  FinishControls();
}

void TChat_Kove::FormActivate(QObject*) {}
void TChat_Kove::SetState(int) {}
void TChat_Kove::Reset() {}
void TChat_Kove::WriteMessageTOChatWindow(QString&, QString&, int, bool, bool, int, double) {}
void TChat_Kove::StatusChatOnlineClick() {
  if (AM) AM->OnlineStClick();
}
void TChat_Kove::StatusChatDnDClick() {
  if (AM) AM->DonotDisturbStClick();
}
