/*
 * Checks the table of the configurator's texts, which is addressed by id and language column.
 * MSG_ConfigStr gives the raw bytes in code page 1252 under one running index, and ConfigText
 * gives the same entries as QString by id and column. Some rows are compared word for word, in all
 * four selectable languages or in English alone; the remaining translations are held against the
 * English text for the parts their use depends on, such as outer blanks, tags and numbers.
 */
#include "configurator/configtexts.h"
#include "support/boxwatcher.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

QString w(const char16_t* text) { return QString::fromUtf16(text); }

std::string where(int id, int column) { return "id " + std::to_string(id) + " column " + std::to_string(column); }

// Rows fixed in all four selectable columns.
struct Row {
  int id;
  QString text[4];
};
// These rows are exempt from the comparison with English further down, because some break its
// rules: id 252 ends with a blank in English but not in Italian.
const Row kGivenRows[] = {
    {0,
     {w(u"quorvane\u2122 - Client configurator"), w(u"quorvane\u2122 - Configurazione del client"),
      w(u"quorvane\u2122 - Configuraci\u00F3n del client"), w(u"quorvane\u2122 - Configuration du client")}},
    {14, {"YES", "SI", "SI", "OUI"}},
    {15, {"NO", "NO", "NO", "NON"}},
    {252,
     {"See tehnical details ", "Guarda i dettagli tecnici", w(u"Ver detalles t\u00E9cnicos"),
      w(u"Veuillez v\u00E9rifier les d\u00E9tails techniques ")}},
    {368, {"ERROR", "ERRORE", "ERROR", "ERREUR"}},
    {369, {"INFORMATION", "INFORMAZIONE", "INFORMACION", "INFORMATION"}},
    {370, {"WARNING", "AVVERTIMENTO", "ATENCION", "AVERTISSEMENT"}},
    {393, {"Exit", "Esci", "Cerrar", "Fermer"}},
    {406,
     {"Configuration wizard", "Configurazione guidata", w(u"Asistente para la configuraci\u00F3n"),
      w(u"Configuration guid\u00E9e")}},
};

bool isGiven(int id) {
  for (const Row& r : kGivenRows)
    if (r.id == id) return true;
  return false;
}

TEST(ConfigTexts, EveryEntryIsFilledAndStoredInCodePage1252) {
  for (int id = 0; id < kConfigTextCount; ++id) {
    for (int column = 0; column < kConfigColumns; ++column) {
      // The raw table is one long row of entries, with the columns of an id side by side, hence id
      // times the number of columns plus the column.
      const std::string_view bytes = MSG_ConfigStr(kConfigColumns * id + column);
      ASSERT_FALSE(bytes.empty()) << where(id, column);
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        // char may be signed, and a byte such as 0x99 would then be negative and fail the
        // comparison with 0x20.
        const auto byte = static_cast<unsigned char>(bytes[i]);
        EXPECT_GE(byte, 0x20) << where(id, column) << " holds a control character";
        EXPECT_TRUE(byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D)
            << where(id, column) << " holds a byte 1252 leaves undefined";
        // A UTF-8 sequence in a 1252 text shows as two wrong letters.
        if (i + 1 < bytes.size() && byte >= 0xC2 && byte <= 0xDF) {
          // For example, é is the single byte E9 in 1252 but the pair C3 A9 in UTF-8, and that
          // pair is caught here.
          const auto next = static_cast<unsigned char>(bytes[i + 1]);
          EXPECT_FALSE(next >= 0x80 && next <= 0xBF) << where(id, column) << " holds UTF-8";
        }
      }
    }
  }
  // Out of range, the raw table answers with an empty text. ConfigText treats a bad column
  // differently: it falls back to English, so a wrong language index still shows something
  // readable.
  EXPECT_TRUE(MSG_ConfigStr(-1).empty());
  EXPECT_EQ(ConfigText(3, 5), ConfigText(3, 0));  // not id 4 in Italian
  EXPECT_EQ(ConfigText(3, -1), ConfigText(3, 0));
  EXPECT_EQ(ConfigText(408, 0), QString());
  EXPECT_TRUE(MSG_ConfigStr(kConfigTextCount * kConfigColumns).empty());
  // 0x99 is the trade mark sign in 1252; ConfigText gives the same entry with U+2122. The blank
  // after it also ends the hex escape.
  EXPECT_EQ(MSG_ConfigStr(0), "quorvane\x99 - Client configurator");
}

