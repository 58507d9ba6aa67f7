// Checks every translated text of the three tables against its English row:
// the columns are really filled (the English fallback would hide a gap), the
// caller's fill-ins survive, and each text fits where it is stored.

#include "foundation/texttable.h"
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct Entry {
  const char* table;
  int id;
  int column;
  QString text;
  QString english;
  const char* bytes;  // the stored 8-bit text; null in the wide table
};

std::string where(const Entry& e) {
  return std::string(e.table) + " id " + std::to_string(e.id) + " column " + std::to_string(e.column);
}

QString widen(const char* text) { return platform::fromCodePage(text ? text : ""); }
QString widen(const char16_t* text) { return text ? QString::fromUtf16(text) : QString(); }
const char* bytesOf(const char* text) { return text ? text : ""; }
const char* bytesOf(const char16_t*) { return nullptr; }

// The translated columns as stored, without the English fallback.
template <typename Char>
void collect(const char* name, const TextTable<Char>& table, std::vector<Entry>& out) {
  for (const TextRow<Char>& row : table.rows) {
    const QString english = widen(row.text[language::English]);
    for (int column = 1; column < language::kCount; ++column)
      out.push_back({name, row.id, column, widen(row.text[column]), english, bytesOf(row.text[column])});
  }
}

const std::vector<Entry>& entries() {
  static const std::vector<Entry> all = [] {
    std::vector<Entry> out;
    collect("MSG_KOVEAgentStr", kStateTexts, out);
    collect("MSG_LKoveMsgStr", kMessageTexts, out);
    collect("MSG_KoveButtHintStr", kHintTexts, out);
    return out;
  }();
  return all;
}

bool eightBit(const Entry& e) { return e.bytes != nullptr; }
bool isEmptyMessageRow(const Entry& e) { return !eightBit(e) && e.id == 358; }
bool isHintPlaceholder(const Entry& e) { return eightBit(e) && e.id == 0 && e.english == "NONE"; }

// What the caller fills in or relies on. printf directives are filled by
// position, so their order counts; the named marks are replaced by name and
// may move; every line break counts, and a lone CR or LF is a fault of its own.
std::string fillIns(const QString& text) {
  static const QRegularExpression mark(QString::fromUtf16(
      u"%[-+ #0]*[0-9]*(?:\\.[0-9]+)?[a-zA-Z%]|#Num|___PXY___|_\\$_\u00A3_UN_\u00A3_\\$_|\\$_M_N_\\$|\r\n|\r|\n"));
  QStringList positional, named;
  for (auto it = mark.globalMatch(text); it.hasNext();) {
    const QString m = it.next().captured();
    (m.startsWith('%') ? positional : named) << m;
  }
  named.sort();
  QString shown = positional.join('|') + " / " + named.join('|');
  return shown.replace('\r', "\\r").replace('\n', "\\n").toStdString();
}

// Texts are joined to names and numbers ("Build date: " + date), so a blank
// at either end is part of the text.
std::string edgeBlanks(const QString& text) {
  qsizetype lead = 0, trail = 0;
  while (lead < text.size() && text[lead] == ' ') ++lead;
  while (trail < text.size() - lead && text[text.size() - 1 - trail] == ' ') ++trail;
  return std::to_string(lead) + " before, " + std::to_string(trail) + " after";
}

bool sameFillIns(const QString& english, const QString& translation) {
  return fillIns(english) == fillIns(translation) && edgeBlanks(english) == edgeBlanks(translation);
}

// A character the display would show as a box or drop: a control character
// other than CR and LF. In an 8-bit text this is also what an undefined 1252
// byte (0x81, 0x8D, 0x8F, 0x90, 0x9D) turns into.
bool hasStrayControl(const QString& text) {
  return std::any_of(text.begin(), text.end(), [](QChar c) {
    return c != '\r' && c != '\n' && (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format);
  });
}

// UTF-8 bytes written into an 8-bit table show as "Ã¨" instead of "è".
bool holdsUtf8Sequence(const char* bytes) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes); *p; ++p) {
    const bool lead = *p >= 0xC2 && *p <= 0xF4;
    const bool continuation = (p[1] & 0xC0) == 0x80;
    if (lead && continuation) return true;
  }
  return false;
}

bool isArabicLetter(QChar c) { return c.script() == QChar::Script_Arabic && c.isLetter(); }

// Characters that belong in the right-to-left column: the Arabic block (its
// comma and question mark are not of the Arabic script), and the Latin of
// product names, numbers and fill-ins.
bool fitsArabicColumn(QChar c) {
  return (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF) || platform::fitsCodePage(QString(c));
}

