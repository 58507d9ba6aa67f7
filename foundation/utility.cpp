/*
 * Rewrites, splits, formats and checks short texts and dates, keeping no state between calls. The
 * escapes run small step tables through UT_replace, in the same order in both directions. Dates
 * are written by formatted() from decoded fields, and the two functions that read them share
 * parseDateTime and differ in the separators they pass. UT_CheckIp reuses the number reader of the
 * dates, and UT_BombFind and UT_AddBomb serve the fatal log in syslog.cpp.
 */
#include "foundation/utility.h"

#include "foundation/error.h"
#include "platform/privatefolder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <span>

namespace {

// --- Escapes ---------------------------------------------------------------------

struct EscapeStep {
  const char* plain;
  const char* token;
};

// Each step runs over the result of the one before, so no token may contain a plain character of a
// later step, or that step would break it up. The same holds for the tables below.
const EscapeStep kMsgSteps[] = {
    {"$", "__S.S__"}, {"\xA7", "__P.P__"}, {"~", "__Z.Z__"}, {"\xA3", "__E.E__"}};
const EscapeStep kVarSteps[] = {{"?", "__A.A__"}, {"=", "__U.U__"}};
const EscapeStep kHovrelSteps[] = {{"$", "__S.S__"}, {"=", "__U.U__"}};
// These tokens contain "$" and the byte A3, which UT_msg_escape replaces, so running that function
// over a text escaped with this table rewrites the tokens.
const EscapeStep kTpgSteps[] = {{" ", "__$\xA3\xA3$__"}, {":", "__$++$__"}};

std::string escapeBy(std::string text, std::span<const EscapeStep> steps) {
  for (const EscapeStep& step : steps) text = UT_replace(text, step.plain, step.token);
  return text;
}

// Same order as the escape: it decides texts in which two tokens share underscores.
std::string unescapeBy(std::string text, std::span<const EscapeStep> steps) {
  // In "__S.S__P.P__" the middle underscores could belong to either token. The "$" step comes
  // first and takes them, leaving "$P.P__", where the second token no longer matches.
  for (const EscapeStep& step : steps) text = UT_replace(text, step.token, step.plain);
  return text;
}

// --- Characters ------------------------------------------------------------------

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
// Plain range tests do not depend on the process locale and, unlike std::isdigit, accept a
// negative char.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// --- Date texts ------------------------------------------------------------------

__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...) {
  char buffer[64];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (length < 0) return std::string();
  // vsnprintf returns the length the full text would have had, which may exceed the buffer; the
  // minimum limits the copy to the 63 characters that can be stored.
  return std::string(buffer, std::min<size_t>(length, sizeof buffer - 1));
}

// Reads minDigits to maxDigits decimal digits at pos, and fails when more
// follow. The value stops growing past a million, far above any field here.
bool readNumber(const std::string& text, size_t& pos, size_t minDigits, size_t maxDigits,
                int& value) {
  size_t digits = 0;
  value = 0;
  // Stopping at maxDigits lets the return line see a surplus digit: "123" with a maximum of 2
  // stops before the "3" and fails.
  while (pos < text.size() && isDigit(text[pos]) && digits < maxDigits) {
    // The cap keeps a long run of digits from overflowing int, which matters for UT_CheckIp, as it
    // allows as many digits as the part has.
    value = std::min(value * 10 + (text[pos] - '0'), 1000000);
    ++pos;
    ++digits;
  }
  // On failure pos and value have already changed, so a caller has to give up or start again from
  // its own copy.
  return digits >= minDigits && (pos == text.size() || !isDigit(text[pos]));
}

bool readSeparator(const std::string& text, size_t& pos, char separator) {
  if (pos >= text.size() || text[pos] != separator) return false;
  ++pos;
  return true;
}

