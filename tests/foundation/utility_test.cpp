/*
 * Exercises the string, date, log-name, syntax and folder routines of the utility header with
 * fixed inputs and exact expected results. Most tests hold a table of cases and loop over it;
 * string-to-string routines share one table type and one checking loop. The escape, line-break and
 * date tests also feed one routine's result into another, so a mismatch there can come from either
 * side. Tests that need a fixed clock or an open umask change process-wide state, so they must put
 * it back before the next test runs.
 */
#include "foundation/utility.h"

#include "foundation/error.h"
#include "support/tempfolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Transform = std::function<std::string(const std::string&)>;

// One call of a string-to-string routine and its result. The name serves only to tell the row in a
// failure message, since a Transform can't be printed. Input and expected are std::string, not
// const char*, so that a case may hold a zero byte in the middle.
struct TextCase {
  const char* name;
  Transform routine;
  std::string input;
  std::string expected;
};

// EXPECT_EQ, unlike ASSERT_EQ, lets the loop go on after a mismatch, so one run shows every
// failing row of the table.
void expectAll(const std::vector<TextCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(c.routine(c.input), c.expected) << c.name << " of " << c.input;
}

// --- Escapes ---------------------------------------------------------------------

TEST(Escapes, ReplaceEachSeparatorByItsToken) {
  // The routines differ in which characters they replace, and the rows with unchanged text pin
  // that down. The msg form leaves "=" and "?" alone; the var form takes those two as well as the
  // four of msg; the hovrel form takes just "$" and "=" of these; the tpg form takes the blank and
  // the colon but not "$", "=" or "?".
  expectAll({
      {"var", UT_var_escape, "a=b?c$d", "a__U.U__b__A.A__c__S.S__d"},
      {"msg", UT_msg_escape, "$\xA7~\xA3", "__S.S____P.P____Z.Z____E.E__"},
      {"msg", UT_msg_escape, "a=b?c", "a=b?c"},
      {"var", UT_var_escape, "\xA7~\xA3", "__P.P____Z.Z____E.E__"},
      {"hovrel", UT_QvHovrel_escape, "g$1=2", "g__S.S__1__U.U__2"},
      {"hovrel", UT_QvHovrel_escape, "?~\xA7\xA3", "?~\xA7\xA3"},
      {"tpg", UT_tpg_escape, "a b:c", "a__$\xA3\xA3$__b__$++$__c"},
      {"tpg", UT_tpg_escape, "$=?", "$=?"},
  });
}

// Each escape is paired with its own unescape, because the sets of tokens differ. The text "__S.S"
// is a token without its end: it must pass through both directions untouched.
TEST(Escapes, InversesGiveTheTextBack) {
  const std::pair<Transform, Transform> pairs[] = {
      {UT_msg_escape, UT_msg_unescape},
      {UT_var_escape, UT_var_unescape},
      {UT_QvHovrel_escape, UT_QvHovrel_unescape},
  };
  // "$A.A__" and "$U.U__" share underscores with the token that follows the
  // dollar's: only unescaping in the escape's order restores them.
  const std::string texts[] = {"a=b?c$d", "$A.A__", "$U.U__", "$$~~\xA7\xA3==??", "", "plain",
                               "__S.S"};
  for (const auto& [escape, unescape] : pairs)
    for (const auto& text : texts) EXPECT_EQ(unescape(escape(text)), text) << text;
  // Shows the overlap in the escaped text. "$" becomes "__S.S__", and its last two underscores
  // together with the "A.A__" that follows also read as the token of "?". Undoing "?" first would
  // give "__S.S?"; undoing "$" first gives "$A.A__" again.
  EXPECT_EQ(UT_var_escape("$A.A__"), "__S.S__A.A__");
}

// The limit of the round trip: a text that already holds a complete token can't be told from an
// escaped one, so "__S.S__" comes back as "$". A token outside the routine's own set stays as
// text, as "__A.A__" does for msg and "__Z.Z__" for hovrel.
TEST(Escapes, ATokenSentAsItStandsComesBackAsItsCharacter) {
  expectAll({
      {"msg", UT_msg_unescape, "__S.S__", "$"},
      {"msg", UT_msg_unescape, "__P.P____Z.Z____E.E__", "\xA7~\xA3"},
      {"msg", UT_msg_unescape, "__A.A__", "__A.A__"},
      {"var", UT_var_unescape, "__A.A____U.U__", "?="},
      {"hovrel", UT_QvHovrel_unescape, "__S.S____U.U____Z.Z__", "$=__Z.Z__"},
  });
}

