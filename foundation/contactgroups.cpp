// The per-user contact groups of the settings store.
//
// Section "GROUP<user id>": key QVGroupList holds the group names joined by
// "$", and each group has a key of its own name whose entry is its kind ("M"
// the main group, "N" any other), its state ("C" closed, "O" open) and its
// members' ids, joined by "$".

#include <algorithm>

#include "foundation/gcc12restrict.h"
#include "foundation/settings.h"
#include "foundation/texts.h"
#include "platform/codepage.h"

namespace {

constexpr const char* kListKey = "QVGroupList";

// Stored names are bytes in the code page, so the name is converted before it is compared. This
// looks at the name alone; IsMainGroup looks at the kind stored in the entry.
bool isReservedName(const std::string& name) { return isAllContactsName(platform::fromCodePage(name)); }

// A group of the list key's name would overwrite or delete the list of all
// groups: no operation writes or deletes a group by that name.
bool isListKey(const std::string& name) { return platform::Profile::sameName(name, kListKey); }

StringList split(const std::string& text) {
  StringList parts;
  UT_Split(text, '$', parts, true);
  return parts;
}

// Parts go in as they are, so none may contain "$": split would read "a$b" back as two parts.
std::string joined(const StringList& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "$" : "") + parts[i];
  return out;
}

// Kind and state at `at` and the next part.
bool wellFormed(const StringList& parts, std::size_t at = 0) {
  // The size is checked first, so a short list is never indexed past its end. Use `at` = 0 for a
  // bare entry and 1 for a group list, which has the name in front.
  return parts.size() >= at + 2 && (parts[at] == "M" || parts[at] == "N") &&
         (parts[at + 1] == "C" || parts[at + 1] == "O");
}

// Uses the same comparison as findKey, so a name in the list and the key of its entry match by one
// rule.
StringList::iterator findName(StringList& names, const std::string& name) {
  return std::find_if(names.begin(), names.end(),
                      [&](const std::string& n) { return platform::Profile::sameName(n, name); });
}

bool holds(StringList& names, const std::string& name) { return findName(names, name) != names.end(); }

bool onlyDigits(const std::string& part) {
  return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string groupSection(int userId) { return "GROUP" + std::to_string(userId); }

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries::iterator findKey(Entries& entries, const std::string& key) {
  return std::find_if(entries.begin(), entries.end(),
                      [&](const auto& e) { return platform::Profile::sameName(e.first, key); });
}

// The first reserved name, in column order, that the list holds, with the
// list item that holds it.
std::optional<std::pair<std::string, StringList::iterator>> findMainGroup(StringList& names) {
  for (const auto reserved : AllContactsNames) {
    // The names in the list are code page bytes, so the reserved name is converted before the
    // search. The returned iterator points into the caller's list and holds only until that list
    // grows or shrinks.
    const std::string name = platform::toCodePage(reserved.toString());
    const auto at = findName(names, name);
    if (at != names.end()) return std::make_pair(name, at);
  }
  return std::nullopt;
}

}  // namespace

// --- the group sections, in the file or as meant while it refuses them -------------

TIniMngKOVE::Entries TIniMngKOVE::groupEntries(const std::string& section) {
  // A section kept in memory wins over the file, because the file refused its latest changes. The
  // entries come back as a copy, so later writes do not show in it.
  for (const auto& [name, entries] : _unsavedGroups)
    if (platform::Profile::sameName(name, section)) return entries;
  return _ini->entries(section);
}