void skipBlanks(const std::string& text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

// Four-digit year, month, day, then optionally one or more blanks and hour,
// minute and (optionally) second; blanks around the whole are allowed. Fixed
// separators, never the process locale.
bool parseDateTime(const std::string& text, char dateSeparator, char timeSeparator,
                   TDateTime& result) {
  // Hour, minute and second keep the defaults of DateTimeParts when the text has no time.
  DateTimeParts p;
  size_t pos = 0;
  skipBlanks(text, pos);
  if (!readNumber(text, pos, 4, 4, p.year) || !readSeparator(text, pos, dateSeparator) ||
      !readNumber(text, pos, 1, 2, p.month) || !readSeparator(text, pos, dateSeparator) ||
      !readNumber(text, pos, 1, 2, p.day))
    return false;
  // Kept to insist on a blank before the time: in "2024-03-07-10-30" pos has not moved past the
  // date, so the time is not read and the length test at the end fails.
  const size_t dateEnd = pos;
  skipBlanks(text, pos);
  if (pos < text.size() && pos > dateEnd) {
    if (!readNumber(text, pos, 1, 2, p.hour) || !readSeparator(text, pos, timeSeparator) ||
        !readNumber(text, pos, 1, 2, p.minute))
      return false;
    // A separator after the minute makes the second compulsory: with "-" as separator, "10-30"
    // passes and "10-30-" fails.
    if (pos < text.size() && text[pos] == timeSeparator &&
        !(readSeparator(text, pos, timeSeparator) && readNumber(text, pos, 1, 2, p.second)))
      return false;
    skipBlanks(text, pos);
  }
  // readNumber checks digit counts, not the calendar, so a month 13 gets as far as
  // TryEncodeDateTime, whose result decides.
  return pos == text.size() &&
         TryEncodeDateTime(p.year, p.month, p.day, p.hour, p.minute, p.second, 0, result);
}

TDateTime parseDateTimeOrRaise(const std::string& text, char dateSeparator, char timeSeparator) {
  TDateTime result;
  if (!parseDateTime(text, dateSeparator, timeSeparator, result))
    throw foundation::Error("'" + text + "' is not a valid date");
  return result;
}

// The quotation marks are part of the returned text, so the log names below arrive already quoted.
std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

}  // namespace

// --- Escapes ---------------------------------------------------------------------

std::string UT_msg_escape(const std::string& text) { return escapeBy(text, kMsgSteps); }
std::string UT_msg_unescape(const std::string& text) { return unescapeBy(text, kMsgSteps); }

std::string UT_var_escape(const std::string& text) {
  // The message characters go first, then "?" and "=". UT_var_unescape keeps this order of the two
  // tables, and the two must be changed together.
  return escapeBy(UT_msg_escape(text), kVarSteps);
}
std::string UT_var_unescape(const std::string& text) {
  return unescapeBy(UT_msg_unescape(text), kVarSteps);
}

std::string UT_QvHovrel_escape(const std::string& text) { return escapeBy(text, kHovrelSteps); }
std::string UT_QvHovrel_unescape(const std::string& text) {
  return unescapeBy(text, kHovrelSteps);
}

std::string UT_tpg_escape(const std::string& text) { return escapeBy(text, kTpgSteps); }

std::string UT_replace(const std::string& text, const std::string& from, const std::string& to) {
  // An empty `from` would be found at every position without moving `start`, and the loop would
  // not end.
  if (from.empty()) return text;
  std::string result;
  size_t start = 0;
  // The search goes on behind the match in the source text, so inserted text is not searched
  // again: replacing "a" by "aa" in "aba" gives "aabaa".
  for (size_t found; (found = text.find(from, start)) != std::string::npos;
       start = found + from.size()) {
    result.append(text, start, found - start);
    result += to;
  }
  result.append(text, start, std::string::npos);
  return result;
}

// --- Trimming, cutting, padding ------------------------------------------------