TEST(ConfigTexts, RowsFixedInEveryLanguage) {
  for (const Row& row : kGivenRows)
    for (int column = 0; column < 4; ++column)
      EXPECT_EQ(ConfigText(row.id, column), row.text[column]) << where(row.id, column);
}

TEST(ConfigTexts, EnglishTextsAsTheWindowsShowThem) {
  // Compared letter for letter, with the double blanks, the blanks at either end and the "NON
  // USATA" prefix, since the windows show the texts just so.
  const std::pair<int, QString> cases[] = {
      {7, w(u"This wizard will guide you through the quorvane\u2122 client configurator to properly set the audio/video "
          u"devices installed on your PC.")},
      {33, "NON USATAIf you are unable to see the audio bar moving, press \"NO\" button and select another audio "
           "input device."},
      {36, "The selected audio output device is:"},
      {37, "The selected audio output device is:"},
      {243, "Packet version: "},
      {245, w(u"quorvane\u2122 Version:")},
      {248, "Error in  object creation"},
      {254, "ConfigZT.ini file missing, application is starting with default data."},
      {255, "RouteZT.ini file missing, application is starting with default data."},
      {299, "Error  "},
      {346, w(u"<FONT color=\"#155BA0\"><B>Ignore the problem</B> and continue with the wizard. quorvane\u2122 "
            u"<B>will not use</B> some video devices.</FONT>")},
      {362, "Packet type: "},
      {378, " Range from 100 to 65535"},
      {407, w(u"quorvane\u2122 - Configuration wizard")},
  };
  for (const auto& [id, english] : cases) EXPECT_EQ(ConfigText(id, 0), english) << "id " << id;
}

// Texts are joined with others and with values, or carry markup and
// numbers: a translation must keep what the English one gives for that.
TEST(ConfigTexts, TranslationsKeepWhatTheirUseNeeds) {
  const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  const QRegularExpression number(QStringLiteral("\\d+"));
  // Collects the matches in their order, so comparing two lists checks order as well as content. "
  // Range from 100 to 65535" gives 100 and 65535 for the number pattern.
  const auto all = [](const QRegularExpression& re, const QString& text) {
    QStringList found;
    for (auto it = re.globalMatch(text); it.hasNext();) found << it.next().captured();
    return found;
  };
  for (int id = 0; id < kConfigTextCount; ++id) {
    if (isGiven(id)) continue;
    const QString english = ConfigText(id, 0);
    for (int column = 1; column < 4; ++column) {
      const QString text = ConfigText(id, column);
      SCOPED_TRACE(where(id, column) + ": " + text.toStdString());
      // Tested one way only: a blank at either end of the English text must be kept, while a
      // translation may have one more.
      if (english.startsWith(' ')) {
        EXPECT_TRUE(text.startsWith(' '));
      }
      if (english.endsWith(' ')) {
        EXPECT_TRUE(text.endsWith(' '));
      }
      EXPECT_EQ(all(tag, text), all(tag, english));
      EXPECT_EQ(all(number, text), all(number, english));
      EXPECT_EQ(text.count(w(u"quorvane\u2122")), english.count(w(u"quorvane\u2122")));
      EXPECT_EQ(text.count('"'), english.count('"'));
      EXPECT_EQ(text.startsWith("NON USATA"), english.startsWith("NON USATA"));
      EXPECT_EQ(text.startsWith("NOT USED"), english.startsWith("NOT USED"));
    }
    // The fifth column is a draft, marked as such.
    EXPECT_TRUE(ConfigText(id, 4).endsWith("(==TBT==)"));
  }
}

TEST(ConfigTexts, TheThreeTranslationsAreWrittenOut) {
  // Short words and codes stay as they are; a table whose column merely
  // repeated the English text would show here.
  for (int column = 1; column < 4; ++column) {
    int same = 0;
    // Adds 1 for each equal pair. Some equal ones are right, such as "NO" in Italian and Spanish
    // or "INFORMATION" in French, so the limit is 50 and not 0.
    for (int id = 0; id < kConfigTextCount; ++id) same += ConfigText(id, column) == ConfigText(id, 0);
    EXPECT_LT(same, 50) << "column " << column;
  }
}

}  // namespace