TEST(TranslationChecks, CatchBrokenTexts) {
  struct Case {
    QString english;
    QString translation;
    bool same;
  };
  const Case cases[] = {
      {"The search shows the first %d contacts", "La ricerca mostra i primi %d contatti", true},
      {"The search shows the first %d contacts", "La ricerca mostra i primi contatti", false},
      {"The search shows the first %d contacts", "Die ersten %s Kontakte", false},
      {"Found %d of %s", "%s: %d", false},  // printf fills by position
      {"Found %d", "100% di %d", false},    // a bare percent sign is a directive too
      {"Hello _$_\u00A3_UN_\u00A3_$_,\r\n\r\n$_M_N_$", "$_M_N_$\r\n\r\n_$_\u00A3_UN_\u00A3_$_", true},
      {"Hello _$_\u00A3_UN_\u00A3_$_,\r\n\r\n$_M_N_$", "Ciao _$_\u00A3_UN_\u00A3_$_,\r\n$_M_N_$", false},
      {"Message:\r\nTimeout", "Message:\nTimeout", false},
      {"Message:\r\nTimeout", "Message: Timeout", false},
      {"found #Num results", "#Num Treffer", true},
      {"found #Num results", "trovati risultati", false},
      {"Apply credentials:\r\n___PXY___", "Applica le credenziali:\r\n___PXY__", false},
      {"Build date: ", "Data build: ", true},
      {"Build date: ", "Data build:", false},
      {"Type your message ", " Scrivi il messaggio", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sameFillIns(c.english, c.translation), c.same) << c.translation.toStdString();

  EXPECT_TRUE(holdsUtf8Sequence("perch\xC3\xA9"));
  EXPECT_FALSE(holdsUtf8Sequence("perch\xE9"));
  EXPECT_FALSE(holdsUtf8Sequence("\xBF" "Desea salir?"));
  EXPECT_TRUE(hasStrayControl(platform::fromCodePage("Fehler\x81")));
  EXPECT_FALSE(hasStrayControl(platform::fromCodePage("Fehler\r\nbeim Start")));
}

TEST(Translations, EveryRowIsTranslated) {
  for (const Entry& e : entries()) {
    if (isEmptyMessageRow(e)) {
      EXPECT_TRUE(e.english.isEmpty() && e.text.isEmpty()) << where(e);
    } else if (isHintPlaceholder(e)) {
      EXPECT_TRUE(e.text.isEmpty() || e.text == "NONE") << where(e);
    } else if (eightBit(e) && e.column == language::Arabic) {
      EXPECT_TRUE(e.text.isEmpty()) << where(e) << ": left empty so that it shows the English text";
    } else {
      EXPECT_FALSE(e.text.trimmed().isEmpty()) << where(e);
      EXPECT_FALSE(e.text.contains("(TBT)")) << where(e);
    }
  }
}

TEST(Translations, KeepTheEnglishFillIns) {
  for (const Entry& e : entries()) {
    if (e.text.isEmpty()) continue;  // shows the English text
    EXPECT_EQ(fillIns(e.text), fillIns(e.english)) << where(e) << ": " << e.text.toStdString();
    EXPECT_EQ(edgeBlanks(e.text), edgeBlanks(e.english)) << where(e) << ": \"" << e.text.toStdString() << "\"";
  }
}

TEST(Translations, FitWhereTheyAreStored) {
  for (const Entry& e : entries()) {
    EXPECT_FALSE(hasStrayControl(e.text)) << where(e);
    if (eightBit(e)) {
      EXPECT_FALSE(holdsUtf8Sequence(e.bytes)) << where(e) << ": UTF-8 in an 8-bit table";
    } else if (e.column != language::Arabic) {
      EXPECT_TRUE(platform::fitsCodePage(e.text)) << where(e) << ": " << e.text.toStdString();
    }
  }
}

// Only the names "Ostrevo" and "Http" stay Latin in every column.
TEST(Translations, RightToLeftColumnIsArabic) {
  for (const Entry& e : entries()) {
    if (eightBit(e) || e.column != language::Arabic || isEmptyMessageRow(e)) continue;
    EXPECT_TRUE(std::all_of(e.text.begin(), e.text.end(), fitsArabicColumn)) << where(e);
    if (e.english != "Ostrevo" && e.english != "Http") {
      EXPECT_TRUE(std::any_of(e.text.begin(), e.text.end(), isArabicLetter)) << where(e);
    }
  }
}

}  // namespace
