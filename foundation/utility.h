#pragma once

// Text, number and date helpers shared by every part of the agent and the
// configurator. Texts are 8-bit byte strings in code page 1252. Every routine is
// a pure function of its arguments (the clock routines also read the clock);
// only UT_StrToDate and UT_KoveXMLChatStrTime can fail.

#include "foundation/datetime.h"
#include "platform/clock.h"

#include <string>
#include <vector>

using StringList = std::vector<std::string>;

// --- Escapes of the protocol, settings and command-line separators -----------
// Each inverse runs its passes in the same order as its escape, not reversed.

// "$" "\xA7" "~" "\xA3" as "__S.S__" "__P.P__" "__Z.Z__" "__E.E__": record fields.
std::string UT_msg_escape(const std::string& text);
std::string UT_msg_unescape(const std::string& text);
// UT_msg_escape, then "?" as "__A.A__" and "=" as "__U.U__": message body values.
std::string UT_var_escape(const std::string& text);
std::string UT_var_unescape(const std::string& text);
// "$" as "__S.S__" and "=" as "__U.U__": contact-group names in the settings file.
std::string UT_QvHovrel_escape(const std::string& text);
std::string UT_QvHovrel_unescape(const std::string& text);
// " " as "__$\xA3\xA3$__" and ":" as "__$++$__": fields of the media client's argument.
std::string UT_tpg_escape(const std::string& text);

// Every occurrence of `from` replaced by `to`, case-sensitive, left to right.
std::string UT_replace(const std::string& text, const std::string& from, const std::string& to);

// --- Trimming, cutting, padding -------------------------------------------------

// Blanks and tabs only; CR and LF stay.
std::string UT_trim(const std::string& text);
// Empty, or blanks, tabs, CR and LF only.
bool UT_CheckEmptyString(const std::string& text);
bool UT_findCRLF(const std::string& text);
// CR LF pairs removed from the end only.
std::string UT_removeAllCRLF(const std::string& text);
// The first n characters of a longer text; n <= 0 leaves the text as it is.
std::string UT_dump(const std::string& text, int n);
// As UT_dump, with "..." after a text that was cut.
std::string UT_dump2(const std::string& text, int n);
std::string UT_spaces(int n);
// Cut or padded with blanks on the right to width n; n <= 0 leaves it.
std::string UT_StrAdj(const std::string& text, int n);
// Lines of at most n characters joined by CR LF, each line after the first
// beginning with a blank; a line breaks at its last blank, inside a word only
// where it has none. A text with CR LF already, or n = 1 (where the blank
// would fill every line), comes back unbroken.
std::string UT_strbrkn(const std::string& text, int n);

// --- Names and log-safe text ------------------------------------------------------

// "name surname" or "surname, name"; "_Unnamed_" when both are empty.
std::string UT_username(const std::string& name, const std::string& surname, bool nameFirst);
// Bytes below 32 and above 127 as "=XX", then "$" and "~" as "_".
std::string UT_printable(const std::string& text);

// --- Splitting ----------------------------------------------------------------------

// Appends every piece between separators, empty ones included; an empty text
// appends nothing.
void UT_Split(const std::string& text, char separator, StringList& list, bool clearFirst);
// Replaces the list by the words of the text, separated by runs of blanks and tabs.
void UT_Split2(const std::string& text, StringList& list);
// Reads "name=value" for exactly `name`; the value is not unescaped.
bool UT_ExtractVar(const std::string& pair, const std::string& name, std::string& value);
// Occurrences of part, each removed before the next search, so one formed by a
// removal counts too.
int UT_CountOccInString(const std::string& part, const std::string& text);

// --- Booleans and numbers -----------------------------------------------------------

std::string UT_bool2str(bool value);  // "TRUE" / "FALSE"
std::string UT_bool2yn(bool value);   // "YES" / "NO"
int UT_bool2int(bool value);
// Only values above 0 are true: how every 0/1 setting is read.
bool UT_int2bool(int value);
// Decimal, with a "0" in front of a one-character result ("07", "12", "-5").
std::string UT_Inttostr(int value);
// A capture size as text: "352x288" (and "-1x-1").
std::string UT_size2str(int width, int height);

// The 32-bit wrapping millisecond clock of every time-out.
platform::Tick UT_GetTickCount();

// --- Dates ------------------------------------------------------------------------------

// Today as year-month-day, month and day through UT_Inttostr ("2013-05-27").
std::string UT_DateForLastUpdate();
// "yyyy-mm-dd hh-nn"; at exactly midnight "yyyy-mm-dd" alone.
std::string UT_DateToStr(TDateTime value);
// Parses UT_DateToStr's form (the time optional; seconds "-ss" accepted).
// Raises foundation::Error("'<text>' is not a valid date").
TDateTime UT_StrToDate(const std::string& text);
// Chat history: "yyyy/mm/dd hh.nn.ss".
std::string UT_KoveXMLChatTime(TDateTime value);
// Parses the chat-history form; raises as UT_StrToDate.
TDateTime UT_KoveXMLChatStrTime(const std::string& text);
std::string UT_KoveCallTime(TDateTime value);   // "hh.nn"
std::string UT_KoveCallTime2(TDateTime value);  // "dd/mm/yyyy"
// Now as "dd/mm/yyyy-hh.nn.ss.zzz": the fatal log's stamp.
std::string UT_getdate();
// Now as "hh.nn.ss.zzz": a log line's stamp.
std::string UT_LogDate();

// --- Log names, in double quotes ---------------------------------------------------

std::string UT_KOVEAGENT_Conn2str(int connectionMode);
std::string UT_KOVE_AgentStatus2Str(int status);
std::string UT_KOVE_AgentCallReq(int result);
// 101 (not present) and 102 (not available), kept locally as 2.
bool UT_KOVE_IsFakeStatus(int status);

// --- Syntax checks --------------------------------------------------------------------

// Dotted IPv4: four decimal parts of 0 to 255.
bool UT_CheckIp(const std::string& text);
// Numeric edit fields: a printable non-digit becomes character 0, which the
// field ignores; control characters pass.
void UT_keycheck(char& key);
// Letters A-Z a-z, digits, "-", "." and "_" only (an empty text passes).
bool UT_CheckAllowed(const std::string& text);
bool UT_IsValidEmail(const std::string& text);

// --- Files and the fatal log ------------------------------------------------------------

// True when the folder exists or was created with every missing parent.
bool UT_mkdir2(const std::string& folder);
// True when the text contains "Access violation".
bool UT_BombFind(const std::string& text);
// The fatal log's sixteen-line warning picture, every line starting with the
// prefix and ending in CR LF.
std::string UT_AddBomb(const std::string& prefix);
