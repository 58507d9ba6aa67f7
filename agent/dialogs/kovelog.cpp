#include "agent/dialogs/kovelog.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include "agent/forms.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

namespace {
constexpr int kWidth = 987, kHeight = 628;
}

TKOVELOG::TKOVELOG() : TAgentForm("KOVELOG", true) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  std::tie(TitlePanel, Image1, PanelTitle) = AddTitleBand(column);
  TitlePanel->setFixedHeight(45);

  Panel1 = Named(new QWidget(this), "Panel1");
  auto* panel = new QVBoxLayout(Panel1);
  LogTitle = Named(new QPlainTextEdit(Panel1), "LogTitle");
  LogTitle->setReadOnly(true);
  LogTitle->setLineWrapMode(QPlainTextEdit::NoWrap);
  LogTitle->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LogTitle->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  LOGBOX = Named(new QPlainTextEdit(Panel1), "LOGBOX");
  LOGBOX->setReadOnly(true);
  LOGBOX->setLineWrapMode(QPlainTextEdit::NoWrap);
  panel->addWidget(LogTitle);
  panel->addWidget(LOGBOX, 1);
  HeaderFollowsLines();
  column->addWidget(Panel1, 1);
  FinishControls();
  resize(kWidth, kHeight);
  FormCreate();
}

TKOVELOG::~TKOVELOG() { FormDestroy(); }

// Scrolled sideways, the lines take the header with them. The header's own
// range ends with its short text, so it is given the lines' range, again
// whenever the window's width lays both boxes out anew.
void TKOVELOG::HeaderFollowsLines() {
  QScrollBar* lines = LOGBOX->horizontalScrollBar();
  QScrollBar* header = LogTitle->horizontalScrollBar();
  const auto follow = [lines, header] {
    header->setRange(lines->minimum(), lines->maximum());
    header->setValue(lines->value());
  };
  connect(lines, &QScrollBar::valueChanged, header, follow);
  connect(lines, &QScrollBar::rangeChanged, header, follow);
}

std::string TKOVELOG::HeaderLine() {
  return UT_StrAdj("Time", 13) + "  " + UT_StrAdj("Ctx", 6) + " Lvl      Message";
}

void TKOVELOG::FormCreate() {
  LogTitle->setPlainText(QString::fromLatin1(HeaderLine()));
  if (AM) {
    Quietly([this] { Image1->setPixmap(QPixmap(QString::fromStdString(AM->symbolpathlog))); });
    if (AM->_logger) AM->_logger->SetGrid(this);
  }
  Quietly([this] { UpdateGuiForSelectedLanguage(Lang); });
  Quietly([this] { SetGUI(); });
}

void TKOVELOG::FormDestroy() {
  if (AM && AM->_logger) AM->_logger->SetGrid(nullptr);
}

void TKOVELOG::UpdateGuiForSelectedLanguage(int language) {
  // The log has no right-to-left texts: the Arabic column reads English.
  const int column = language == language::Arabic ? language::English : language;
  Lang = language;
  setWindowTitle(CaptionOf(8, column));
  PanelTitle->setText(MSG_LKoveMsgStr(8, column));
}

void TKOVELOG::SetGUI() {
  PanelTitle->setFont(Verdana(_FontSize + 5));
  // A fixed-pitch font keeps the columns under the header.
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setPointSize(_FontSize);
  LogTitle->setFont(fixed);
  LOGBOX->setFont(fixed);
  LogTitle->setFixedHeight(LogTitle->fontMetrics().height() + 2 * LogTitle->frameWidth() + 8);
}

void TKOVELOG::AddLine(const std::string& line) {
  // Log texts are 8-bit texts of the program's code page.
  LOGBOX->appendPlainText(platform::fromCodePage(line));
}

int TKOVELOG::LineCount() const { return LOGBOX->document()->blockCount(); }

void TKOVELOG::Clear() { LOGBOX->clear(); }
