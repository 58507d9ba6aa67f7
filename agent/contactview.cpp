/*
 * Turns a contact's name and presence code into what a tree node shows, and tests both against the
 * filters; no state is kept outside the filter object.
 */
#include "agent/contactview.h"

#include "foundation/utility.h"
#include "platform/codepage.h"
#include "serverlink/records.h"

namespace contactview {

DisplayName ContactDisplayName(const serverlink::TKOVEAgentPref& contact, bool useSurname, int contactsortby) {
  if (!useSurname) return {UT_dump(UT_username(contact.GetName(), "", true), kNameLimit), {}};
  // The cut comes after the joining, so a long first part can push the second out of the 44
  // characters.
  return {UT_dump(UT_username(contact.GetName(), contact.GetSurname(), contactsortby == 0), kNameLimit),
          UT_dump(contact.GetSurname(), kNameLimit)};
}

std::optional<int> PictureFor(int presence, bool reachableTerminal) {
  switch (presence) {
    case 0: return reachableTerminal ? 7 : 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 3;
    case 101: return 5;
    case 102: return 6;
    default: return std::nullopt;
  }
}

// The text is upper-cased once and kept untrimmed; three blanks leave _text empty, and every name
// passes.
TContactFilter::TContactFilter(int status, const QString& text) : _status(status) {
  if (!UT_trim(platform::toCodePage(text)).empty()) _text = text.toUpper();
}

bool TContactFilter::PassesStatus(int presence) const {
  // With 5555 set, presence 2 passes by the last test.
  return _status == kShowAll || _status == presence || (_status == kShowConnected && presence != 0);
}

bool TContactFilter::PassesText(const std::string& displayName) const {
  return _text.isEmpty() || platform::fromCodePage(displayName).toUpper().contains(_text);
}

}  // namespace contactview
