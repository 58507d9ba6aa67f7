/*
 * Checks how the media client's arguments become a Command. The plain and the scrambled conference
 * forms carry the same argument and are held to one set of expected values, so both must decode
 * alike; a lone path is taken as a session file. Arguments that fit none of these forms must throw
 * foundation::Error rather than give a half-filled Command.
 */
#include "tools/media-client/commandline.h"

#include "foundation/error.h"
#include "foundation/scrambler.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

namespace {

using mediaclient::Command;
using mediaclient::Form;
using mediaclient::parseCommandLine;

// Role 2, a user name with a blank, a room with a colon, an empty PIN.
const std::string kArgument = "2:john__$\xA3\xA3$__doe:s3cr=t:room__$++$__7::1:conf.example.org:8010";

void expectConference(const Command& c) {
  // Checked first, since the loop below indexes eight fields.
  ASSERT_EQ(c.fields.size(), 8u);
  const std::pair<std::string, std::string> expected[] = {
      {"role", "2"},          {"user", "john doe"}, {"password", "s3cr=t"},
      {"room", "room:7"},     {"pin", ""},          {"constant", "1"},
      {"server", "conf.example.org"},               {"port", "8010"},
  };
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(c.fields[i].name, expected[i].first);
    EXPECT_EQ(c.fields[i].value, expected[i].second);
  }
  EXPECT_EQ(c.fields[1].raw, "john__$\xA3\xA3$__doe");
  // The escape lets a colon stand inside a field: the argument is split at the bare colons, and
  // only then does "room__$++$__7" become "room:7".
  EXPECT_EQ(c.fields[3].raw, "room__$++$__7");
  EXPECT_EQ(c.argument, kArgument);
  EXPECT_EQ(c.role, 2);
  EXPECT_EQ(c.port, 8010);
}

TEST(MediaClientCommandLine, PlainForm) {
  const Command c = parseCommandLine({"-l", kArgument});
  EXPECT_EQ(c.form, Form::Plain);
  expectConference(c);
}

TEST(MediaClientCommandLine, ScrambledFormInEitherCase) {
  std::string scrambled = OPAQUE_ZencEncode(kArgument);
  for (bool upper : {false, true}) {
    if (upper)
      for (char& ch : scrambled) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The second pass upper-cases the scrambled text in place. It must decode to the same fields,
    // while the stored argument keeps the case it was given in.
    const Command c = parseCommandLine({"-m", scrambled});
    EXPECT_EQ(c.form, Form::Scrambled);
    EXPECT_EQ(c.arguments[1], scrambled);
    expectConference(c);
  }
}

TEST(MediaClientCommandLine, FieldEscapeIsUndoneInItsOwnOrder) {
  const struct {
    std::string raw, value;
  } cases[] = {
      {"a__$\xA3\xA3$__b__$++$__c", "a b:c"},
      {"__$\xA3\xA3$____$++$__", " :"},
      {"__$+\xA3$__ __S.S__", "__$+\xA3$__ __S.S__"},  // not a token: left alone
  };
  // In the second case two tokens meet with four underscores between them, and each must still be
  // found: the result is a blank and a colon.
  for (const auto& c : cases) EXPECT_EQ(mediaclient::tpgUnescape(c.raw), c.value) << c.raw;
}

TEST(MediaClientCommandLine, SessionFileIsTheOnlyArgument) {
  testsupport::TempFolder dir;
  // The file has to exist, as a missing one is refused.
  dir.write("my meeting.tpq", "[session]\n");
  const Command c = parseCommandLine({dir.file("my meeting.tpq")});
  EXPECT_EQ(c.form, Form::SessionFile);
  EXPECT_EQ(c.sessionFile, dir.file("my meeting.tpq"));
  EXPECT_TRUE(c.fields.empty());
}

TEST(MediaClientCommandLine, RefusesWhatItCannotRunWith) {
  testsupport::TempFolder dir;
  dir.write("s.tpq", "");
  // Most entries spoil one thing in an otherwise good command line, so that a single dropped check
  // shows up. Port 65536, for example, is one above the highest possible port, 65535.
  const std::vector<std::string> bad[] = {
      {},
      {"-l"},
      {"-l", kArgument, "extra"},
      {"-l", "2:user:pw:room:pin:1:server"},               // seven fields
      {"-l", "2:user:pw:room:pin:1:server:8010:more"},     // a colon left unescaped
      {"-l", "4:user:pw:room:pin:1:server:8010"},          // no such role
      {"-l", "x:user:pw:room:pin:1:server:8010"},
      {"-l", "2:user:pw:room:pin:0:server:8010"},          // the constant
      {"-l", "2:user:pw:room:pin:1:server:80x"},
      {"-l", "2:user:pw:room:pin:1:server:65536"},
      {"-l", "2:user:pw:room:pin:1:server:"},
      {"-m", kArgument},                                   // plain text after -m
      {"-m", "abc"},                                       // odd length
      {"-m", OPAQUE_ZencEncode("2:user")},
      {"-x", kArgument},
      {dir.file("missing.tpq")},
      {"\"" + dir.file("s.tpq") + "\""},                  // quotes are no part of the path
      {dir.path()},                                        // a folder
      {dir.file("s.tpq"), "extra"},
  };
  for (const auto& arguments : bad) {
    // Names the failing entry, which the shared EXPECT_THROW line alone would not tell.
    SCOPED_TRACE(testing::PrintToString(arguments));
    EXPECT_THROW(parseCommandLine(arguments), foundation::Error);
  }
}

}  // namespace