// Applies the changes, in order, as one edit of the file. The result tells whether every change
// was accepted, not whether it reached the disk: changes kept in memory after a failed commit
// count as accepted too.
bool TIniMngKOVE::changeGroups(const std::vector<GroupChange>& changes) {
  using Kind = GroupChange::Kind;
  FileEdit edit = fileEdit(*_ini);
  std::vector<const GroupChange*> taken;
  for (const GroupChange& change : changes) {
    // Each change has its own try, so one refused name or value does not stop the others. A change
    // joins `taken` only once the edit has accepted it; the memory copy then gets exactly the same
    // set.
    try {
      if (change.kind == Kind::Write) edit.edit.writeString(change.section, change.key, change.value);
      else if (change.kind == Kind::DeleteKey) edit.edit.deleteKey(change.section, change.key);
      else edit.edit.eraseSection(change.section);
      taken.push_back(&change);
    } catch (const platform::ProfileError&) {
      // A refused name or value changes nothing, as a refused write did.
    }
  }
  try {
    if (!commitFile(edit)) keepGroupsInMemory(taken);
  } catch (const platform::ProfileError&) {
    // The file is as it was: what it held, with the changes on top, is read
    // from here on.
    keepGroupsInMemory(taken);
  }
  return taken.size() == changes.size();
}

void TIniMngKOVE::keepGroupsInMemory(const std::vector<const GroupChange*>& taken) {
  using Kind = GroupChange::Kind;
  // The first change to a section copies the file's entries into _unsavedGroups, and later ones
  // build on that copy. Without it, groupEntries would return only the changed keys and the other
  // groups would seem lost.
  for (const GroupChange* change : taken) {
    auto section = std::find_if(_unsavedGroups.begin(), _unsavedGroups.end(),
                                [&](const auto& s) { return platform::Profile::sameName(s.first, change->section); });
    if (section == _unsavedGroups.end())
      section = _unsavedGroups.insert(_unsavedGroups.end(), {change->section, _ini->entries(change->section)});
    Entries& entries = section->second;
    const auto at = findKey(entries, change->key);
    // An erased section stays in _unsavedGroups with no entries. Removing it would make
    // groupEntries fall back to the file, where the old entries still stand.
    if (change->kind == Kind::EraseSection) entries.clear();
    else if (change->kind == Kind::DeleteKey && at != entries.end()) entries.erase(at);
    else if (change->kind == Kind::Write && at != entries.end()) at->second = change->value;
    else if (change->kind == Kind::Write) entries.emplace_back(change->key, change->value);
  }
}

bool TIniMngKOVE::writeGroupValue(const std::string& section, const std::string& key, const std::string& value) {
  return changeGroups({{GroupChange::Kind::Write, section, key, value}});
}

// Group values are read whole: a long member list must never be cut. A
// missing key is written back with the fallback.
std::string TIniMngKOVE::readGroupValue(const std::string& section, const std::string& key,
                                        const std::string& fallback) {
  // The copy is held in a local because the iterator from findKey must outlive the search.
  Entries entries = groupEntries(section);
  const auto at = findKey(entries, key);
  if (at != entries.end()) return at->second;
  // Reading can therefore write. The fallback is returned even if that write is refused.
  writeGroupValue(section, key, fallback);
  return fallback;
}

StringList TIniMngKOVE::readGroupNames(const std::string& section) {
  return split(readGroupValue(section, kListKey, ""));
}

std::string TIniMngKOVE::mainGroupName() const {
  return platform::toCodePage(AllContactsNames[static_cast<std::size_t>(language::column(language))].toString());
}

// --- reading ------------------------------------------------------------------------

void TIniMngKOVE::LoadGroupList() {
  if (!ensureOpen(true)) return;
  QVGroupList = readGroupValue(GroupSect, kListKey, "");
  _grouplist = split(QVGroupList);
}

void TIniMngKOVE::LoadAndCheckGroupList() {
  LoadGroupList();
  // LoadGroupList reports no failure, so the open store is checked here before any entry is read.
  if (!_ini) return;
  for (const std::string& item : _grouplist) {
    const std::string name = UT_trim(item);
    if (name.empty() || isListKey(name)) continue;
    // The kind of a repaired entry comes from the name, never from the damaged text.
    const std::string base = isReservedName(name) ? "M$C" : "N$C";
    const std::string entry = UT_trim(readGroupValue(GroupSect, name, "N$C"));
    std::string repaired;
    // An ordinary group with "N$C" comes out unchanged and is not written again; a reserved name
    // with the same entry becomes "M$C".
    if (entry.empty() || entry == "N$C") {
      repaired = base;
    } else if (const StringList parts = split(entry); !wellFormed(parts)) {
      // Starts from the plain closed entry and saves the parts that look like ids. For an ordinary
      // group, "M$X$5$7" fails the check on its state and becomes "N$C$5$7".
      repaired = base;
      for (const std::string& part : parts)
        if (onlyDigits(part)) repaired += "$" + part;
    } else {
      continue;
    }
    if (repaired != entry) writeGroupValue(GroupSect, name, repaired);
  }
}

