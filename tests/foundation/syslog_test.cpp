/*
 * Checks the log record and the two kinds of log file by comparing the exact bytes written. A
 * record is filled, turned into a line by ToString, given that line as its text and then written
 * to a file named after the current day. The clock is pinned wherever a time or date shows in the
 * result, and files go to temporary folders. Tests of the fatal log point QUORVANE_DATA_ROOT at
 * such a folder first, because that log is written below it.
 */
#include "foundation/syslog.h"

#include "foundation/datetime.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ScopedEnv;
using testsupport::TempFolder;

// An entry reporting an exception has two of these rows above it and two below.
const std::string E73(73, 'E');

// Pins the wall clock for one test.
class FixedClock {
 public:
  FixedClock(int y, int mo, int d, int h, int mi, int s, int ms) { set(y, mo, d, h, mi, s, ms); }
  // Clearing the source in the destructor keeps a pinned time out of later tests, even when an
  // ASSERT leaves the test early.
  ~FixedClock() { setNowSource({}); }
  void set(int y, int mo, int d, int h, int mi, int s, int ms) {
    const TDateTime at = EncodeDateTime(y, mo, d, h, mi, s, ms);
    // The lambda holds its own copy of the time, since it is called long after set() has returned.
    setNowSource([at] { return at; });
  }
};

TEST(SysLog, NewRecordPrintsItsDefaults) {
  // Small numbers make the padding visible: hour 9 prints as 09 and 45 milliseconds as 045. The
  // level fills eight columns before the space, so DEBUG is followed by four blanks.
  FixedClock clock(2013, 5, 27, 9, 5, 7, 45);
  const TSysLog record;
  EXPECT_EQ(record.ToString(), "09.05.07.045 0 ?????? DEBUG    -");
  EXPECT_EQ(record.SrvType(), -1);
  EXPECT_EQ(record.When(), 0.0);
}

TEST(SysLog, DupCopiesAllButTheTimeAndClearKeepsTheWriter) {
  TSysLog record;
  record.SetCtx(logctx::PortalCore);
  record.SetLvl(loglvl::Warning);
  record.SetText("slow ack");
  record.SetIP("10.1.2.3");
  record.SetSrvType(4);
  record.SetTag(17);
  const auto copy = record.dup();
  EXPECT_EQ(copy->Ctx(), logctx::PortalCore);
  EXPECT_EQ(copy->Lvl(), loglvl::Warning);
  EXPECT_EQ(copy->Text(), "slow ack");
  EXPECT_EQ(copy->IP(), "10.1.2.3");
  EXPECT_EQ(copy->SrvType(), 4);
  EXPECT_EQ(copy->Tag(), 17);
  // Clear puts level and text back to their defaults, DEBUG and a dash, but keeps context and tag,
  // so one record can be reused for the next entry of the same writer.
  record.Clear();
  EXPECT_EQ(record.Lvl(), loglvl::Debug);
  EXPECT_EQ(record.Text(), "-");
  EXPECT_EQ(record.Ctx(), logctx::PortalCore);
  EXPECT_EQ(record.Tag(), 17);
  EXPECT_EQ(copy->Text(), "slow ack");  // the copy is a record of its own
}

// What the main window does with every entry: the ToString line goes to the
// daily file.
struct LogCase {
  int ctx;
  int lvl;
  std::string text;
  std::string file;  // the bytes the entry adds
};