std::string UT_trim(const std::string& text) {
  // Only blanks and tabs are cut, so a CR or LF at the end stays and also shields the blanks
  // before it. A text of blanks alone gives the empty text.
  size_t first = 0, last = text.size();
  while (first < last && isBlankOrTab(text[first])) ++first;
  while (last > first && isBlankOrTab(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool UT_CheckEmptyString(const std::string& text) {
  // CR and LF count as empty here, unlike in UT_trim; the empty text gives true.
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Looks at the end only; a CR LF further forward gives false.
bool UT_findCRLF(const std::string& text) { return text.ends_with("\r\n"); }

std::string UT_removeAllCRLF(const std::string& text) {
  // Only pairs at the end go: "a\r\nb\r\n\r\n" becomes "a\r\nb". A lone CR or LF at the end stops
  // the loop.
  size_t length = text.size();
  while (length >= 2 && text.compare(length - 2, 2, "\r\n") == 0) length -= 2;
  return text.substr(0, length);
}

std::string UT_dump(const std::string& text, int n) {
  // A limit of 0 or less means no limit; testing it first also keeps a negative n from turning
  // into a huge size_t.
  if (n <= 0 || text.size() <= static_cast<size_t>(n)) return text;
  return text.substr(0, n);
}

std::string UT_dump2(const std::string& text, int n) {
  // The dots come on top of the limit: "abcdef" with n = 3 gives "abc...", six characters.
  if (n <= 0 || text.size() <= static_cast<size_t>(n)) return text;
  return text.substr(0, n) + "...";
}

std::string UT_spaces(int n) { return n <= 0 ? std::string() : std::string(n, ' '); }

std::string UT_StrAdj(const std::string& text, int n) {
  if (n <= 0) return text;
  // substr cuts a longer text and resize pads a shorter one, so the result has exactly n
  // characters.
  std::string result = text.substr(0, n);
  result.resize(n, ' ');
  return result;
}

std::string UT_strbrkn(const std::string& text, int n) {
  if (text.empty() || n <= 0) return std::string();
  // A text that already has line breaks is taken as laid out. Width 1 must leave here too: each
  // later line starts with an added blank that would fill it, so the loop below would make no
  // progress.
  if (text.find("\r\n") != std::string::npos || n == 1) return text;
  const size_t width = n;
  // Each line ends at its last blank, which the break takes, or after
  // `width` characters where it has none; every later line begins with a
  // blank, which counts towards its width.
  std::string result;
  std::string rest = text;
  while (rest.size() > width) {
    // The search includes position `width`, so a blank right behind a full line counts. "one two
    // three" with n = 7 finds the blank at 7 and gives "one two" and " three".
    const size_t blank = rest.find_last_of(' ', width);
    // Something other than blanks must stand before the break, otherwise the blank that starts a
    // later line would be chosen and produce an empty line.
    const bool atBlank = blank != std::string::npos && blank > 0 && rest.find_first_not_of(' ') < blank;
    const size_t cut = atBlank ? blank : width;
    result.append(rest, 0, cut);
    result += "\r\n";
    // At a blank, the added one replaces it; inside a word no character is lost: "abcdefgh" with n
    // = 4 gives "abcd", " efg" and " h".
    rest = " " + rest.substr(atBlank ? cut + 1 : cut);
  }
  return result + rest;
}

// --- Names and log-safe text ------------------------------------------------------

std::string UT_username(const std::string& name, const std::string& surname, bool nameFirst) {
  // Trimming first makes a name of blanks count as missing. With both present, "John" and "Doe"
  // give "John Doe" or "Doe, John".
  const std::string first = UT_trim(name);
  const std::string last = UT_trim(surname);
  std::string result;
  if (last.empty())
    result = first;
  else if (first.empty())
    result = last;
  else
    result = nameFirst ? first + " " + last : last + ", " + first;
  return result.empty() ? "_Unnamed_" : result;
}

std::string UT_printable(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // A tab becomes "=09" and the byte E9 "=E9". "$" and "~" both turn into "_", so the original
    // text cannot be recovered from the result.
    if (byte < 32 || byte > 127) {
      result += '=';
      result += kHex[byte >> 4];
      result += kHex[byte & 0x0F];
    } else if (c == '$' || c == '~') {
      result += '_';
    } else {
      result += c;
    }
  }
  return result;
}

// --- Splitting ------------------------------------------------------------------------

void UT_Split(const std::string& text, char separator, StringList& list, bool clearFirst) {
  if (clearFirst) list.clear();
  // The empty text adds no piece at all, whereas a separator at either end does add an empty one:
  // "a," split at "," gives "a" and "".
  if (text.empty()) return;
  size_t start = 0;
  for (size_t found; (found = text.find(separator, start)) != std::string::npos;
       start = found + 1)
    list.push_back(text.substr(start, found - start));
  list.push_back(text.substr(start));
}

void UT_Split2(const std::string& text, StringList& list) {
  list.clear();
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && isBlankOrTab(text[pos])) ++pos;
    const size_t start = pos;
    while (pos < text.size() && !isBlankOrTab(text[pos])) ++pos;
    // Runs of blanks act as one separator and no empty piece is stored; after trailing blanks
    // start equals pos and nothing is added.
    if (pos > start) list.push_back(text.substr(start, pos - start));
  }
}

bool UT_ExtractVar(const std::string& pair, const std::string& name, std::string& value) {
  // Cleared before `pair` and `name` are read, so `value` must not be the same string as either of
  // them. A failed call leaves it empty.
  value.clear();
  if (pair.empty() || name.empty()) return false;
  StringList pieces;
  UT_Split(pair, '=', pieces, true);
  // Exactly one "=" is accepted: "a=b=c" splits into three pieces and fails, while "a=" succeeds
  // with an empty value.
  if (pieces.size() != 2 || pieces[0] != name) return false;
  value = pieces[1];
  return true;
}

int UT_CountOccInString(const std::string& part, const std::string& text) {
  if (part.empty()) return 0;
  std::string rest = text;
  int count = 0;
  size_t from = 0;
  for (size_t found; (found = rest.find(part, from)) != std::string::npos;) {
    // Removing each match means that occurrences formed by the removal count as well: "ab" in
    // "aabb" is found once, leaves "ab" and is found again, giving 2.
    rest.erase(found, part.size());
    ++count;
    // An occurrence formed by the removal starts at most part.size() - 1 earlier.
    from = found >= part.size() - 1 ? found - (part.size() - 1) : 0;
  }
  return count;
}

// --- Booleans and numbers -----------------------------------------------------------

std::string UT_bool2str(bool value) { return value ? "TRUE" : "FALSE"; }
std::string UT_bool2yn(bool value) { return value ? "YES" : "NO"; }
int UT_bool2int(bool value) { return value ? 1 : 0; }
// Negative numbers are false here, unlike in a plain conversion to bool.
bool UT_int2bool(int value) { return value > 0; }

std::string UT_Inttostr(int value) {
  std::string text = std::to_string(value);
  // Pads a single digit only: 7 gives "07", while 123 and -5 stay as they are.
  return text.size() == 1 ? "0" + text : text;
}

std::string UT_size2str(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

platform::Tick UT_GetTickCount() { return platform::tickNow(); }

// --- Dates ------------------------------------------------------------------------------

std::string UT_DateForLastUpdate() {
  const DateTimeParts now = DecodeDateTime(Now());
  return std::to_string(now.year) + "-" + UT_Inttostr(now.month) + "-" + UT_Inttostr(now.day);
}

std::string UT_DateToStr(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  // The time is left out only at exact midnight. Seconds are tested but not written, so half a
  // minute past midnight shows as "00-00".
  if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0)
    return formatted("%.4d-%.2d-%.2d", p.year, p.month, p.day);
  return formatted("%.4d-%.2d-%.2d %.2d-%.2d", p.year, p.month, p.day, p.hour, p.minute);
}

// Reads both forms that UT_DateToStr writes, where "-" separates date and time fields alike;
// raises foundation::Error on other text.
TDateTime UT_StrToDate(const std::string& text) { return parseDateTimeOrRaise(text, '-', '-'); }

std::string UT_KoveXMLChatTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  return formatted("%.4d/%.2d/%.2d %.2d.%.2d.%.2d", p.year, p.month, p.day, p.hour, p.minute,
                   p.second);
}

