#pragma once

#include <QString>

#include <optional>
#include <string>

namespace serverlink {
class TKOVEAgentPref;
}

// How the contact tree shows a contact: the name it reads, its picture, and
// whether the tree's two filters (presence and text) let it through. The
// rebuild, the contact-list events and the presence events share these rules.
namespace contactview {

// The status filter's values: every contact, and everyone but the offline.
inline constexpr int kShowAll = -1;
inline constexpr int kShowConnected = 5555;

// Tree names and surnames are cut to this many characters.
inline constexpr int kNameLimit = 44;

struct DisplayName {
  std::string name;     // the node's text
  std::string surname;  // what a sort by surname reads; empty without surnames
};

// With surnames, "name surname" (contactsortby 0) or "surname, name"; without,
// the name alone and no surname.
DisplayName ContactDisplayName(const serverlink::TKOVEAgentPref& contact, bool useSurname, int contactsortby);

// The tree's picture for a presence code: 1 offline (7 for an H.323 terminal
// the gateway reaches), 2 online, 3 in a conference, 4 do not disturb, 5 not
// present, 6 not available. No picture: the contact is not shown.
std::optional<int> PictureFor(int presence, bool reachableTerminal);

class TContactFilter {
 public:
  // `text` is the filter box's text as typed: it applies when its trim is
  // not blank, and then is matched with its blanks.
  TContactFilter(int status, const QString& text);

  bool PassesStatus(int presence) const;
  bool PassesText(const std::string& displayName) const;
  bool Passes(int presence, const std::string& displayName) const {
    return PassesStatus(presence) && PassesText(displayName);
  }
  bool FiltersText() const { return !_text.isEmpty(); }
  int Status() const { return _status; }

 private:
  int _status;
  QString _text;  // upper-cased; empty when the box is blank
};

}  // namespace contactview
