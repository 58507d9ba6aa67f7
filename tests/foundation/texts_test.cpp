/*
 * Checks the program's text tables, each read through a function taking an id and a language. Edge
 * cases fix what bad ids and languages give, a sweep over the tables looks for gaps in any column,
 * and chosen texts are compared character for character. The sweep takes its id ranges from
 * kTables, so a table that grows needs its last id raised there and its edge cases moved. Separate
 * tests cover the reserved group names and the exception markers.
 */
#include "foundation/texts.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using Lookup = QString (*)(int id, int language);

// A lookup function with its first and last valid id, both inclusive; the name serves the failure
// messages.
struct Table {
  const char* name;
  Lookup lookUp;
  int firstId;
  int lastId;
  bool eightBit;
};

const Table kTables[] = {
    {"MSG_KOVEAgentStr", MSG_KOVEAgentStr, 1, 27, true},
    {"MSG_LKoveMsgStr", MSG_LKoveMsgStr, 0, 400, false},
    {"MSG_KoveButtHintStr", MSG_KoveButtHintStr, 0, 31, true},
};

// Reads up to the terminating zero, so the text itself cannot contain one.
QString wide(const char16_t* text) { return QString::fromUtf16(text); }

const QString kUndefined = QStringLiteral("_Undefined_");
const QString kArabicFile = wide(u"\u0645\u0644\u0641");

TEST(Texts, IdsAndLanguagesAtTheEdges) {
  struct Case {
    Lookup lookUp;
    int id;
    int language;
    QString expected;
  };
  // The id and the language are treated differently. A language outside the columns, such as 6, -1
  // or INT_MIN, falls back to the English text, while an id outside the table gives _Undefined_
  // whatever the language. The ids next to each range, such as 0 and 28 for a table running from 1
  // to 27, catch a limit that is off by one.
  const Case cases[] = {
      {MSG_LKoveMsgStr, 401, 0, kUndefined},
      {MSG_LKoveMsgStr, -1, 0, kUndefined},
      {MSG_LKoveMsgStr, 0, 6, "File"},
      {MSG_LKoveMsgStr, 0, -1, "File"},
      {MSG_LKoveMsgStr, 0, INT_MIN, "File"},
      {MSG_LKoveMsgStr, 0, INT_MAX, "File"},
      {MSG_LKoveMsgStr, 401, 6, kUndefined},  // a corrected language does not rescue a bad id
      {MSG_LKoveMsgStr, 383, 0, "Loading..."},
      {MSG_LKoveMsgStr, 0, language::Arabic, kArabicFile},
      {MSG_KOVEAgentStr, 0, 0, kUndefined},  // its ids start at 1
      {MSG_KOVEAgentStr, 28, 0, kUndefined},
      {MSG_KOVEAgentStr, 1, 0, "Trying to connect to server"},
      {MSG_KOVEAgentStr, 27, 0, "User network is not enabled"},
      {MSG_KOVEAgentStr, 7, language::Arabic, "The server is not reacheable"},
      {MSG_KOVEAgentStr, 3, 99, "User does not exist"},
      {MSG_KoveButtHintStr, 0, 0, "NONE"},
      {MSG_KoveButtHintStr, 31, 0, "Invite new contact"},
      {MSG_KoveButtHintStr, 32, 0, kUndefined},
      {MSG_KoveButtHintStr, -1, -1, kUndefined},
      {MSG_KoveButtHintStr, 30, language::Arabic, "Hang up"},
      {MSG_KOVEAgentStr, INT_MIN, 0, kUndefined},
      {MSG_KOVEAgentStr, INT_MAX, 0, kUndefined},
      {MSG_LKoveMsgStr, INT_MIN, 0, kUndefined},
      {MSG_KoveButtHintStr, INT_MAX, 0, kUndefined},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.lookUp(c.id, c.language), c.expected) << "id " << c.id << " language " << c.language;
}

TEST(Texts, FirstLabelShowsTheColumnOrder) {
  // The position in this row is the language number, so reordering the languages breaks the test.
  // Columns 0 and 1 both read File.
  const QString row[language::kCount] = {"File", "File", "Archivo", "Fichier", kArabicFile, "Datei"};
  for (int lang = 0; lang < language::kCount; ++lang)
    EXPECT_EQ(MSG_LKoveMsgStr(0, lang), row[lang]) << "language " << lang;
}

TEST(Texts, PlaceholderRowsAreTheSameInEveryLanguage) {
  for (int lang = 0; lang < language::kCount; ++lang) {
    // Qt treats a null and an empty QString as equal, so either would pass. An empty text here is
    // intended and differs from the _Undefined_ of a bad id.
    EXPECT_EQ(MSG_LKoveMsgStr(358, lang), QString()) << "language " << lang;
    EXPECT_EQ(MSG_KoveButtHintStr(0, lang), "NONE") << "language " << lang;
  }
}