TEST(Replace, ReplacesLeftToRightWithoutOverlapOrRescanning) {
  // The first two characters match and are consumed; the one left over is too short to match
  // again, so the result is "b" plus "a".
  EXPECT_EQ(UT_replace("aaa", "aa", "b"), "ba");
  // The inserted text holds the searched one. The search must go on behind the insertion, or it
  // would never end.
  EXPECT_EQ(UT_replace("aa", "a", "aa"), "aaaa");
  EXPECT_EQ(UT_replace("Abab", "ab", "x"), "Abx");
  // An empty search text would match at every position; it is taken as nothing to replace.
  EXPECT_EQ(UT_replace("text", "", "x"), "text");
  EXPECT_EQ(UT_replace("", "a", "b"), "");
}

// --- Trimming, cutting, padding --------------------------------------------------

TEST(Trim, RemovesOnlyBlanksAndTabs) {
  // CR and LF stop UT_trim even with blanks behind them, and the byte 0xA0 is not a blank to it.
  // UT_removeAllCRLF works on the end of the text alone and takes whole CR LF pairs: "a\r\nb\r\n"
  // keeps its inner pair, and "\n\r\n" keeps the LF that has no CR before it.
  expectAll({
      {"trim", UT_trim, " \ta b\t ", "a b"},
      {"trim", UT_trim, " \r\nx\r\n ", "\r\nx\r\n"},
      {"trim", UT_trim, "\t \t", ""},
      {"trim", UT_trim, "\xA0x\xA0", "\xA0x\xA0"},
      {"removeAllCRLF", UT_removeAllCRLF, "a\r\n\r\n", "a"},
      {"removeAllCRLF", UT_removeAllCRLF, "a\r\nb\r\n", "a\r\nb"},
      {"removeAllCRLF", UT_removeAllCRLF, "a\n\r", "a\n\r"},
      {"removeAllCRLF", UT_removeAllCRLF, "\r\n\r\n", ""},
      {"removeAllCRLF", UT_removeAllCRLF, "\n\r\n", "\n"},
  });
}

// For the emptiness check CR and LF count as blank, which they don't for UT_trim. A control
// character such as 0x01 is content. UT_findCRLF looks for the pair at the very end, so "\r\nx"
// doesn't count although it holds one.
TEST(Trim, EmptyAndLineEndChecks) {
  for (const char* empty : {"", " \t\r\n", "\r\n"})
    EXPECT_TRUE(UT_CheckEmptyString(empty)) << empty;
  for (const char* full : {" x", "\x01", "\xA0"}) EXPECT_FALSE(UT_CheckEmptyString(full)) << full;
  for (const char* ends : {"\r\n", "x\r\n"}) EXPECT_TRUE(UT_findCRLF(ends)) << ends;
  for (const char* other : {"", "a", "\n", "\r\nx", "x\n\r"})
    EXPECT_FALSE(UT_findCRLF(other)) << other;
}

