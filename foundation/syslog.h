#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/datetime.h"

// Context codes of the components that write log entries.
namespace logctx {
inline constexpr int Gui = 30;             // the main window
inline constexpr int PortalSlave = 60;     // a server session
inline constexpr int PortalCore = 61;      // a portal core with its transport
inline constexpr int ContactHandler = 62;  // the contact model
}  // namespace logctx

// Log levels, lowest first.
namespace loglvl {
inline constexpr int Trace = 0;
inline constexpr int Debug = 1;
inline constexpr int Info = 2;
inline constexpr int Notice = 3;
inline constexpr int Warning = 4;
inline constexpr int Error = 5;
inline constexpr int Critical = 6;
}  // namespace loglvl

// The one log record of the system. A component keeps one record, sets its
// context once, and for each entry sets level and text and hands the record to
// its log event; a receiver that needs it later keeps a dup() copy.
class TSysLog {
 public:
  TSysLog();

  int Ctx() const { return FCtx; }
  int Lvl() const { return FLvl; }
  const std::string& Text() const { return FText; }
  int SrvType() const { return FSrvType; }
  const std::string& IP() const { return FIP; }
  TDateTime When() const { return FDate; }
  int Tag() const { return FTag; }

  void SetCtx(int value) { FCtx = value; }
  void SetLvl(int value) { FLvl = value; }
  void SetText(const std::string& value) { FText = value; }
  void SetIP(const std::string& value) { FIP = value; }
  void SetSrvType(int value) { FSrvType = value; }
  void SetTag(int value) { FTag = value; }

  // Level back to DEBUG and text back to "-"; the rest stays.
  void Clear();
  // A copy with everything but the time.
  std::unique_ptr<TSysLog> dup() const;

  // "hh.nn.ss.zzz tag CONTXT LEVEL    text", stamped when it is built.
  std::string ToString() const;
  // Six characters, "??????" for a code that names no component.
  static std::string CtxToStr(int code);
  // Eight characters, "Unknown" for a level outside 0 to 6.
  static std::string LevelToStr(int level);

  // Appends the text (as it is, not the ToString line) to today's file of the
  // prefix: "<prefix>-yyyy-mm-dd.txt". Failures lose the entry silently.
  void WriteTofile(const std::string& prefix) const;
  void TextFileSaveLog(const std::string& fileName) const;

 private:
  int FCtx;
  int FLvl;
  std::string FText;
  int FSrvType;
  std::string FIP;
  TDateTime FDate;
  int FTag;
};

// The name of today's log file of a prefix.
std::string DailyLogFileName(const std::string& prefix);

// The lines an entry takes in a log file or the log window: the text alone, or,
// when it holds an exception marker, the text after "EE " between two banner
// lines of 73 "E" and two empty lines on each side. The text stays one line:
// CR, LF and tab are written "\r", "\n" and "\t", other control characters
// "\x" and two hexadecimal digits.
std::vector<std::string> LogEntryLines(const std::string& text);

// One time-stamped entry in the fatal log; a text with "Access violation" gets
// the warning picture. Failures are swallowed.
void LOG_Fatal(const std::string& text);

// Appends the text and CR LF to the file, creating it when missing; failures
// are swallowed.
void LOG_WriteToFile(const std::string& fileName, const std::string& text);