int TIniMngKOVE::GetGroupCount() const { return static_cast<int>(_grouplist.size()); }

std::string TIniMngKOVE::GetOnlyGroupNameByOrd(int index) const {
  if (index < 0 || index >= GetGroupCount()) return {};
  return UT_trim(_grouplist[static_cast<std::size_t>(index)]);
}

// Returns the name, kind, state and then the member ids, so members start at index 3. A group
// without an entry gets an empty one written and comes back without kind or state; callers must
// check the size or wellFormed before they index. No value means a blank name or a store that did
// not open.
std::optional<StringList> TIniMngKOVE::GetGroupByName(const std::string& name) {
  const std::string trimmed = UT_trim(name);
  if (trimmed.empty() || !ensureOpen(true)) return std::nullopt;
  StringList group{trimmed};
  UT_Split(readGroupValue(GroupSect, trimmed, ""), '$', group, false);
  return group;
}

std::optional<StringList> TIniMngKOVE::GetGroupByOrd(int index) {
  if (index < 0 || index >= GetGroupCount()) return std::nullopt;
  return GetGroupByName(_grouplist[static_cast<std::size_t>(index)]);
}

std::vector<StringList> TIniMngKOVE::GetAllGroups() {
  std::vector<StringList> groups;
  if (!ensureOpen(true)) return groups;
  // The section is read once for all groups instead of once for each. The entries written back
  // below do not appear in this copy, so the missing group is built from an empty string.
  const Entries entries = groupEntries(GroupSect);
  for (const std::string& item : _grouplist) {
    const std::string name = UT_trim(item);
    if (name.empty()) continue;
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return platform::Profile::sameName(e.first, name); });
    // As the one-group read does, a missing entry is written back empty.
    if (entry == entries.end()) writeGroupValue(GroupSect, name, "");
    StringList group{name};
    UT_Split(entry != entries.end() ? entry->second : std::string(), '$', group, false);
    groups.push_back(std::move(group));
  }
  return groups;
}

bool TIniMngKOVE::UserIsInGroup(const std::string& name, int contactId) {
  if (contactId < 0) return false;
  const auto group = GetGroupByName(name);
  // The search skips the name in front; otherwise a group named "42" would seem to contain contact
  // 42.
  return group && std::find(group->begin() + 1, group->end(), std::to_string(contactId)) != group->end();
}

bool TIniMngKOVE::IsMainGroup(const std::string& name) {
  const std::string trimmed = UT_trim(name);
  if (trimmed.empty() || !ensureOpen(true)) return false;
  // The stored kind decides, not the name. A group without an entry counts as ordinary and gets
  // "N$C" written back.
  const StringList parts = split(readGroupValue(GroupSect, trimmed, "N$C"));
  return !parts.empty() && parts[0] == "M";
}

bool TIniMngKOVE::IsGroupClosed(const std::string& name) {
  const auto group = GetGroupByName(name);
  // A group that cannot be read counts as closed, and so does one with a malformed entry.
  return !group || IsGroupEntryClosed(*group);
}

bool TIniMngKOVE::IsGroupEntryClosed(const StringList& group) {
  // Read in place: the entry of a main group holds every contact's id.
  return !(wellFormed(group, 1) && group[2] == "O");
}

// --- changing the current user's groups ----------------------------------------------

void TIniMngKOVE::RefreshGroupList() {
  if (!ensureOpen(true)) return;
  // _grouplist is the working list, and QVGroupList and the stored key are made from it. Any
  // method that changes _grouplist has to call this afterwards, or the store keeps the old list.
  QVGroupList = joined(_grouplist);
  writeGroupValue(GroupSect, kListKey, QVGroupList);
}