// UT_dump cuts to n characters. UT_dump2 adds "..." when it really cut something, so its result
// may be longer than n: "abcdef" with 3 gives six characters. UT_StrAdj cuts or pads to exactly n,
// as "ab" with 4 becomes "ab" and two blanks. With n of zero or below, the three return the text
// unchanged.
TEST(Cut, DumpSpacesAndColumnWidth) {
  struct Case {
    std::string text;
    int n;
    std::string dump, dump2, adjusted;
  } cases[] = {
      {"abcdef", 3, "abc", "abc...", "abc"},
      {"abc", 3, "abc", "abc", "abc"},
      {"ab", 4, "ab", "ab", "ab  "},
      {"abc", 0, "abc", "abc", "abc"},
      {"abc", -2, "abc", "abc", "abc"},
      {"", 2, "", "", "  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UT_dump(c.text, c.n), c.dump) << c.text << " " << c.n;
    EXPECT_EQ(UT_dump2(c.text, c.n), c.dump2) << c.text << " " << c.n;
    EXPECT_EQ(UT_StrAdj(c.text, c.n), c.adjusted) << c.text << " " << c.n;
  }
  EXPECT_EQ(UT_spaces(3), "   ");
  EXPECT_EQ(UT_spaces(0), "");
  // A negative count gives an empty text, so a caller may pass a computed width difference without
  // checking its sign.
  EXPECT_EQ(UT_spaces(-1), "");
}

// The leading blank counts towards the width, so with n = 10 the first line takes 10 characters
// and a following one 9: the 25 letters split into 10, 9 and 6. A text of exactly n characters is
// not broken.
TEST(BreakLines, BreaksEveryNCharactersWithALeadingBlank) {
  const std::string text = "abcdefghijklmnopqrstuvwxy";  // 25 characters
  EXPECT_EQ(UT_strbrkn(text, 10), "abcdefghij\r\n klmnopqrs\r\n tuvwxy");
  EXPECT_EQ(UT_strbrkn("abcdefghijk", 10), "abcdefghij\r\n k");
  EXPECT_EQ(UT_strbrkn("abcdefghij", 10), "abcdefghij");
  // A text that already has a line break is returned as it is, even though its second line is far
  // longer than 5.
  EXPECT_EQ(UT_strbrkn("line\r\nanother long line", 5), "line\r\nanother long line");
  EXPECT_EQ(UT_strbrkn("", 5), "");
  // A width of zero gives an empty text here, unlike the cutting routines, which return the text
  // unchanged.
  EXPECT_EQ(UT_strbrkn("abc", 0), "");
  // With n = 1 the leading blank would fill every line and the text never shrink.
  EXPECT_EQ(UT_strbrkn("abc", 1), "abc");
}

// A box's text breaks between words: "sessi on" was never meant.
TEST(BreakLines, BreaksAtTheLastBlankOfALineAndInsideAWordOnlyWithoutOne) {
  // The blank at which a line breaks is not lost: it becomes the leading blank of the next line.
  // That leading blank must not count as a place to break, or a long word would never move on: in
  // the third case " fghijkl mn" has no other blank within 5 characters, so it is cut inside the
  // word after " fghi".
  const struct {
    const char* text;
    int n;
    const char* broken;
  } cases[] = {
      {"one two three four", 8, "one two\r\n three\r\n four"},
      {"one two three", 7, "one two\r\n three"},  // the blank just past the line's end
      {"abcdefghijkl mn", 5, "abcde\r\n fghi\r\n jkl\r\n mn"},
      {"The session could not be saved", 12, "The session\r\n could not\r\n be saved"},
  };
  for (const auto& c : cases) EXPECT_EQ(UT_strbrkn(c.text, c.n), c.broken) << c.text;
}

// The alphabet holds no blank, so every break falls inside a word and each line but the last must
// be exactly n wide. For 40 characters and n = 12 the lines carry 12, 11, 11 and 6 of them. The
// widths start at 2 because a width of 1 leaves the text unbroken.
TEST(BreakLines, LinesKeepTheWidthAndLoseNoCharacter) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
  for (size_t length = 1; length <= alphabet.size(); ++length)
    for (int n = 2; n <= 12; ++n) {
      const std::string text = alphabet.substr(0, length);
      const std::string broken = UT_strbrkn(text, n);
      StringList lines;
      // UT_Split separates at a single character, so the CR LF pairs are first turned into a lone
      // LF.
      UT_Split(UT_replace(broken, "\r\n", "\n"), '\n', lines, true);
      // There is a first line, since the text is never empty here; UT_Split gives no piece at all
      // for an empty text.
      std::string joined = lines[0];
      for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), static_cast<size_t>(n)) << text << " " << n;
        if (i + 1 < lines.size()) {
          EXPECT_EQ(lines[i].size(), static_cast<size_t>(n));
        }
        if (i == 0) continue;
        // Stops the test if the blank is missing, because the next line drops the first character
        // unseen and would lose a letter of the text.
        ASSERT_EQ(lines[i][0], ' ') << text << " " << n;
        joined += lines[i].substr(1);
      }
      EXPECT_EQ(joined, text) << n;
    }
}

// --- Names and log-safe text -------------------------------------------------------