TDateTime UT_KoveXMLChatStrTime(const std::string& text) {
  // The separators must match those UT_KoveXMLChatTime writes, or its own output could not be read
  // back.
  return parseDateTimeOrRaise(text, '/', '.');
}

std::string UT_KoveCallTime(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  return formatted("%.2d.%.2d", p.hour, p.minute);
}

std::string UT_KoveCallTime2(TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  return formatted("%.2d/%.2d/%.4d", p.day, p.month, p.year);
}

std::string UT_getdate() {
  // The clock is read once, so all fields belong to the same moment.
  const DateTimeParts p = DecodeDateTime(Now());
  return formatted("%.2d/%.2d/%.4d-%.2d.%.2d.%.2d.%.3d", p.day, p.month, p.year, p.hour,
                   p.minute, p.second, p.millisecond);
}

std::string UT_LogDate() {
  const DateTimeParts p = DecodeDateTime(Now());
  return formatted("%.2d.%.2d.%.2d.%.3d", p.hour, p.minute, p.second, p.millisecond);
}

// --- Log names ------------------------------------------------------------------------

std::string UT_KOVEAGENT_Conn2str(int connectionMode) {
  switch (connectionMode) {
    case 1: return quoted("DLL HT");
    case 2: return quoted("DLL HTTP");
    case 3: return quoted("DLL HTTP-PROXY");
    case 4: return quoted("DLL AUTO");
    case 5: return quoted("HT");
    case 6: return quoted("HTTP");
    case -1: return quoted("NO CONN");
    default: return quoted("Unknown");
  }
}