TEST(SysLog, EachLevelAndContextGivesItsLineInTheDailyFile) {
  FixedClock clock(2013, 5, 27, 13, 4, 5, 678);
  const std::string t = "13.04.05.678 3 ";
  // Numbers outside the known ones still give a line: levels 9 and -1 print Unknown, contexts -1
  // and 1011 print six question marks. Unknown gets a single space after it, so its text starts
  // one column earlier than that of the other levels. A framed entry is two empty lines, two rows
  // of E, the line with EE in front, two more rows and two empty lines.
  const LogCase cases[] = {
      {logctx::Gui, loglvl::Trace, "a", t + "GUI    TRACE    a\r\n"},
      {logctx::Gui, loglvl::Debug, "b", t + "GUI    DEBUG    b\r\n"},
      {logctx::PortalSlave, loglvl::Info, "c", t + "APSLAV INFO     c\r\n"},
      {logctx::PortalCore, loglvl::Notice, "d", t + "APCORE NOTICE   d\r\n"},
      {logctx::ContactHandler, loglvl::Warning, "e", t + "APCNTH WARNING  e\r\n"},
      {logctx::Gui, loglvl::Error, "f", t + "GUI    ERROR    f\r\n"},
      {logctx::Gui, loglvl::Critical, "g", t + "GUI    CRITICAL g\r\n"},
      {logctx::Gui, 9, "h", t + "GUI    Unknown h\r\n"},
      {-1, -1, "i", t + "?????? Unknown i\r\n"},
      {1011, loglvl::Info, "j", t + "?????? INFO     j\r\n"},
      // The markers are case-sensitive.
      {logctx::Gui, loglvl::Error, "an exception here", t + "GUI    ERROR    an exception here\r\n"},
      {logctx::Gui, loglvl::Error, "Exception: boom",
       "\r\n\r\n" + E73 + "\r\n" + E73 + "\r\nEE " + t + "GUI    ERROR    Exception: boom\r\n" + E73 + "\r\n" +
           E73 + "\r\n\r\n\r\n"},
      {logctx::PortalSlave, loglvl::Critical, "Access violation at 0",
       "\r\n\r\n" + E73 + "\r\n" + E73 + "\r\nEE " + t + "APSLAV CRITICAL Access violation at 0\r\n" + E73 +
           "\r\n" + E73 + "\r\n\r\n\r\n"},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so the file read back holds the bytes of one entry and nothing
    // appended before.
    TempFolder dir;
    TSysLog record;
    record.SetCtx(c.ctx);
    record.SetLvl(c.lvl);
    record.SetTag(3);
    record.SetText(c.text);
    // WriteTofile writes the text as it stands, without time or level, so the finished line has to
    // become the text first. Context, level, tag and text must all be set before this call.
    record.SetText(record.ToString());
    record.WriteTofile(dir.file("AgentKOVE_log"));
    EXPECT_EQ(dir.read("AgentKOVE_log-2013-05-27.txt"), c.file) << c.text;
  }
}

// A text from the wire with line breaks cannot write a line of its own into
// the log, in the file or in an exception's frame.
TEST(SysLog, ControlCharactersOfATextAreWrittenAsEscapes) {
  FixedClock clock(2013, 5, 27, 13, 4, 5, 678);
  const std::string t = "13.04.05.678 0 GUI    DEBUG    ";
  // The third text contains a zero byte, so its length of 16 is passed explicitly; a plain C
  // string would end after "nul". Its literal is split after \x07 and \x1B because the e and d
  // that follow would otherwise be read as further hex digits. Bytes from 80 hex upwards and
  // backslashes already in the text pass unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {"Bob\r\n13.04.05.678 0 GUI    INFO     forged", "Bob\\r\\n13.04.05.678 0 GUI    INFO     forged"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {std::string("nul\0bel\x07" "esc\x1B" "del\x7F", 16), "nul\\x00bel\\x07esc\\x1Bdel\\x7F"},
      {"code page \xA7\xE8\x99 and \\x41 stay", "code page \xA7\xE8\x99 and \\x41 stay"},
  };
  for (const auto& [text, written] : cases) {
    TempFolder dir;
    TSysLog record;
    record.SetCtx(logctx::Gui);
    record.SetText(text);
    record.SetText(record.ToString());
    record.WriteTofile(dir.file("log"));
    EXPECT_EQ(dir.read("log-2013-05-27.txt"), t + written + "\r\n") << written;
  }
  // Entry 4 is the line itself, after two empty lines and two rows of E. The line break in the
  // text has become visible characters, so it adds no entry to the list.
  EXPECT_EQ(LogEntryLines("Exception: \r\nforged")[4], "EE Exception: \\r\\nforged");
}

TEST(SysLog, EntriesEitherSideOfMidnightGoToTwoFiles) {
  TempFolder dir;
  FixedClock clock(2013, 12, 31, 23, 59, 59, 999);
  TSysLog record;
  record.SetText("last of the year");
  record.WriteTofile(dir.file("log"));
  // One millisecond later than the first write. The same record now goes to another file, so the
  // day is taken from the clock at each write; the third write shows that a file of the same day
  // is appended to.
  clock.set(2014, 1, 1, 0, 0, 0, 0);
  record.SetText("first of the next");
  record.WriteTofile(dir.file("log"));
  record.SetText("and another");
  record.WriteTofile(dir.file("log"));
  EXPECT_EQ(dir.read("log-2013-12-31.txt"), "last of the year\r\n");
  EXPECT_EQ(dir.read("log-2014-01-01.txt"), "first of the next\r\nand another\r\n");
}