void TIniMngKOVE::WriteGroup(const std::string& name, bool isMain) {
  const std::string trimmed = UT_trim(name);
  if (trimmed.empty() || isListKey(trimmed) || (!isMain && isReservedName(trimmed)) || !ensureOpen(true)) return;
  if (!holds(_grouplist, trimmed)) _grouplist.push_back(trimmed);
  RefreshGroupList();
  Entries entries = groupEntries(GroupSect);
  // An existing entry is left alone, so writing a known group again keeps its members and state,
  // and isMain does not change its kind.
  if (findKey(entries, trimmed) == entries.end()) writeGroupValue(GroupSect, trimmed, isMain ? "M$C" : "N$C");
}

void TIniMngKOVE::DeleteGroup(const std::string& name) {
  const std::string trimmed = UT_trim(name);
  const auto at = findName(_grouplist, trimmed);
  // IsMainGroup stands last because it writes back a missing entry: a name that is blank, reserved
  // for the list or not in the list must not get that far. The main group cannot be deleted.
  if (trimmed.empty() || isListKey(trimmed) || at == _grouplist.end() || IsMainGroup(trimmed)) return;
  _grouplist.erase(at);
  RefreshGroupList();
  changeGroups({{GroupChange::Kind::DeleteKey, GroupSect, trimmed, {}}});
}

bool TIniMngKOVE::RenameGroup(const std::string& oldName, const std::string& newName, bool isMain) {
  const std::string from = UT_trim(oldName);
  const std::string to = UT_trim(newName);
  if (from.empty() || to.empty() || isListKey(from) || isListKey(to)) return false;
  if (!isMain && isReservedName(to)) return false;
  // A name already in the list is refused, since the rename would overwrite that group's entry.
  if (holds(_grouplist, to)) return false;
  if (platform::Profile::sameName(from, to)) return false;
  // Membership first, so a refused name leaves no key behind.
  const auto at = findName(_grouplist, from);
  if (at == _grouplist.end() || !ensureOpen(true)) return false;
  // The main group is renamed only by a caller that passes isMain.
  if (!isMain && IsMainGroup(from)) return false;
  *at = to;
  RefreshGroupList();
  // The old entry is read before its key is deleted, so kind, state and members move to the new
  // name unchanged. The group also keeps its place in the list.
  const std::string entry = readGroupValue(GroupSect, from, isMain ? "M$C" : "N$C");
  return changeGroups({{GroupChange::Kind::Write, GroupSect, to, entry}, {GroupChange::Kind::DeleteKey, GroupSect, from, {}}});
}

void TIniMngKOVE::WriteGroupStatus(const std::string& name, const std::string& state) {
  std::string wanted = state;
  for (char& c : wanted)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  // Lower case letters were raised above, so "o" and "O" both open a group; any other state is
  // ignored.
  if ((wanted != "C" && wanted != "O") || isListKey(name)) return;
  const auto group = GetGroupByName(name);
  if (!group) return;
  const StringList parts(group->begin() + 1, group->end());
  // Nothing is written for a malformed entry or when the state is already the wanted one.
  if (!wellFormed(parts) || parts[1] == wanted) return;
  // Rebuilds the entry with the new state and drops blank members: "N$C$5$7" with "o" becomes
  // "N$O$5$7".
  std::string entry = parts[0] + "$" + wanted;
  for (std::size_t i = 2; i < parts.size(); ++i)
    if (!UT_trim(parts[i]).empty()) entry += "$" + parts[i];
  writeGroupValue(GroupSect, group->front(), entry);
}

