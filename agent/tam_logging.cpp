// The main window as the log sink of the whole agent, and its message boxes.
#include <QDir>

#include "agent/tam.h"
#include "foundation/systemhelpers.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "agent/dialogs/kovelog.h"
#include "agent/forms.h"

namespace {

// Sends log records to a file and to the running logger, and shows the message boxes of the main
// window. LogMsg, LogException and LogCritical fill the one shared record _log and pass it on,
// directly or through SendExpLog, to OnLog, where the writing is done. InitLog has to run first,
// because until it has made _log and _logger these methods return silently. The boxes share
// _info_w, which points to the one created last.
std::string Row(char c) { return std::string(73, c); }

}  // namespace

// Callers append the file name directly, hence the slash added here. If the folder cannot be made,
// the path from UT_getpath serves instead.
std::string TAM::LogFolder() const {
  const std::string folder = UT_GetCommonAppAgentFolder() + "Log";
  if (UT_mkdir2(folder)) return folder + "/";
  return UT_getpath();
}

void TAM::InitLog() {
  _logfile = LogFolder() + "AgentKOVE_log";
  _log = std::make_unique<TSysLog>();
  _log->SetLvl(2);
  _log->SetCtx(logctx::Gui);
  _logger = std::make_unique<TLogger3>();
  _logger->SetLevel(0);
  _logger->Start();
}

void TAM::OnLog(const TSysLog& record) {
  if (!_logger) return;
  // The folder is tried on every entry, so a deleted log folder comes back.
  _logfile = LogFolder() + "AgentKOVE_log";
  // The formatted text goes into a copy, because the record passed in may be _log, which is filled
  // again for the next message.
  TSysLog line = record;
  line.SetText(record.ToString());
  line.WriteTofile(_logfile);
  _logger->AppendLog(line.dup());
}

// Goes straight to OnLog at any level, so even level 5 gives a single line without the frame
// SendExpLog draws.
void TAM::LogMsg(const std::string& text, int level) {
  if (!_log) return;
  _log->SetLvl(level);
  _log->SetText(text);
  OnLog(*_log);
}

void TAM::LogException(const std::exception& failure) {
  if (!_log) return;
  _log->Clear();
  _log->SetLvl(5);
  _log->SetText(std::string("Exception: ") + failure.what());
  SendExpLog(*_log);
}

void TAM::LogCritical(const std::string& text) {
  if (!_log) return;
  _log->Clear();
  _log->SetLvl(6);
  _log->SetText(text);
  SendExpLog(*_log);
}

void TAM::SendExpLog(TSysLog& record) {
  // Text and level are read first because the loop overwrites the record's text. Level 5 with
  // "Exception: x" gives three entries: 73 exclamation marks, "!! Exception: x", and the marks
  // again. Levels 0 to 3 pass unframed; those below 0 or above 6 are dropped.
  const std::string text = record.Text();
  const int level = record.Lvl();
  if (level >= 0 && level <= 3) return OnLog(record);
  char frame = 0;
  std::string prefix;
  switch (level) {
    case 4: frame = 'W'; prefix = "WW "; break;
    case 5: frame = '!'; prefix = "!! "; break;
    case 6: frame = 'X'; prefix = "XX "; break;
    default: return;
  }
  for (const std::string& line : {Row(frame), prefix + text, Row(frame)}) {
    record.SetText(line);
    OnLog(record);
  }
}

void TAM::Log1Click() {
  if (!KOVELOG) return;
  if (KOVELOG->isMinimized()) KOVELOG->showNormal();
  else KOVELOG->show();
}

namespace {

// Lines of at most `width` characters. A text the code page cannot hold (the
// right-to-left column) is left to the box's own word wrap.
QString BrokenForBox(const QString& text, int width) {
  if (!platform::fitsCodePage(text)) return text;
  return platform::fromCodePage(UT_strbrkn(platform::toCodePage(text), width));
}

}  // namespace

void TAM::ShowQVMessage(QObject*, const QString& text, int kind, int buttons) {
  _info_w = foundation::TKOVEMSGBOX::Create(this, kind, BrokenForBox(text, 60), buttons, lang, false);
  _info_w->setWindowTitle(QLatin1String(kCaption));
  _info_w->exec();
}

foundation::TKOVEMSGBOX* TAM::ConfirmationBox(const QString& text, int kind, int buttons, bool noIsCancel) {
  _info_w = foundation::TKOVEMSGBOX::Create(this, kind, BrokenForBox(text, 120), buttons, lang, noIsCancel);
  _info_w->setWindowTitle(QLatin1String(kCaption));
  // The box is returned before it is executed, already stamped with the present values of these
  // two members, so the caller decides when to show it.
  _info_w->FTagid = _idlastchatmsg;
  _info_w->FTagstr = platform::fromCodePage(_fromlastchatmsg);
  return _info_w;
}

int TAM::ShowQVConfirmation(QObject*, const QString& text, int kind, int buttons, bool noIsCancel) {
  return ConfirmationBox(text, kind, buttons, noIsCancel)->exec();
}
