/*
 * Formats log records and appends them to daily files, with a separate fatal log for failures.
 * WriteTofile builds the day's file name, LogEntryLines turns the text into one line or a bannered
 * block, and LOG_WriteToFile appends the result. When the opened log reports a refusal,
 * noteRefusedLog passes it to LOG_Fatal, which opens the fatal log directly and not through
 * LOG_WriteToFile, so a refusal cannot call itself again.
 */
#include "foundation/syslog.h"

#include <mutex>
#include <set>

#include "foundation/gcc12restrict.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/logfile.h"
#include "platform/paths.h"

namespace {

// The parentheses matter: with braces the two values would be taken as a list of characters and
// give a string of length 2.
const std::string kBanner(73, 'E');

bool isExceptionText(const std::string& text) {
  for (const auto marker : ExceptionMarkers)
    if (text.find(marker) != std::string::npos) return true;
  return false;
}

// The text as one line: a line break or other control character in a text from
// the wire would otherwise start a line of its own in the log, one that reads
// as an entry the program never wrote.
std::string oneLine(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE9 is negative and would pass for a control
    // character; the cast keeps bytes from 0x80 up as they are.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
      continue;
    }
    switch (c) {
      case '\r': line += "\\r"; break;
      case '\n': line += "\\n"; break;
      case '\t': line += "\\t"; break;
      default: line.append("\\x").append(1, kHex[byte >> 4]).append(1, kHex[byte & 0xF]);
    }
  }
  return line;
}

std::string joinedWithCrLf(const std::vector<std::string>& lines) {
  std::string out;
  // Breaks go between the lines only, because LOG_WriteToFile adds the closing CR LF.
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  return out;
}

// A log refused for what stands at its name is said once in the fatal log, so
// its entries are not lost without a word and the fatal log does not fill.
void noteRefusedLog(const std::string& fileName, const std::string& why) {
  static std::mutex lock;
  static std::set<std::string> noted;
  {
    // The inner block releases the lock before LOG_Fatal runs, so no other thread waits here for a
    // file write.
    const std::lock_guard<std::mutex> hold(lock);
    // The names stay in the set until the program ends; since daily names contain the date, a log
    // that stays refused is noted again the next day.
    if (!noted.insert(fileName).second) return;
  }
  LOG_Fatal("the log " + fileName + " is not written: it " + why);
}

}  // namespace

TSysLog::TSysLog()
    : FCtx(2), FLvl(loglvl::Debug), FText("-"), FSrvType(-1), FIP("192.168.1.1"), FDate(0), FTag(0) {}

void TSysLog::Clear() {
  FLvl = loglvl::Debug;
  GCC12_STRING_REPLACE_BEGIN
  FText = "-";
  GCC12_STRING_REPLACE_END
}

std::unique_ptr<TSysLog> TSysLog::dup() const {
  // A field added to the class must also be copied here, or the copy keeps the constructor's
  // default for it.
  auto copy = std::make_unique<TSysLog>();
  copy->FCtx = FCtx;
  copy->FLvl = FLvl;
  copy->FText = FText;
  copy->FIP = FIP;
  copy->FSrvType = FSrvType;
  copy->FTag = FTag;
  return copy;
}

std::string TSysLog::ToString() const {
  return UT_LogDate() + " " + std::to_string(FTag) + " " + CtxToStr(FCtx) + " " + LevelToStr(FLvl) +
         " " + FText;
}

std::string TSysLog::CtxToStr(int code) {
  switch (code) {
    case logctx::Gui: return "GUI   ";
    case logctx::PortalSlave: return "APSLAV";
    case logctx::PortalCore: return "APCORE";
    case logctx::ContactHandler: return "APCNTH";
    default: return "??????";
  }
}

std::string TSysLog::LevelToStr(int level) {
  static const char* const names[] = {"TRACE   ", "DEBUG   ", "INFO    ", "NOTICE  ",
                                      "WARNING ", "ERROR   ", "CRITICAL"};
  // Guards the array index below, which relies on the levels running from 0 to 6 without a gap.
  if (level < loglvl::Trace || level > loglvl::Critical) return "Unknown";
  return names[level];
}

void TSysLog::WriteTofile(const std::string& prefix) const { TextFileSaveLog(DailyLogFileName(prefix)); }

void TSysLog::TextFileSaveLog(const std::string& fileName) const {
  LOG_WriteToFile(fileName, joinedWithCrLf(LogEntryLines(FText)));
}

std::string DailyLogFileName(const std::string& prefix) {
  int year, month, day;
  DecodeDate(Now(), year, month, day);
  // Padding month and day to two digits lets the names sort by date: 7 March 2024 ends in
  // "-2024-03-07.txt".
  return prefix + "-" + std::to_string(year) + "-" + UT_Inttostr(month) + "-" + UT_Inttostr(day) + ".txt";
}

std::vector<std::string> LogEntryLines(const std::string& text) {
  if (!isExceptionText(text)) return {oneLine(text)};
  return {"", "", kBanner, kBanner, "EE " + oneLine(text), kBanner, kBanner, "", ""};
}

void LOG_Fatal(const std::string& text) {
  GCC12_STRING_REPLACE_BEGIN
  std::string line = "[" + UT_getdate() + "]: " + text;
  GCC12_STRING_REPLACE_END
  if (UT_BombFind(text)) line = UT_AddBomb(line);
  // After UT_AddBomb the block already ends in CR LF, so the one added here leaves an empty line
  // behind the picture.
  platform::openFatalLog().append(line + "\r\n");
}

void LOG_WriteToFile(const std::string& fileName, const std::string& text) {
  platform::AppendFile file = platform::openLog(fileName);
  if (!file.refusal().empty()) noteRefusedLog(fileName, file.refusal());
  file.append(text + "\r\n");
}