// Every row has an English text and every column shows something: a column
// not yet translated reads the English one. The 8-bit tables cannot hold the
// right-to-left language, so there that column is the English text.
TEST(Texts, EveryIdHasATextInEveryLanguage) {
  for (const Table& table : kTables) {
    for (int id = table.firstId; id <= table.lastId; ++id) {
      // Row 358 is empty in every language and would fail the checks below; the placeholder test
      // covers it.
      if (table.lookUp == MSG_LKoveMsgStr && id == 358) continue;
      const QString english = table.lookUp(id, language::English);
      EXPECT_FALSE(english.isEmpty()) << table.name << " id " << id;
      // The text for a bad id is not empty, so the check above would let a missing row through
      // without this one.
      EXPECT_NE(english, kUndefined) << table.name << " id " << id;
      // Column 0 is the English text just checked. A column that falls back to English passes, so
      // this finds empty texts, not untranslated ones.
      for (int lang = 1; lang < language::kCount; ++lang)
        EXPECT_FALSE(table.lookUp(id, lang).isEmpty()) << table.name << " id " << id << " language " << lang;
      if (table.eightBit) {
        // Compared with the English text of the same id, so an Arabic text added to such a table
        // fails here.
        EXPECT_EQ(table.lookUp(id, language::Arabic), english) << table.name << " id " << id;
      }
    }
  }
}

TEST(Texts, EnglishTextsAsTheProgramShowsThem) {
  struct Case {
    Lookup lookUp;
    int id;
    QString expected;
  };
  // Spaces at the end, line breaks and markers such as %s, %d, #Num and ___PXY___ are part of the
  // comparison, so a translator's tidy-up of the English column would show here.
  const Case cases[] = {
      {MSG_KOVEAgentStr, 2, "OK, you are authorized "},
      {MSG_KOVEAgentStr, 17, "Impossible to resolve the server name"},
      {MSG_KOVEAgentStr, 20,
       "Your quorvaneHovrel is not supported by this server. Please update your agent to a newer version"},
      {MSG_KOVEAgentStr, 25, "Integrated authentication failed"},
      {MSG_KoveButtHintStr, 2, wide(u"Configure quorvane\u2122 Client")},
      {MSG_KoveButtHintStr, 26, "Go to site:"},
      {MSG_KoveButtHintStr, 29, "Invite in current conference"},
      {MSG_LKoveMsgStr, 21, wide(u"quorvane\u2122 Client is already running, you can not make a call")},
      {MSG_LKoveMsgStr, 44, "Type your message "},
      {MSG_LKoveMsgStr, 79, "Message:\r\nTimeout received for the conference"},
      {MSG_LKoveMsgStr, 137, "Call rejected because the last one is under process"},
      {MSG_LKoveMsgStr, 218, "The server does not support custom timeout:\r\ndefault timeout value: 10 seconds"},
      {MSG_LKoveMsgStr, 242, "seconds"},
      {MSG_LKoveMsgStr, 250, "Do you wish to add \"%s\"\r\nto your contact list?"},
      {MSG_LKoveMsgStr, 277, "The search shows the first %d contacts"},
      {MSG_LKoveMsgStr, 317, "Apply credentials for the following proxy server:\r\n___PXY___"},
      {MSG_LKoveMsgStr, 342, "The search from your contacts found 1 result"},
      {MSG_LKoveMsgStr, 345, wide(u"The search among users quorvane\u2122 found #Num results")},
      {MSG_LKoveMsgStr, 349,
       wide(u"Hello _$_\u00A3_UN_\u00A3_$_,\r\n\r\nI would like to add you to my quorvane\u2122 contacts."
            u"\r\n\r\n$_M_N_$")},
      {MSG_LKoveMsgStr, 365, "\"%s\"\r\nis invited in your contact"},
      {MSG_LKoveMsgStr, 366, "You received a message from \"%s\""},
      {MSG_LKoveMsgStr, 359, "Invites received"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lookUp(c.id, language::English), c.expected) << "id " << c.id;
}

TEST(Texts, AboutTextCarriesTheVersion) {
  // The version is part of the text itself, so a new version means changing both the table and
  // this test.
  EXPECT_TRUE(MSG_LKoveMsgStr(17, language::English).contains("20130527"));
}

TEST(Texts, MainGroupNamesAreReservedInAnyCase) {
  const char16_t* names[language::kCount] = {u"(All contacts)",      u"(Tutti i contatti)",
                                            u"(Todos los contactos)", u"(Tous les contacts)",
                                            u"(All contacts)",        u"(All contacts)(TBT)"};
  // Column 4 repeats the English name and column 5 adds a suffix to it, and both count as group
  // names.
  for (int lang = 0; lang < language::kCount; ++lang) EXPECT_EQ(AllContactsNames[lang], wide(names[lang]));

  struct Case {
    QString name;
    bool reserved;
  };
  // A name is reserved in whichever language it is written, and upper or lower case makes no
  // difference. Otherwise the whole name must match: a space at the end, missing brackets or one
  // letter less leaves it free for use.
  const Case cases[] = {
      {"(ALL CONTACTS)", true},      {"(tutti i contatti)", true}, {"(todos los Contactos)", true},
      {"(All contacts)(tbt)", true}, {"(All contacts) ", false},   {"All contacts", false},
      {"", false},                   {"(All contact)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isAllContactsName(c.name), c.reserved) << c.name.toStdString();
}

TEST(Texts, ExceptionMarkers) {
  // Capitals matter in these words: in the log tests "Exception: boom" and "Access violation at 0"
  // get the frame, while "an exception here" stays an ordinary line.
  EXPECT_EQ(ExceptionMarkers[0], "Exception");
  EXPECT_EQ(ExceptionMarkers[1], "violation");
}

}  // namespace
