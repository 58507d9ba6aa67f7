/*
 * Fills the session's one shared log record and hands it to the FOnServerLog handlers. Levels 0 to
 * 3 go out as a single entry, while levels 4 to 6 are framed by rows of marks in SendExpLog and
 * other levels are dropped there. What is left passes OnLogFromServer, which holds back entries
 * below _loglevel.
 */
#include "serverlink/session/tcportalslave.h"

namespace serverlink {

void TCPortalSlave::LogMsg(const std::string& text, int level) {
  _log.SetLvl(level);
  _log.SetText(text);
  SendExpLog(_log);
}

void TCPortalSlave::LogException(const std::exception& failure) {
  _log.Clear();
  _log.SetLvl(5);
  _log.SetText(std::string("Exception: ") + failure.what());
  SendExpLog(_log);
}

void TCPortalSlave::LogCritical(const std::string& text) {
  _log.Clear();
  _log.SetLvl(6);
  _log.SetText(text);
  SendExpLog(_log);
}

void TCPortalSlave::SendExpLog(TSysLog& record) {
  try {
    const int level = record.Lvl();
    if (level >= 0 && level <= 3) {
      OnLogFromServer(&record);
      return;
    }
    // Copied before the record is reused for the rows: level 4 with "low" goes out as 73 W's, "WW
    // low" and 73 W's.
    const std::string text = record.Text();
    char mark = 0;
    switch (level) {
      case 4: mark = 'W'; break;
      case 5: mark = '!'; break;
      case 6: mark = 'X'; break;
      default: return;
    }
    const std::string row(73, mark);
    record.SetText(row);
    OnLogFromServer(&record);
    record.SetText(std::string(2, mark) + " " + text);
    OnLogFromServer(&record);
    record.SetText(row);
    OnLogFromServer(&record);
  } catch (...) {
    // A log entry that cannot be passed on is lost, never a failure.
  }
}

void TCPortalSlave::OnLogFromServer(const TSysLog* record) {
  if (!record) {
    LOG_Fatal("ERROR INTERNAL: in TCPortalSlave.OnLogFromServer() log is NULL");
    return;
  }
  if (record->Lvl() >= _loglevel) Raise(FOnServerLog, *record);
}

}  // namespace serverlink
