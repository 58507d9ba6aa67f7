#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

// The language columns of every text table; the settings' `language` holds one.
namespace language {
inline constexpr int English = 0;
inline constexpr int Italian = 1;
inline constexpr int Spanish = 2;
inline constexpr int French = 3;
inline constexpr int Arabic = 4;  // the right-to-left column
inline constexpr int German = 5;
inline constexpr int kCount = 6;

// The column a language index reads: a language outside 0 to 5 reads English.
inline constexpr int column(int language) { return language < 0 || language >= kCount ? English : language; }
}  // namespace language

// Every user-interface text is looked up at the moment of display, so a change
// of language shows on the next lookup. A language outside 0 to 5 reads as
// English; an id outside the table gives "_Undefined_". No lookup fails, and
// the tables may be read from any thread.

// Connection and sign-in states and refusals, ids 1 to 27.
QString MSG_KOVEAgentStr(int id, int language);
// Labels, captions and messages: ids 0 to 383, then the agent's own notices
// from 384 on, without a gap.
QString MSG_LKoveMsgStr(int id, int language);
// Button hints, ids 0 to 31.
QString MSG_KoveButtHintStr(int id, int language);

// The name of the reserved main contact group, one per language column.
inline constexpr std::array<QStringView, language::kCount> AllContactsNames{
    u"(All contacts)",      u"(Tutti i contatti)", u"(Todos los contactos)",
    u"(Tous les contacts)", u"(All contacts)",     u"(All contacts)(TBT)",
};

// True when `name` is one of AllContactsNames, ignoring case: all six are
// reserved in every language.
bool isAllContactsName(QStringView name);

// The media client's user-role names, three per language column 0 to 4 in the
// order supervisor, normal, passive: entry column x 3 + role.
inline constexpr int kRoleNameColumns = 5;
inline constexpr std::array<QStringView, kRoleNameColumns * 3> RoleNames{
    u"Supervisor",  u"Normal",    u"Passive",  //
    u"Supervisore", u"Normale",   u"Passivo",  //
    u"Supervisor",  u"Normal",    u"Pasivo",   //
    u"Superviseur", u"Normal",    u"Passif",   //
    u"Supervisor",  u"Normal",    u"Passiv",
};

// A log text that contains one of these (case-sensitive) is an exception entry.
inline constexpr std::array<std::string_view, 2> ExceptionMarkers{"Exception", "violation"};