std::string UT_KOVE_AgentStatus2Str(int status) {
  switch (status) {
    case 0: return quoted("Offline");
    case 1: return quoted("Online");
    case 2: return quoted("Do not disturb");
    case 3: return quoted("In kove conference");
    case 4: return quoted("In standard conference");
    case 5: return quoted("Waiting for call reply");
    case 6: return quoted("Waiting for call join");
    case 7: return quoted("Waiting for invite reply");
    case 101: return quoted("Not present");
    case 102: return quoted("Not available");
    default: return quoted("Unknown");
  }
}

std::string UT_KOVE_AgentCallReq(int result) {
  switch (result) {
    case 0: return quoted("OK");
    case 1: return quoted("No resource");
    case 2: return quoted("Db problem");
    case 3: return quoted("Internal problem");
    case 4: return quoted("User invited");
    case 5: return quoted("User inviting");
    case 6: return quoted("All the invited users are busy");
    case 8: return quoted("All the invited users are busy or unreachable");
    case 9: return quoted("All the invited users are unreachable");
    default: return quoted("Unknown");
  }
}

// Covers the two codes above 100 that UT_KOVE_AgentStatus2Str names; a further one would have to
// be added in both places.
bool UT_KOVE_IsFakeStatus(int status) { return status == 101 || status == 102; }

// --- Syntax checks --------------------------------------------------------------------

bool UT_CheckIp(const std::string& text) {
  StringList parts;
  UT_Split(text, '.', parts, true);
  if (parts.size() != 4) return false;  // exactly three dots
  for (const std::string& part : parts) {
    size_t pos = 0;
    int value;
    // The position test rejects "12a", where readNumber succeeds but stops before the letter. An
    // empty part, as in "1..2.3", fails for lack of a digit, and leading zeros are accepted.
    if (!readNumber(part, pos, 1, part.size(), value) || pos != part.size() || value > 255)
      return false;
  }
  return true;
}

void UT_keycheck(char& key) {
  // Codes below 32, such as backspace and Enter, pass unchanged. The cast puts bytes from 128 up
  // among those cleared to 0.
  if (static_cast<unsigned char>(key) >= 32 && !isDigit(key)) key = 0;
}

bool UT_CheckAllowed(const std::string& text) {
  for (const char c : text)
    if (!isAsciiLetter(c) && !isDigit(c) && c != '-' && c != '.' && c != '_') return false;
  // The empty text passes, so callers that need content must test for it themselves, as
  // UT_IsValidEmail does.
  return true;
}

bool UT_IsValidEmail(const std::string& text) {
  const size_t at = text.find('@');
  if (at == std::string::npos) return false;
  const std::string local = text.substr(0, at);
  const std::string domain = text.substr(at + 1);
  // Three characters is the shortest domain with a dot inside, as in "a.b".
  if (local.empty() || domain.size() < 3) return false;
  const size_t dot = domain.find('.');
  if (dot == std::string::npos || dot == domain.size() - 1) return false;
  // A second "@" falls into the domain and is refused here, since it is not an allowed character.
  return UT_CheckAllowed(local) && UT_CheckAllowed(domain);
}

// --- Files and the fatal log ------------------------------------------------------------

bool UT_mkdir2(const std::string& folder) { return platform::makePrivateFolders(folder); }

bool UT_BombFind(const std::string& text) {
  // Narrower than the exception markers of the log files: a text with just "Exception" gets their
  // banner but no picture.
  return text.find("Access violation") != std::string::npos;
}

std::string UT_AddBomb(const std::string& prefix) {
  static const char* const kPicture[] = {
      "",
      "              xxx",
      "            xx   xx",
      "           xx      xx",
      "          xx         @@",
      "         xxx",
      "      @@@@@@@@@",
      "    @-----------@",
      "  @---ooo--------@",
      " @---ooo----------@",
      " @---oo-----------@",
      " @----ooo---------@",
      "  @----ooo-------@",
      "    @-----------@",
      "      @@@@@@@@",
      "",
  };
  std::string block;
  // The prefix is repeated on each line of the picture, the empty first and last ones included, so
  // in the fatal log each line carries the time stamp and the text.
  for (const char* line : kPicture) block += prefix + line + "\r\n";
  return block;
}