TEST(UserName, JoinsTrimmedPartsInTheChosenOrder) {
  // Both parts are trimmed before they are judged empty, so a surname of one blank counts as
  // missing. With one part missing, neither the comma nor the joining blank is written.
  struct Case {
    const char* name;
    const char* surname;
    bool nameFirst;
    const char* expected;
  } cases[] = {
      {"Ann", "Lee", true, "Ann Lee"},     {"Ann", "Lee", false, "Lee, Ann"},
      {" Ann\t", " Lee ", true, "Ann Lee"}, {"Ann", " ", false, "Ann"},
      {"\t", "Lee", true, "Lee"},           {" ", "\t", true, "_Unnamed_"},
      {"", "", false, "_Unnamed_"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UT_username(c.name, c.surname, c.nameFirst), c.expected)
        << c.name << "|" << c.surname;
}

// The explicit lengths keep the zero byte, at which a plain literal would end. 0x7F passes through
// unchanged. A "=" of the text also stays as it is, so the result is meant for reading and can't
// be turned back with certainty. The literal is split after "\x01" because the "a" would otherwise
// be read as one more hex digit.
TEST(Printable, HexesControlAndHighBytesAndHidesSeparators) {
  expectAll({
      {"printable", UT_printable, std::string("\x01" "a\xC8$", 4), "=01a=C8_"},
      {"printable", UT_printable, std::string("\0~\x7F\x80\xFF", 5), "=00_\x7F=80=FF"},
      {"printable", UT_printable, "", ""},
      {"printable", UT_printable, "a=b", "a=b"},
  });
}

// --- Splitting --------------------------------------------------------------------------

TEST(Split, KeepsEmptyPiecesAndTheLastOne) {
  // n separators give n + 1 pieces, empty ones included, so "1$2$" has three. The empty text is
  // the exception: it gives no piece, not one empty piece.
  struct Case {
    std::string text;
    char separator;
    StringList pieces;
  } cases[] = {
      {"1$2$", '$', {"1", "2", ""}}, {"", '$', {}},          {"$", '$', {"", ""}},
      {"abc", '$', {"abc"}},         {"$$a", '$', {"", "", "a"}}, {"a~b", '~', {"a", "b"}},
      {"\xA7x\xA7", '\xA7', {"", "x", ""}},
  };
  for (const auto& c : cases) {
    StringList list;
    UT_Split(c.text, c.separator, list, true);
    EXPECT_EQ(list, c.pieces) << c.text;
  }
}

// The last argument decides whether the list is cleared first, and it holds for an empty text too:
// with false the list keeps its content, with true it ends up empty.
TEST(Split, AppendsToTheCallersListUnlessToldToClear) {
  StringList list{"old"};
  UT_Split("a$b", '$', list, false);
  EXPECT_EQ(list, (StringList{"old", "a", "b"}));
  UT_Split("c", '$', list, true);
  EXPECT_EQ(list, (StringList{"c"}));
  UT_Split("", '$', list, false);
  EXPECT_EQ(list, (StringList{"c"}));
  UT_Split("", '$', list, true);
  EXPECT_TRUE(list.empty());
}

TEST(Split, WordsAreSeparatedByRunsOfBlanksAndTabs) {
  struct Case {
    std::string text;
    StringList words;
  } cases[] = {
      {"  a \t b  ", {"a", "b"}}, {"", {}}, {" \t ", {}}, {"one", {"one"}},
      {"x\r\ny z", {"x\r\ny", "z"}},
  };
  for (const auto& c : cases) {
    // The old entry proves that UT_Split2 clears the list by itself; it has no argument for that.
    StringList list{"stale"};
    UT_Split2(c.text, list);
    EXPECT_EQ(list, c.words) << c.text;
  }
}

// A second "=" makes the pair invalid, so a value that contains one has to arrive escaped, and it
// is handed out still escaped: "a__U.U__b" stays as it is. The name must match in case, and an
// empty name finds nothing.
TEST(ExtractVar, ReadsExactlyOneNamedPair) {
  struct Case {
    const char* pair;
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"Name=", "Name", true, ""},         {"Name=x", "Name", true, "x"},
      {"Name=a=b", "Name", false, ""},     {"name=x", "Name", false, ""},
      {"", "Name", false, ""},             {"Name=x", "", false, ""},
      {"Name", "Name", false, ""},         {"Name=a__U.U__b", "Name", true, "a__U.U__b"},
      {"=x", "Name", false, ""},
  };
  for (const auto& c : cases) {
    // Starts with a text so that the check below also proves that a failed call empties the value
    // and doesn't leave the old one.
    std::string value = "previous";
    EXPECT_EQ(UT_ExtractVar(c.pair, c.name, value), c.found) << c.pair;
    EXPECT_EQ(value, c.value) << c.pair;
  }
}

