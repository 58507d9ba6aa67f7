/*
 * Builds each text as a function from a language number to a string, so no table is read until In
 * is called. A sum captures both parts, so each part follows a switch of language on its own.
 */
#include "agent/languagetext.h"

#include "foundation/texts.h"

namespace {

// The ids of the two tables.
constexpr int kLastMessage = 383;
constexpr int kFirstState = 1;
constexpr int kLastState = 27;

}  // namespace

TLanguageText::TLanguageText(QString fixed) : make_([fixed = std::move(fixed)](int) { return fixed; }) {}

TLanguageText TLanguageText::Message(int id) {
  return TLanguageText([id](int language) { return MSG_LKoveMsgStr(id, language); });
}

TLanguageText TLanguageText::State(int id) {
  return TLanguageText([id](int language) { return MSG_KOVEAgentStr(id, language); });
}

// States are searched before messages, so a text found in both tables becomes a State, and the
// lowest matching id wins.
TLanguageText TLanguageText::Recognised(const QString& text, int language) {
  if (text.isEmpty()) return text;
  for (int id = kFirstState; id <= kLastState; ++id)
    if (MSG_KOVEAgentStr(id, language) == text) return State(id);
  for (int id = 0; id <= kLastMessage; ++id)
    if (MSG_LKoveMsgStr(id, language) == text) return Message(id);
  return text;
}

TLanguageText operator+(const TLanguageText& a, const TLanguageText& b) {
  return TLanguageText([a, b](int language) { return a.In(language) + b.In(language); });
}
