#include "agent/dialogs/kovelog.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "platform/codepage.h"

TKOVELOG::TKOVELOG() : TAgentForm("KOVELOG", true) {
  auto* layout = new QVBoxLayout(this);
  LogTitle = new QPlainTextEdit(this);
  LogTitle->setObjectName(QStringLiteral("LogTitle"));
  LogTitle->setReadOnly(true);
  LogTitle->setMaximumBlockCount(1);
  LOGBOX = new QPlainTextEdit(this);
  LOGBOX->setObjectName(QStringLiteral("LOGBOX"));
  LOGBOX->setReadOnly(true);
  LOGBOX->setLineWrapMode(QPlainTextEdit::NoWrap);
  layout->addWidget(LogTitle);
  layout->addWidget(LOGBOX, 1);
  setWindowTitle(CaptionOf(8));
  FinishControls();
  FormCreate();
}

TKOVELOG::~TKOVELOG() { FormDestroy(); }

void TKOVELOG::FormCreate() {
  if (AM && AM->_logger) AM->_logger->SetGrid(this);
}

void TKOVELOG::FormDestroy() {
  if (AM && AM->_logger) AM->_logger->SetGrid(nullptr);
}

void TKOVELOG::AddLine(const std::string& line) {
  // Log texts are 8-bit texts of the program's code page.
  LOGBOX->appendPlainText(platform::fromCodePage(line));
}

int TKOVELOG::LineCount() const { return LOGBOX->document()->blockCount(); }

void TKOVELOG::Clear() { LOGBOX->clear(); }