void TIniMngKOVE::ReplaceDbIdlistOfAGroup(const std::string& name, const StringList& ids, bool isMain,
                                          const std::string& state) {
  const std::string trimmed = UT_trim(name);
  if (trimmed.empty() || isListKey(trimmed) || !ensureOpen(true)) return;
  // A group not yet in the list is added first, so its entry can be found through the list.
  if (!holds(_grouplist, trimmed)) {
    _grouplist.push_back(trimmed);
    RefreshGroupList();
  }
  GCC12_STRING_REPLACE_BEGIN
  const std::string members = ids.empty() ? "" : "$" + joined(ids);
  GCC12_STRING_REPLACE_END
  const auto present = GetGroupByName(trimmed);
  const StringList parts = present ? StringList(present->begin() + 1, present->end()) : StringList{};
  std::string newState = "C";
  // With a well-formed entry, a state of "C" or "O" wins and any other value keeps the stored one;
  // without such an entry the group is closed. The entry "N$O$5" with ids 7 and 8 and an empty
  // state becomes "N$O$7$8".
  if (wellFormed(parts)) newState = (state == "C" || state == "O") ? state : parts[1];
  writeGroupValue(GroupSect, trimmed, std::string(isMain ? "M" : "N") + "$" + newState + members);
}

void TIniMngKOVE::AddDbIdlistOfAGroup(const std::string& name, const StringList& ids, int userId) {
  if (ids.empty()) return;
  const std::string escaped = UT_QvHovrel_escape(UT_trim(name));
  StringList members;
  // More than three items means there is at least one member after name, kind and state.
  if (const auto group = GetGroupByName(escaped); group && group->size() > 3)
    members.assign(group->begin() + 3, group->end());
  // This call also removes the remembered state, so it is used up even if no id is added below.
  const std::string remembered = GetOpenCloseStatus(userId, name);
  bool added = false;
  for (const std::string& id : ids) {
    // Checking against the growing list drops ids already in the group as well as repeats within
    // `ids`.
    if (std::find(members.begin(), members.end(), id) != members.end()) continue;
    members.push_back(id);
    added = true;
  }
  // The group is written back with kind "N", and only if there was a new id.
  if (added) ReplaceDbIdlistOfAGroup(escaped, members, false, remembered);
}

void TIniMngKOVE::ClearUserInAllGroup() {
  const StringList names = _grouplist;  // the replace below may append to the list
  // The kind is read before the entry is replaced, and the empty state keeps the stored one:
  // "M$O$5$7" becomes "M$O".
  for (const std::string& name : names)
    if (!UT_trim(name).empty()) ReplaceDbIdlistOfAGroup(name, {}, IsMainGroup(name), "");
}

// Empties only the working list; QVGroupList and the stored groups stay until something writes
// them.
void TIniMngKOVE::ClearAllGroup() { _grouplist.clear(); }

// --- groups by user id --------------------------------------------------------------

void TIniMngKOVE::RefreshMainForLang(int userId) {
  // Gives the main group of this user's section the name for the current language. Only the store
  // changes: _grouplist keeps the old name until LoadGroupList runs again.
  if (userId < 0 || !ensureOpen(true)) return;
  const std::string section = groupSection(userId);
  const std::string current = mainGroupName();
  StringList names = readGroupNames(section);
  using Kind = GroupChange::Kind;
  const auto found = findMainGroup(names);
  // With no main group in the list, one is put at the front with an empty, closed entry.
  if (!found) {
    GCC12_STRING_REPLACE_BEGIN
    std::string list = current + (names.empty() ? "" : "$" + joined(names));
    GCC12_STRING_REPLACE_END
    changeGroups({{Kind::Write, section, kListKey, std::move(list)},
                  {Kind::Write, section, current, "M$C"}});
  } else if (!platform::Profile::sameName(found->first, current)) {
    // The main group stands under another language's name, so its entry moves to the new key. The
    // iterator points into `names`, so the assignment below renames it in place and joined(names)
    // already has the new name.
    const std::string entry = readGroupValue(section, found->first, "M$C");
    const std::string oldName = found->first;
    *found->second = current;
    changeGroups({{Kind::Write, section, kListKey, joined(names)},
                  {Kind::Write, section, current, entry},
                  {Kind::DeleteKey, section, oldName, {}}});
  }
}