// Everything under a folder, as paths below it.
std::vector<std::string> Contents(const TempFolder& folder) {
  // Folders are listed as well as files, so a folder created by mistake shows up too. The iterator
  // promises no order, so sort the result before comparing it with more than one name.
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
    found.push_back(std::filesystem::relative(entry.path(), folder.path()).string());
  return found;
}

TEST(SysLog, WritingIntoAMissingFolderLosesTheEntryQuietly) {
  TempFolder dir;
  // Kept apart from the target folder, so that a report in the fatal log would be seen on its own.
  TempFolder root;
  ScopedEnv env("QUORVANE_DATA_ROOT", root.path());
  TSysLog record;
  record.SetText("lost");
  record.WriteTofile(dir.file("no/such/folder/log"));
  LOG_WriteToFile(dir.file("no/such/file.txt"), "lost");
  EXPECT_EQ(Contents(dir), std::vector<std::string>{}) << "no folder or file is made for the entry";
  EXPECT_EQ(Contents(root), std::vector<std::string>{}) << "and the fatal log hears nothing of it";
}

// Another user swapped today's log for a link to a file of the user's: the
// entries are not written through it, and the fatal log says so once.
TEST(SysLog, ALinkInTheLogsPlaceIsRefusedAndNotedOnce) {
  TempFolder root;
  ScopedEnv env("QUORVANE_DATA_ROOT", root.path());
  FixedClock clock(2013, 5, 7, 8, 9, 1, 2);
  root.write("victim", "keep");
  const std::string log = root.file("AgentKOVE_log-2013-05-07.txt");
  ASSERT_EQ(::symlink(root.file("victim").c_str(), log.c_str()), 0);
  // lchown changes the owner of the link and leaves the target's alone. It needs root, and the
  // test stops here without it, because the message expected below names user 4242.
  ASSERT_EQ(::lchown(log.c_str(), 4242, 4242), 0) << "the tests run as root";
  TSysLog record;
  // Two entries are refused but one line is expected in the fatal log, so the second refusal must
  // stay silent.
  for (const char* text : {"first", "second"}) {
    record.SetText(text);
    record.WriteTofile(root.file("AgentKOVE_log"));
  }
  EXPECT_EQ(root.read("victim"), "keep");
  EXPECT_EQ(root.read("quorvane/quorvane_service_fatal.txt"),
            "[07/05/2013-08.09.01.002]: the log " + log + " is not written: it is a link of user 4242\r\n");
}

TEST(SysLog, FatalLogAddsOneStampedLine) {
  TempFolder root;
  ScopedEnv env("QUORVANE_DATA_ROOT", root.path());
  FixedClock clock(2013, 5, 7, 8, 9, 1, 2);
  LOG_Fatal("socket lost");
  LOG_Fatal("second");
  // The fatal log puts the day first, so 7 May reads 07/05/2013, while the daily log's name runs
  // year, month, day. Both entries carry the full stamp.
  EXPECT_EQ(root.read("quorvane/quorvane_service_fatal.txt"),
            "[07/05/2013-08.09.01.002]: socket lost\r\n[07/05/2013-08.09.01.002]: second\r\n");
}

TEST(SysLog, FatalAccessViolationCarriesTheWarningPicture) {
  TempFolder root;
  ScopedEnv env("QUORVANE_DATA_ROOT", root.path());
  FixedClock clock(2013, 5, 7, 8, 9, 1, 2);
  LOG_Fatal("Access violation at 0x0");
  const std::string line = "[07/05/2013-08.09.01.002]: Access violation at 0x0";
  const char* const picture[] = {
      "              xxx",  "            xx   xx", "           xx      xx", "          xx         @@",
      "         xxx",       "      @@@@@@@@@",     "    @-----------@",     "  @---ooo--------@",
      " @---ooo----------@", " @---oo-----------@", " @----ooo---------@", "  @----ooo-------@",
      "    @-----------@",   "      @@@@@@@@",
  };
  // The stamped line stands once alone, then again in front of every row of the picture, then once
  // more alone, followed by an empty line.
  std::string expected = line + "\r\n";
  for (const char* row : picture) expected += line + row + "\r\n";
  expected += line + "\r\n\r\n";
  EXPECT_EQ(root.read("quorvane/quorvane_service_fatal.txt"), expected);
}

}  // namespace
