/*
 * Finds an interface text by id and language and returns it as a QString. The three public lookups
 * share one template, and the widen overloads convert 8-bit rows from the code page and 16-bit
 * rows from UTF-16.
 */
#include "foundation/texts.h"

#include "foundation/texttable.h"
#include "platform/codepage.h"

namespace {

QString widen(const char* text) { return platform::fromCodePage(text); }
QString widen(const char16_t* text) { return QString::fromUtf16(text); }

// The language is corrected before the id is tested, so a bad language never
// turns a good id into "_Undefined_".
template <typename Char>
QString lookUp(const TextTable<Char>& table, int id, int language) {
  const int column = language::column(language);
  // For kStateTexts, id 20 reads row 19, while id 28 gives 27, which is no longer below the 27
  // rows.
  if (id < table.firstId || id - table.firstId >= static_cast<int>(table.rows.size()))
    return QStringLiteral("_Undefined_");
  const TextRow<Char>& row = table.rows[static_cast<std::size_t>(id - table.firstId)];
  const Char* text = row.text[column];
  // Null is a column left out and "" one left empty; null is tested first because *text would
  // dereference it.
  return widen(text && *text ? text : row.text[language::English]);
}

}  // namespace

QString MSG_KOVEAgentStr(int id, int language) { return lookUp(kStateTexts, id, language); }
QString MSG_LKoveMsgStr(int id, int language) { return lookUp(kMessageTexts, id, language); }
QString MSG_KoveButtHintStr(int id, int language) { return lookUp(kHintTexts, id, language); }

bool isAllContactsName(QStringView name) {
  for (QStringView reserved : AllContactsNames)
    if (name.compare(reserved, Qt::CaseInsensitive) == 0) return true;
  return false;
}