// Each found part is taken out and the rest is searched again, so removal can form new matches:
// "aabb" loses its inner "ab", becomes "ab" and counts 2. In "aaa" one "aa" is removed and a
// single "a" remains, so the count is 1. An empty part counts 0.
TEST(CountOccurrences, CountsOccurrencesFormedByRemoval) {
  struct Case {
    const char* part;
    const char* text;
    int count;
  } cases[] = {
      {"ab", "aabb", 2},  {"xy", "xxxyyy", 3}, {"a", "banana", 3}, {"aa", "aaa", 1},
      {"aa", "aaaa", 2},  {"ab", "ababab", 3}, {"", "abc", 0},     {"abc", "ab", 0},
      {".", "1.2.3.4", 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UT_CountOccInString(c.part, c.text), c.count) << c.part << " in " << c.text;
}

// --- Booleans and numbers ----------------------------------------------------------------

TEST(Numbers, BooleanForms) {
  EXPECT_EQ(UT_bool2str(true), "TRUE");
  EXPECT_EQ(UT_bool2str(false), "FALSE");
  EXPECT_EQ(UT_bool2yn(true), "YES");
  EXPECT_EQ(UT_bool2yn(false), "NO");
  EXPECT_EQ(UT_bool2int(true), 1);
  EXPECT_EQ(UT_bool2int(false), 0);
  // Only numbers above zero are true: -1 gives false, unlike the conversion built into C++.
  const std::pair<int, bool> settings[] = {{-1, false}, {0, false}, {1, true}, {2, true}};
  for (const auto& [value, expected] : settings) EXPECT_EQ(UT_int2bool(value), expected) << value;
}

// The length of the text decides, not the size of the number: "-5" already has two characters and
// gets no zero.
TEST(Numbers, OneCharacterNumbersGetALeadingZero) {
  const std::pair<int, const char*> cases[] = {
      {0, "00"}, {7, "07"}, {12, "12"}, {-5, "-5"}, {100, "100"}, {-12, "-12"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(UT_Inttostr(value), text) << value;
}

TEST(Numbers, TickCountIsThePlatformClock) {
  // A value above the range of a signed 32-bit integer, so a detour through int would show up as a
  // wrong number.
  platform::setTickSource([] { return platform::Tick{0xFFFFFFF0u}; });
  EXPECT_EQ(UT_GetTickCount(), 0xFFFFFFF0u);
  // The source is shared by the whole process; left in place, the fixed tick would reach the tests
  // that run later.
  platform::setTickSource({});
}

// --- Dates --------------------------------------------------------------------------------

class FixedNow : public testing::Test {
 protected:
  // Sets the time that the clock routines read. The lambda holds a copy of the value, because it
  // is still called after this method has returned.
  void at(TDateTime value) {
    setNowSource([value] { return value; });
  }
  // Runs after a failed test as well, so a fixed time can't carry over to the next one.
  void TearDown() override { setNowSource({}); }
};

// The time is left out only at exactly midnight: half a minute later the seconds are dropped, yet
// "00-00" is written. The year is padded to four digits.
TEST(Dates, WireFormLeavesTheTimeOutAtMidnight) {
  struct Case {
    TDateTime value;
    const char* text;
  } cases[] = {
      {EncodeDate(2013, 5, 27), "2013-05-27"},
      {EncodeDateTime(2013, 5, 27, 9, 5, 0, 0), "2013-05-27 09-05"},
      {EncodeDateTime(2013, 12, 31, 23, 59, 0, 0), "2013-12-31 23-59"},
      {EncodeDateTime(2013, 5, 27, 0, 1, 0, 0), "2013-05-27 00-01"},
      {EncodeDateTime(2013, 5, 27, 0, 0, 30, 0), "2013-05-27 00-00"},
      {EncodeDate(987, 1, 2), "0987-01-02"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UT_DateToStr(c.value), c.text);
    // The written form has no seconds, so only a value without them can be read back to the same
    // moment.
    if (DecodeDateTime(c.value).second == 0) {
      EXPECT_EQ(UT_StrToDate(c.text), c.value) << c.text;
    }
  }
}

// The reader takes more than the writer produces: one-digit months, days, hours and minutes,
// optional seconds, and extra blanks around the parts. A written "00-00" equals the date alone.
TEST(Dates, WireFormParsesLooseDigitCountsAndSeconds) {
  struct Case {
    const char* text;
    TDateTime value;
  } cases[] = {
      {"2013-5-7", EncodeDate(2013, 5, 7)},
      {"2013-05-27 9-5", EncodeDateTime(2013, 5, 27, 9, 5, 0, 0)},
      {"2013-05-27 09-05-30", EncodeDateTime(2013, 5, 27, 9, 5, 30, 0)},
      {" 2013-05-27  09-05 ", EncodeDateTime(2013, 5, 27, 9, 5, 0, 0)},
      {"2013-05-27 ", EncodeDate(2013, 5, 27)},
      {"2012-02-29 00-00", EncodeDate(2012, 2, 29)},
  };
  for (const auto& c : cases) EXPECT_EQ(UT_StrToDate(c.text), c.value) << c.text;
}

TEST(Dates, BadTextsRaiseTheConversionError) {
  using Parser = TDateTime (*)(const std::string&);
  // The wire form wants dashes throughout and the chat history form slashes and dots; neither
  // takes the other's. A time needs at least hours and minutes, so "09" alone fails, and whatever
  // remains behind a valid beginning makes the text invalid.
  const std::pair<Parser, const char*> cases[] = {
      {UT_StrToDate, "abc"},
      {UT_StrToDate, ""},
      {UT_StrToDate, "2013-02-29"},
      {UT_StrToDate, "2013/05/27"},
      {UT_StrToDate, "13-05-27"},
      {UT_StrToDate, "2013-05-27 24-00"},
      {UT_StrToDate, "2013-05-27 09"},
      {UT_StrToDate, "2013-05-27 09-05x"},
      {UT_StrToDate, "2013-05-27x"},
      {UT_StrToDate, "2013-05-27 09:05"},
      {UT_StrToDate, "2013-05-27 09-05-"},
      {UT_StrToDate, "2013-005-27"},
      {UT_KoveXMLChatStrTime, "2013-05-27 09.05.07"},
      {UT_KoveXMLChatStrTime, "2013/05/27 09-05-07"},
      {UT_KoveXMLChatStrTime, "2013/05/27 09.05.60"},
  };
  for (const auto& [parse, text] : cases) {
    try {
      parse(text);
      // Reached only when the parser did not throw. ADD_FAILURE records the fault and lets the
      // remaining texts be tried.
      ADD_FAILURE() << "parsed " << text;
    } catch (const foundation::Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid date");
    }
  }
}

// Milliseconds are cut off, not rounded: 3.700 seconds is written as "03". Unlike the wire form,
// the chat history form writes midnight out as "00.00.00", and its reader takes a date with or
// without the time.
TEST(Dates, ChatHistoryAndCallForms) {
  const TDateTime value = EncodeDateTime(2013, 5, 7, 9, 5, 3, 700);
  EXPECT_EQ(UT_KoveXMLChatTime(value), "2013/05/07 09.05.03");
  EXPECT_EQ(UT_KoveCallTime(value), "09.05");
  EXPECT_EQ(UT_KoveCallTime2(value), "07/05/2013");
  EXPECT_EQ(UT_KoveXMLChatStrTime("2013/05/07 09.05.03"), EncodeDateTime(2013, 5, 7, 9, 5, 3, 0));
  EXPECT_EQ(UT_KoveXMLChatStrTime("2013/05/07"), EncodeDate(2013, 5, 7));
  const TDateTime midnight = EncodeDate(2014, 1, 1);
  EXPECT_EQ(UT_KoveXMLChatTime(midnight), "2014/01/01 00.00.00");
  EXPECT_EQ(UT_KoveXMLChatStrTime(UT_KoveXMLChatTime(midnight)), midnight);
}

TEST_F(FixedNow, ClockFormsReadTheLocalTime) {
  // The 7 milliseconds check the padding to three digits, "007".
  at(EncodeDateTime(2013, 5, 7, 9, 5, 3, 7));
  EXPECT_EQ(UT_getdate(), "07/05/2013-09.05.03.007");
  EXPECT_EQ(UT_LogDate(), "09.05.03.007");
  EXPECT_EQ(UT_DateForLastUpdate(), "2013-05-07");
  at(EncodeDateTime(2013, 12, 31, 23, 59, 59, 999));
  EXPECT_EQ(UT_getdate(), "31/12/2013-23.59.59.999");
  EXPECT_EQ(UT_LogDate(), "23.59.59.999");
  EXPECT_EQ(UT_DateForLastUpdate(), "2013-12-31");
  at(EncodeDate(2014, 1, 1));
  EXPECT_EQ(UT_getdate(), "01/01/2014-00.00.00.000");
  EXPECT_EQ(UT_DateForLastUpdate(), "2014-01-01");
}

// --- Log names ----------------------------------------------------------------------------

TEST(LogNames, QuotedNamesOfModesStatusesAndResults) {
  using Namer = std::string (*)(int);
  // The quotes are part of the returned names. Values next to the named ones are listed too, to
  // fix where "Unknown" begins; 7 is such a gap between two named call results.
  struct Case {
    Namer namer;
    int value;
    const char* name;
  } cases[] = {
      {UT_KOVEAGENT_Conn2str, 1, "\"DLL HT\""},
      {UT_KOVEAGENT_Conn2str, 2, "\"DLL HTTP\""},
      {UT_KOVEAGENT_Conn2str, 3, "\"DLL HTTP-PROXY\""},
      {UT_KOVEAGENT_Conn2str, 4, "\"DLL AUTO\""},
      {UT_KOVEAGENT_Conn2str, 5, "\"HT\""},
      {UT_KOVEAGENT_Conn2str, 6, "\"HTTP\""},
      {UT_KOVEAGENT_Conn2str, -1, "\"NO CONN\""},
      {UT_KOVEAGENT_Conn2str, 0, "\"Unknown\""},
      {UT_KOVEAGENT_Conn2str, 7, "\"Unknown\""},
      {UT_KOVE_AgentStatus2Str, 0, "\"Offline\""},
      {UT_KOVE_AgentStatus2Str, 1, "\"Online\""},
      {UT_KOVE_AgentStatus2Str, 2, "\"Do not disturb\""},
      {UT_KOVE_AgentStatus2Str, 3, "\"In kove conference\""},
      {UT_KOVE_AgentStatus2Str, 4, "\"In standard conference\""},
      {UT_KOVE_AgentStatus2Str, 5, "\"Waiting for call reply\""},
      {UT_KOVE_AgentStatus2Str, 6, "\"Waiting for call join\""},
      {UT_KOVE_AgentStatus2Str, 7, "\"Waiting for invite reply\""},
      {UT_KOVE_AgentStatus2Str, 101, "\"Not present\""},
      {UT_KOVE_AgentStatus2Str, 102, "\"Not available\""},
      {UT_KOVE_AgentStatus2Str, 8, "\"Unknown\""},
      {UT_KOVE_AgentStatus2Str, 103, "\"Unknown\""},
      {UT_KOVE_AgentCallReq, 0, "\"OK\""},
      {UT_KOVE_AgentCallReq, 1, "\"No resource\""},
      {UT_KOVE_AgentCallReq, 2, "\"Db problem\""},
      {UT_KOVE_AgentCallReq, 3, "\"Internal problem\""},
      {UT_KOVE_AgentCallReq, 4, "\"User invited\""},
      {UT_KOVE_AgentCallReq, 5, "\"User inviting\""},
      {UT_KOVE_AgentCallReq, 6, "\"All the invited users are busy\""},
      {UT_KOVE_AgentCallReq, 7, "\"Unknown\""},
      {UT_KOVE_AgentCallReq, 8, "\"All the invited users are busy or unreachable\""},
      {UT_KOVE_AgentCallReq, 9, "\"All the invited users are unreachable\""},
      {UT_KOVE_AgentCallReq, 10, "\"Unknown\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.namer(c.value), c.name) << c.value;
  for (int status : {101, 102}) EXPECT_TRUE(UT_KOVE_IsFakeStatus(status)) << status;
  // 100 and 103 lie directly beside the two accepted numbers, so a range check that is off by one
  // would fail here.
  for (int status : {0, 2, 100, 103}) EXPECT_FALSE(UT_KOVE_IsFakeStatus(status)) << status;
}

// --- Syntax checks ------------------------------------------------------------------------

TEST(Syntax, DottedIpv4Addresses) {
  // Exactly four parts of plain digits from 0 to 255 are accepted, leading zeros included. Signs
  // and blanks, which number conversions often let through, are refused, and a number too large
  // for an integer must give false too.
  for (const char* good : {"10.0.0.1", "0.0.0.0", "255.255.255.255", "192.168.001.010"})
    EXPECT_TRUE(UT_CheckIp(good)) << good;
  for (const char* bad : {"", "10.0.0", "10..0.1", "256.1.1.1", "1.2.3.4.5", "1.2.3.", ".1.2.3",
                          "a.b.c.d", "1.2.3.-4", "1.2.3.+4", "1.2.3. 4", "1.2.3.4 ",
                          "1.2.3.99999999999999999999"})
    EXPECT_FALSE(UT_CheckIp(bad)) << bad;
}

// The key is changed in place, and 0 means that it is swallowed. Where char is signed, 0xA7 and
// 0xFF are negative, so a plain "less than a blank" test would let them pass as control
// characters.
TEST(Syntax, KeyFilterLetsDigitsAndControlsThrough) {
  const std::pair<char, char> cases[] = {
      {'5', '5'}, {'0', '0'}, {'9', '9'},   {'a', 0},      {' ', 0},
      {'\b', '\b'}, {'\r', '\r'}, {'\x7F', 0}, {'\xA7', 0}, {'\xFF', 0},
  };
  for (const auto& [in, out] : cases) {
    char key = in;
    UT_keycheck(key);
    // The cast through unsigned char prints the byte as 167 for 0xA7, not as a negative number.
    EXPECT_EQ(key, out) << static_cast<int>(static_cast<unsigned char>(in));
  }
}

// Letters, digits, "-", "." and "_" pass. An empty text passes as well, so a caller that needs
// content must check for that separately.
TEST(Syntax, AllowedCharacters) {
  for (const char* good : {"", "a-Z.9_", "abcXYZ019"}) EXPECT_TRUE(UT_CheckAllowed(good)) << good;
  for (const char* bad : {"a b", "a@b", "\xE9", "a+b", "a\tb"})
    EXPECT_FALSE(UT_CheckAllowed(bad)) << bad;
}

TEST(Syntax, EmailAddresses) {
  for (const char* good : {"a@b.c", "first.last@mail.example.com", "a@b.c.", "x_y-z@.bc"})
    EXPECT_TRUE(UT_IsValidEmail(good)) << good;
  for (const char* bad : {"", "ab.c", "@b.c", "a@bcd", "a@bc.", "a@b.", "a@b@c.d", "a b@c.d",
                          "a@b .c", "a@b.c ", "a@b", "a+b@c.d"})
    EXPECT_FALSE(UT_IsValidEmail(bad)) << bad;
}

// --- Files and the fatal log --------------------------------------------------------------

TEST(Files, MakesAFolderWithEveryMissingParent) {
  testsupport::TempFolder temp;
  const std::string nested = temp.file("a/b/c");
  EXPECT_TRUE(UT_mkdir2(nested));
  EXPECT_TRUE(std::filesystem::is_directory(nested));
  EXPECT_TRUE(UT_mkdir2(nested));  // already there
  temp.write("plain", "x");
  // A plain file in the place of the folder, or of one of its parents, is a failure, while an
  // existing folder counts as success.
  EXPECT_FALSE(UT_mkdir2(temp.file("plain")));
  EXPECT_FALSE(UT_mkdir2(temp.file("plain/sub")));
  EXPECT_FALSE(UT_mkdir2(""));
}

// The agent makes its folders ("quorvane", "ConferenceHovrel", "Log") here:
// an open umask leaves them its user's alone.
TEST(Files, FoldersMadeAreTheUsersAloneUnderAnOpenUmask) {
  testsupport::TempFolder temp;
  // With a mask of 0 the system takes no permission bits away, so the modes checked below come
  // from UT_mkdir2 itself.
  const mode_t oldMask = ::umask(0);
  const bool made = UT_mkdir2(temp.file("quorvane/ConferenceHovrel/Log"));
  ::umask(oldMask);
  // Checked only after the old mask is back: a failing ASSERT leaves the test at once and would
  // keep the open mask for the whole process.
  ASSERT_TRUE(made);
  // The parents made on the way are checked as well as the last folder.
  for (const char* folder : {"quorvane", "quorvane/ConferenceHovrel", "quorvane/ConferenceHovrel/Log"}) {
    struct stat st {};
    ASSERT_EQ(::stat(temp.file(folder).c_str(), &st), 0);
    // 07777 drops the file type bits and keeps the permissions with the setuid, setgid and sticky
    // bits, so none of those may be set either.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
}

// The text may stand anywhere in the line, and its case counts: the lower-case form is not found.
TEST(FatalLog, FindsTheCrashText) {
  EXPECT_TRUE(UT_BombFind("Exception: Access violation at address 0040"));
  EXPECT_FALSE(UT_BombFind("access violation"));
  EXPECT_FALSE(UT_BombFind(""));
}

TEST(FatalLog, WarningPictureBytes) {
  const std::string expected =
      "P> \r\n"
      "P>               xxx\r\n"
      "P>             xx   xx\r\n"
      "P>            xx      xx\r\n"
      "P>           xx         @@\r\n"
      "P>          xxx\r\n"
      "P>       @@@@@@@@@\r\n"
      "P>     @-----------@\r\n"
      "P>   @---ooo--------@\r\n"
      "P>  @---ooo----------@\r\n"
      "P>  @---oo-----------@\r\n"
      "P>  @----ooo---------@\r\n"
      "P>   @----ooo-------@\r\n"
      "P>     @-----------@\r\n"
      "P>       @@@@@@@@\r\n"
      "P> \r\n";
  EXPECT_EQ(UT_AddBomb("P> "), expected);
  // With an empty prefix the same picture must remain. Removing "P> " from the expected text is
  // exact because it occurs there only at the start of the lines.
  EXPECT_EQ(UT_AddBomb(""), UT_replace(expected, "P> ", ""));
}

}  // namespace
