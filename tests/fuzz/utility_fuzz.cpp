// The text utilities that read what the server or a file sent: the date parsers,
// the splitters and the protocol unescapes.
#include "foundation/datetime.h"
#include "foundation/error.h"
#include "foundation/utility.h"
#include "support/fuzzcheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool sameMinute(const DateTimeParts& a, const DateTimeParts& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute;
}

// A parsed date prints and parses back; the record form drops the seconds.
void parseDates(const std::string& text) {
  // Compared as C texts: what() ends at the first zero byte.
  const std::string rejected = "'" + text + "' is not a valid date";
  try {
    const TDateTime value = UT_StrToDate(text);
    const TDateTime again = UT_StrToDate(UT_DateToStr(value));
    FUZZ_CHECK(sameMinute(DecodeDateTime(again), DecodeDateTime(value)));
    FUZZ_CHECK(DecodeDateTime(again).second == 0);
  } catch (const foundation::Error& e) {
    FUZZ_CHECK(std::strcmp(e.what(), rejected.c_str()) == 0);
  }
  try {
    const TDateTime value = UT_KoveXMLChatStrTime(text);
    FUZZ_CHECK(UT_KoveXMLChatStrTime(UT_KoveXMLChatTime(value)) == value);
  } catch (const foundation::Error& e) {
    FUZZ_CHECK(std::strcmp(e.what(), rejected.c_str()) == 0);
  }
}

// Splitting keeps every byte: the pieces joined again give the text.
void split(const std::string& text) {
  for (const char separator : {'?', '$', '~', '='}) {
    StringList pieces{"left over"};
    UT_Split(text, separator, pieces, true);
    const auto separators = static_cast<std::size_t>(std::count(text.begin(), text.end(), separator));
    FUZZ_CHECK(pieces.size() == (text.empty() ? 0 : separators + 1));
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) joined += (i ? std::string(1, separator) : "") + pieces[i];
    FUZZ_CHECK(joined == text);
  }

  StringList words;
  UT_Split2(text, words);
  for (const std::string& word : words)
    FUZZ_CHECK(!word.empty() && word.find_first_of(" \t") == std::string::npos && text.find(word) != std::string::npos);

  // A pair is a name, one "=" and a value.
  const std::string name = text.substr(0, text.find('='));
  std::string value = "left over";
  const bool pair = UT_ExtractVar(text, name, value);
  FUZZ_CHECK(pair == (!name.empty() && std::count(text.begin(), text.end(), '=') == 1));
  FUZZ_CHECK(pair ? name + "=" + value == text : value.empty());
}

// Every token stands for one character, so unescaping never lengthens a text.
// A text without "_" or "." reads back exactly from its escape. With a dot the
// protocol's form is ambiguous: in "=E.E=" the escaped "="s frame "__E.E__",
// which reads as "\xA3", and no order of the unescape passes reads every text.
void unescape(const std::string& text) {
  using Pair = std::string (*)(const std::string&);
  const struct {
    Pair escape, unescape;
  } pairs[] = {
      {UT_msg_escape, UT_msg_unescape},
      {UT_var_escape, UT_var_unescape},
      {UT_QvHovrel_escape, UT_QvHovrel_unescape},
  };
  for (const auto& p : pairs) {
    FUZZ_CHECK(p.unescape(text).size() <= text.size());
    if (text.find_first_of("_.") == std::string::npos) FUZZ_CHECK(p.unescape(p.escape(text)) == text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::text(data, size);
  parseDates(input);
  split(input);
  unescape(input);
  return 0;
}