void TIniMngKOVE::RefreshFirstInstall(int userId, const StringList& contactIds) {
  if (userId < 0 || contactIds.empty() || !ensureOpen(true)) return;
  const std::string section = groupSection(userId);
  StringList names = readGroupNames(section);
  const auto found = findMainGroup(names);
  // The contacts are filled in only while the main group is closed and has no members. After a
  // successful fill the entry differs from "M$C", so a second call does nothing. A main group must
  // already be in the list.
  if (!found || readGroupValue(section, found->first, "M$C") != "M$C") return;
  const std::string ids = joined(contactIds);
  writeGroupValue(section, found->first, ids.empty() ? "M$C" : "M$C$" + ids);
}

void TIniMngKOVE::MoveOldGroup(int userId, int sessionUser1, int sessionUser2) {
  if (userId < 0 || !ensureOpen(true)) return;
  const std::string section = groupSection(userId);
  const std::string backup = "OLDGROUP" + std::to_string(userId);
  const std::string owner = std::to_string(userId);
  using Kind = GroupChange::Kind;
  // A copy of the section, so the entries can still be read while the changes are collected.
  Entries held = groupEntries(section);
  if (held.empty()) {
    const std::string main = mainGroupName();
    changeGroups({{Kind::Write, backup, kListKey, main}, {Kind::Write, backup, main, "M$C"}});
    return;
  }
  const auto list = findKey(held, kListKey);
  const StringList names = split(list != held.end() ? list->second : std::string());

  // A list stays only while it belongs to the other session's user.
  for (StringList* states : {&_opencloselist1, &_opencloselist2}) {
    if (states->empty()) continue;
    const std::string& held = states->front();
    // Each list starts with its user's id, followed by pairs of group name and state. For user 7
    // with sessions 7 and 9, a list headed "7" is dropped to be rebuilt and one headed "9" stays.
    if (held == owner || (held != std::to_string(sessionUser1) && held != std::to_string(sessionUser2)))
      states->clear();
  }
  StringList* claimed = nullptr;
  for (StringList* states : {&_opencloselist1, &_opencloselist2}) {
    // Takes the first free list. If both are in use, `claimed` stays null: the section is still
    // moved, but no states are remembered.
    if (!states->empty()) continue;
    states->push_back(owner);
    claimed = states;
    break;
  }

  // The copy and the erasure in one write: a file that refuses it keeps the
  // section, and never loses it without its copy.
  const bool backUp = groupEntries(backup).empty();
  std::vector<GroupChange> changes;
  for (const std::string& name : names) {
    const std::string trimmed = UT_trim(name);
    if (trimmed.empty()) continue;
    const auto stored = findKey(held, trimmed);
    const std::string entry = stored != held.end() ? stored->second : "N$C";
    if (backUp) changes.push_back({Kind::Write, backup, trimmed, entry});
    if (const StringList parts = split(entry); claimed && wellFormed(parts)) {
      claimed->push_back(name);
      claimed->push_back(parts[1]);
    }
  }
  // The erasure comes last, after the copies of all listed groups.
  changes.push_back({Kind::EraseSection, section, {}, {}});
  changeGroups(changes);
}

// Hands out a remembered state once: the pair is removed as it is returned, so a second call for
// the same group gives an empty string.
std::string TIniMngKOVE::GetOpenCloseStatus(int userId, const std::string& name) {
  if (userId < 0) return {};
  const std::string owner = std::to_string(userId);
  StringList* states = nullptr;
  if (!_opencloselist1.empty() && _opencloselist1.front() == owner) states = &_opencloselist1;
  else if (!_opencloselist2.empty() && _opencloselist2.front() == owner) states = &_opencloselist2;
  if (!states) return {};
  // Pairs start after the user id at index 0; the test on i + 1 makes sure the state is there too.
  for (std::size_t i = 1; i + 1 < states->size(); i += 2) {
    if (!platform::Profile::sameName((*states)[i], name)) continue;
    // Copied before the erase, which would invalidate a reference into the list.
    const std::string state = (*states)[i + 1];
    states->erase(states->begin() + static_cast<std::ptrdiff_t>(i), states->begin() + static_cast<std::ptrdiff_t>(i + 2));
    // Only the user id is left, so the list is freed for MoveOldGroup to claim. {"7", "Friends",
    // "O"} gives "O" and ends empty.
    if (states->size() == 1) states->clear();
    return state;
  }
  return {};
}
