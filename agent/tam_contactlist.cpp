// Contact list updates, search results, lost calls, the session switch, the
// sort order and the options command.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>

#include <charconv>
#include <unordered_set>

#include "agent/contacthandler.h"
#include "agent/contactview.h"
#include "agent/dialogs/confkove.h"
#include "agent/dialogs/extpostinvite.h"
#include "agent/dialogs/invconta.h"
#include "agent/dialogs/invrecv.h"
#include "agent/dialogs/invsend.h"
#include "agent/dialogs/koveoption.h"
#include "agent/forms.h"
#include "agent/plainhint.h"
#include "agent/tam.h"
#include "agent/waitanimation.h"
#include "foundation/colors.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"

using contactview::TContactFilter;
using serverlink::TKOVEAgentCallLost;
using serverlink::TKOVEAgentCallLostPool;
using serverlink::TKOVEAgentPref;
using serverlink::TKOVEAgentPrefPool;

namespace {

constexpr foundation::BgrColor kRelationColour = 11165988;  // red 36, green 98, blue 170
// Compared as text with the server's version, so both need the same number of digits.
constexpr const char* kSearchLimitVersion = "20110615";

// Accepts only text that is a number from its first character to its last: "12" gives 12, while
// "12a", " 12", an empty text and a number too large for 32 bits give no value.
std::optional<std::int32_t> ParseId(const std::string& text) {
  std::int32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return id;
}

QTableWidgetItem* Cell(const QString& text, bool italic = false) {
  auto* cell = new QTableWidgetItem(text);
  if (italic) {
    QFont font = cell->font();
    font.setItalic(true);
    cell->setFont(font);
  }
  return cell;
}

QTableWidgetItem* Cell(const std::string& text, bool italic = false) {
  return Cell(platform::fromCodePage(text), italic);
}

// "#Num" in a text of the table replaced by a number.
QString WithNumber(int textId, int language, int number) {
  return MSG_LKoveMsgStr(textId, language).replace(QStringLiteral("#Num"), QString::number(number));
}

// The name the search grids show: name first, cut as in the tree.
std::string SearchName(const TKOVEAgentPref& contact, bool useSurname) {
  // An empty surname is passed when surnames are off. OnServerSearchReply() also matches the typed
  // words against this shortened text, so a word cut off here cannot be found.
  return UT_dump(UT_username(contact.GetName(), useSurname ? contact.GetSurname() : std::string(), true),
                 contactview::kNameLimit);
}

// Each contact's text-filter answer, made once per rebuild however many
// groups hold the contact, by its position in the list; whether the main
// group stores it. A shown row makes the display name again (a join of two
// texts), so the rebuild keeps no copy of every name beside the nodes'.
class ShownContacts {
 public:
  // Keeps references to the list and the filter, so both must outlive this object, and the list
  // must not change while positions in it are in use. Each state starts at 0: not tested, not
  // stored. A negative count is taken as an empty list.
  ShownContacts(const TKOVEAgentPrefPool& contacts, const TContactFilter& filter, bool useSurname, int sortBy)
      : contacts_(contacts),
        filter_(filter),
        useSurname_(useSurname),
        sortBy_(sortBy),
        state_(static_cast<std::size_t>(std::max(contacts.GetCount(), 0)), 0) {}

  // The first call for a position makes the name and stores the answer in two bits; later calls
  // only read the bits. The position must be one the list holds, since neither the state nor the
  // contact is checked.
  bool PassesText(int ordinal) {
    std::uint8_t& state = state_[static_cast<std::size_t>(ordinal)];
    if (!(state & kKnown)) {
      // The name is kept for the call to NameOf() that usually follows at once, and is replaced by
      // the next contact that is tested for the first time.
      last_ = ordinal;
      lastName_ = contactview::ContactDisplayName(*contacts_.GetKOVEAgentPrefByOrdId(ordinal), useSurname_, sortBy_);
      state |= kKnown | (filter_.PassesText(lastName_.name) ? kPasses : 0);
    }
    return state & kPasses;
  }
  // The display name of a contact that passes the text filter; the one that
  // test just made is taken, not made again.
  contactview::DisplayName NameOf(int ordinal) {
    if (ordinal == last_) {
      // Moving the name out leaves lastName_ without a usable value, so the mark is taken back
      // first. When another group shows the same contact, the name is made again below.
      last_ = -1;
      return std::move(lastName_);
    }
    return contactview::ContactDisplayName(*contacts_.GetKOVEAgentPrefByOrdId(ordinal), useSurname_, sortBy_);
  }

  // The main group's stored members, for one main group at a time.
  void ForgetStored() {
    // Clears only the stored bit, so a contact tested and passed goes from 7 to 3 and its filter
    // answer is not worked out again.
    for (std::uint8_t& state : state_) state &= static_cast<std::uint8_t>(~kStored);
  }
  void MarkStored(int ordinal) { state_[static_cast<std::size_t>(ordinal)] |= kStored; }
  bool Stored(int ordinal) const { return state_[static_cast<std::size_t>(ordinal)] & kStored; }

 private:
  static constexpr std::uint8_t kKnown = 1, kPasses = 2, kStored = 4;
  const TKOVEAgentPrefPool& contacts_;
  const TContactFilter& filter_;
  bool useSurname_;
  int sortBy_;
  std::vector<std::uint8_t> state_;
  int last_ = -1;
  contactview::DisplayName lastName_;
};

// An offline H.323 terminal the session's gateway can call.
bool ReachableTerminal(const TCPortalSlave& session, const TKOVEAgentPref& contact) {
  return session.EnableCompUseH323GW() && contact.HasSiglaH323();
}

}  // namespace

// Takes in a full contact list. For the session on show it rebuilds the groups through
// FillStoredGroups() and refreshes the search grid, the menus and the sort order; for the other
// session it touches only chat windows and, once, the stored main group.
void TAM::OnUpdatePref(TCPortalSlave& session, TKOVEAgentPrefPool& contacts, bool updateChatWindows) {
  if (!_ContactHnd || !_IniMngKOVE || !_CPortalSlave) return;
  try {
    if (session.CoreId() != _CPortalSlave->CoreId()) {
      if (updateChatWindows) ChangeChatWinState(&session, &contacts);
      // One-shot: the flag is dropped below after the first list of the session not on show, also
      // when the groups are kept on the server and nothing is refreshed.
      if (!_CheckMainGroup) return;
      StringList ids;
      for (int i = 0; i < contacts.GetCount(); ++i)
        if (const TKOVEAgentPref* contact = contacts.GetKOVEAgentPrefByOrdId(i))
          ids.push_back(std::to_string(contact->GetDbId()));
      if (!session.GroupOnServer()) _IniMngKOVE->RefreshFirstInstall(session.PortSlaveDbId(), ids);
      _CheckMainGroup = false;
      return;
    }

    _treeFillDue = false;  // this rebuild fills the tree
    RefreshShownRecipientLists();
    // A single arg() call fills all three places at once, so a "%2" inside a user name stays plain
    // text.
    setWindowTitle(QStringLiteral("%1 - %2@%3")
                       .arg(QLatin1String(kCaption), platform::fromCodePage(session.Fusername),
                            platform::fromCodePage(session.Fserver)));
    if (updateChatWindows) ChangeChatWinState(&session, &contacts);

    const TContactFilter filter(_showingpref, AgentToFilter->text());
    const int shownInMain = FillStoredGroups(session, contacts, filter);

    if (shownInMain > 0) {
      UpdateMenuonSelection();
      // With no results and fromServer false, this refills only the grid of the user's own
      // contacts, whose names may have changed with the list.
      OnServerSearchReply(nullptr, 0, false);
    } else {
      // The argument is true only when neither the status nor the text filter is in use, so the
      // list itself has nothing to show; with a filter on, the contacts may just be hidden.
      _ContactHnd->ClearUserInAllGroup(filter.Status() == contactview::kShowAll && !filter.FiltersText());
      _ContactHnd->DeselectAllNode();
      if (_CPortalSlave->EnableAnonimous()) UpdateMenuonSelection();
      else UpdateMenuAllDisabled();
      grid_search_old->setRowCount(0);
      TuoiContact->setText(WithNumber(343, lang, 0));
    }
    // Sorting once, after every group is filled, spares a sort for each insertion.
    _ContactHnd->NodeSortByName(true);
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnUpdatePref()", 5);
  }
}

// Brings the tree and the stored groups into line with the list in one pass: contacts gone from
// the list leave their groups, and the main group takes in those it lacks. Returns how many
// contacts count as shown in the main group, where 0 makes OnUpdatePref() clear the tree.
int TAM::FillStoredGroups(TCPortalSlave& session, TKOVEAgentPrefPool& contacts, const TContactFilter& filter) {
  ShownContacts shownContacts(contacts, filter, _usesurname, _IniMngKOVE->contactsortby);
  int shownInMain = 0;
  // A copy of its own: the loop empties the entries one by one and rewrites stored groups on the
  // way, which must not disturb what it is walking.
  std::vector<StringList> groups = _IniMngKOVE->GetAllGroups();
  if (std::none_of(groups.begin(), groups.end(), [](const StringList& g) { return g.size() > 1 && g[1] == "M"; })) {
    // A user's first list: the main group is made first, so that it takes
    // in every contact now rather than at the next list.
    _IniMngKOVE->RefreshMainForLang(session.PortSlaveDbId());
    _IniMngKOVE->LoadAndCheckGroupList();
    groups = _IniMngKOVE->GetAllGroups();
  }
  for (StringList& entry : groups) {
    // Field 0 is the escaped name, field 1 the type with "M" for the main group, and the member
    // ids start at field 3. An entry with fewer than three fields or a blank name is passed over.
    if (entry.size() < 3 || UT_trim(entry[0]).empty()) continue;
    const std::string name = UT_QvHovrel_unescape(entry[0]);
    const bool main = entry[1] == "M";
    TMyTreeNode* node = _ContactHnd->InsertGroupWithIni(name, main, false);
    if (!node) {
      LogMsg("ERROR in TAgentKove.OnUpdatePref(): impossible to create the group \"" + name + "\" type \"" + entry[1] +
                 "\" in tree",
             5);
      continue;
    }
    bool changed = false;
    // The members that stay: positions in the entry, then the contacts the
    // main group takes in; their texts are made only for a rewrite.
    std::vector<std::size_t> keptAt;
    std::vector<std::int32_t> added;
    // Without this, the marks of an earlier main group would make its members look stored in this
    // one too, and they would not be added.
    if (main) shownContacts.ForgetStored();
    std::vector<TContactHandler::UserRow> shown;
    auto show = [&](const TKOVEAgentPref& contact, int ordinal) {
      // A status that has no picture for this contact gives no row, although the contact stays a
      // member of the group.
      if (const auto picture = contactview::PictureFor(contact.GetStatus(), ReachableTerminal(session, contact))) {
        contactview::DisplayName display = shownContacts.NameOf(ordinal);
        shown.push_back(
            {std::move(display.name), std::move(display.surname), contact.GetDbId(), contact.GetStatus(), *picture});
      }
    };
    for (std::size_t i = 3; i < entry.size(); ++i) {
      const auto id = ParseId(entry[i]);
      if (!id) {
        // An id that cannot be read is not kept, and the flag makes the rewrite below drop it from
        // the stored group.
        changed = true;
        continue;
      }
      const int ordinal = contacts.GetKOVEAgentPrefOrdIdByDbId(*id);
      // The contact is no longer in the user's list, so it leaves both the tree and the stored
      // group.
      if (ordinal < 0) {
        _ContactHnd->DeleteUser(node, *id);
        changed = true;
        continue;
      }
      const TKOVEAgentPref& contact = *contacts.GetKOVEAgentPrefByOrdId(ordinal);
      if (main) shownContacts.MarkStored(ordinal);
      // Membership is recorded before the filters are asked. Were it done after them, a contact
      // that is merely hidden would be lost from the group at the next rewrite.
      keptAt.push_back(i);
      if (!shownContacts.PassesText(ordinal)) continue;
      // Counted before the status test, so contacts hidden only by their status still keep
      // OnUpdatePref() from treating the main group as empty.
      if (main) ++shownInMain;
      if (filter.PassesStatus(contact.GetStatus())) show(contact, ordinal);
      else if (filter.Status() != contactview::kShowAll) _ContactHnd->DeleteUser(node, *id);
    }
    if (main) {
      // The main group holds every contact of the list (a second record of
      // an id is that id's first one's).
      for (int i = 0; i < contacts.GetCount(); ++i) {
        const TKOVEAgentPref* contact = contacts.GetKOVEAgentPrefByOrdId(i);
        // Looking the id up again must lead back to this position. If an id stands at positions 2
        // and 5 and the lookup gives 2, position 5 is skipped, so the id is not stored twice.
        if (!contact || shownContacts.Stored(i) || contacts.GetKOVEAgentPrefOrdIdByDbId(contact->GetDbId()) != i)
          continue;
        shownContacts.MarkStored(i);
        added.push_back(contact->GetDbId());
        changed = true;
        if (!shownContacts.PassesText(i) || !filter.PassesStatus(contact->GetStatus())) continue;
        show(*contact, i);
        ++shownInMain;
      }
    }
    // The rows go in together, after single deletions have taken out those that no longer belong.
    _ContactHnd->InsertUsers(std::move(shown), node);
    if (main) {
      const std::string remembered = _IniMngKOVE->GetOpenCloseStatus(session.PortSlaveDbId(), name);
      if (!remembered.empty()) node->setExpanded(remembered == "O");
    }
    if (changed) {
      // Kept ids come first in their old order, then the new ones. If a main group holds "7", "x"
      // and "9", contact 9 is gone and contact 12 is new, then keptAt is {3}, added is {12}, and
      // "7", "12" is written.
      StringList kept;
      kept.reserve(keptAt.size() + added.size());
      for (const std::size_t at : keptAt) kept.push_back(entry[at]);
      for (const std::int32_t id : added) kept.push_back(std::to_string(id));
      // The tree holds the plain name, so it is escaped again to match the stored entry.
      _IniMngKOVE->ReplaceDbIdlistOfAGroup(UT_QvHovrel_escape(node->Name()), kept, main, "");
    }
    // A rewrite of the members above keeps a well-formed state.
    node->setExpanded(!TIniMngKOVE::IsGroupEntryClosed(entry));
    // Each group's stored ids go once read: the main group's are as many
    // as the contacts.
    StringList().swap(entry);
  }
  return shownInMain;
}

// Takes in changed contacts only. Stored groups are read but not rewritten, so a contact that is
// in none of them gets no row here; that is left to OnUpdatePref() with the full list.
void TAM::OnUpdatePref2(TCPortalSlave& session, TKOVEAgentPrefPool& changed, bool updateChatWindows) {
  if (!_ContactHnd || !_IniMngKOVE || !_CPortalSlave || changed.GetCount() < 1) return;
  try {
    if (session.CoreId() != _CPortalSlave->CoreId()) {
      if (updateChatWindows) ChangeChatWinState(&session, &changed);
      return;
    }
    RefreshShownRecipientLists();
    if (updateChatWindows) ChangeChatWinState(&session, &changed);

    const TContactFilter filter(_showingpref, AgentToFilter->text());
    bool added = false;
    for (const StringList& entry : _IniMngKOVE->GetAllGroups()) {
      // The node carries the name the file keeps escaped.
      TMyTreeNode* node = _ContactHnd->ExistGroup(UT_QvHovrel_unescape(entry[0]));
      if (!node) continue;
      // The ids go into a set once for each group, so each changed contact is found without
      // scanning the entry again.
      std::unordered_set<std::int32_t> members;
      for (std::size_t i = 3; i < entry.size(); ++i)
        if (const auto id = ParseId(entry[i])) members.insert(*id);
      for (int i = 0; i < changed.GetCount(); ++i) {
        const TKOVEAgentPref* contact = changed.GetKOVEAgentPrefByOrdId(i);
        if (!contact || !members.count(contact->GetDbId())) continue;
        const auto shown = contactview::ContactDisplayName(*contact, _usesurname, _IniMngKOVE->contactsortby);
        if (filter.Passes(contact->GetStatus(), shown.name)) {
          const auto picture = contactview::PictureFor(contact->GetStatus(), ReachableTerminal(session, *contact));
          if (picture && _ContactHnd->InsertUser(shown.name, shown.surname, contact->GetDbId(), contact->GetStatus(),
                                                 *picture, node))
            added = true;
        } else if (filter.Status() != contactview::kShowAll && !filter.PassesStatus(contact->GetStatus())) {
          // Reached only when the status filter rejects the contact; one that fails the text
          // filter alone keeps its row.
          _ContactHnd->DeleteUser(node, contact->GetDbId());
        }
      }
    }
    // Status changes alone leave the order as it is, so the sort runs only after an insertion was
    // reported.
    if (added) _ContactHnd->NodeSortByName(true);
    UpdateMenuonSelection();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnUpdatePref2()", 5);
  }
}

// Serves two callers. A server reply fills both grids, found people and own contacts; with
// fromServer false only the own contacts are searched again, and the found people stay as they
// are.
void TAM::OnServerSearchReply(TKOVEAgentPrefPool* results, int total, bool fromServer) {
  if (!_CPortalSlave) return;
  try {
    const int self = _CPortalSlave->PortSlaveDbId();
    grid_search_old->setRowCount(0);
    if (fromServer) {
      TuoiContact->hide();
      QVContact->hide();
      Action("ClearSearchBtn")->setEnabled(false);
      grid_search_new->setRowCount(0);
      // A missing result list is treated like an empty one.
      const int found = results ? results->GetCount() : 0;
      if (found == 0) {
        // The method ends here, so the grid of own contacts stays empty after a search that found
        // nobody on the server.
        ShowNoUsersFound();
        SetWarnMsg({}, WarnMsgColour());
        return;
      }
      // Fewer people than the total means the reply was cut. With 50 of 120, the last branch puts
      // 50 into text 277; older servers get no such notice.
      if (_CPortalSlave->ServerVer() < kSearchLimitVersion || found >= total) {
        SetWarnMsg({}, WarnMsgColour());
      } else if (found == 1) {
        SetWarnMsg(TLanguageText::Message(280), foundation::clBlack);
      } else {
        SetWarnMsg(TLanguageText([found](int language) {
                     // The number is captured by value, because the text can be asked for in
                     // another language after this method has returned.
                     return MSG_LKoveMsgStr(277, language).replace(QStringLiteral("%d"), QString::number(found));
                   }),
                   foundation::clBlack);
        _clear_warnmsg = true;
      }
      grid_search_new->show();
      grid_search_old->show();
      NoUserPnl->hide();
      JvGIFAnimator1->Stop();
      for (int i = 0; i < found; ++i) {
        const TKOVEAgentPref* person = results->GetKOVEAgentPrefByOrdId(i);
        // The user is left out, so the next row comes from the grid's own count and not from i,
        // which may run ahead of it.
        if (!person || person->GetDbId() == self) continue;
        const int row = grid_search_new->rowCount();
        grid_search_new->insertRow(row);
        grid_search_new->setItem(row, 0, Cell(SearchName(*person, _usesurname), true));
        grid_search_new->setItem(row, 1, Cell(std::to_string(person->GetDbId())));
        // -1 means no relation yet and gives the cell an icon in place of a text. Being a contact
        // already (256) comes before being listed in InvSend (372).
        int relation = -1;
        if (_CPortalSlave->IsPreferred(person->GetDbId())) relation = 256;
        else if (InvSend && InvSend->IsPresent(person->GetDbId())) relation = 372;
        QTableWidgetItem* add = Cell(relation < 0 ? QString() : MSG_LKoveMsgStr(relation, lang));
        if (relation < 0) add->setIcon(QIcon(searchinv));
        else add->setForeground(foundation::colorFromBgr(kRelationColour));
        grid_search_new->setItem(row, 2, add);
        grid_search_new->setItem(row, 3, Cell(person->GetUserCompany()));
        grid_search_new->setItem(row, 4, Cell(person->GetUserComprole()));
      }
    }

    // The user's own contacts whose name holds the first three words typed.
    StringList words;
    UT_Split2(platform::toCodePage(NameSearch->text()), words);
    if (words.size() > 3) words.resize(3);
    QStringList wanted;
    // Converted from the code page before the change to capitals, so that accented letters match
    // as well as plain ones.
    for (const std::string& word : words) wanted << platform::fromCodePage(word).toUpper();
    // The test for no words is needed: all_of() is true for an empty list, so an empty search box
    // would otherwise match every contact.
    if (const TKOVEAgentPrefPool* own = _CPortalSlave->GetKOVEAgentPrefList(); own && !wanted.isEmpty()) {
      for (int i = 0; i < own->GetCount(); ++i) {
        const TKOVEAgentPref* contact = own->GetKOVEAgentPrefByOrdId(i);
        if (!contact || contact->GetDbId() == self) continue;
        const std::string name = SearchName(*contact, _usesurname);
        const QString upper = platform::fromCodePage(name).toUpper();
        // Each word may stand anywhere in the name and the order is free: "ab cd" finds "CDE ABF",
        // while "ab x" does not.
        if (!std::all_of(wanted.begin(), wanted.end(), [&](const QString& w) { return upper.contains(w); }))
          continue;
        const int row = grid_search_old->rowCount();
        grid_search_old->insertRow(row);
        grid_search_old->setItem(row, 0, Cell(name));
        grid_search_old->setItem(row, 1, Cell(std::to_string(contact->GetDbId())));
      }
    }

    if (fromServer) {
      Action("ClearSearchBtn")->setEnabled(grid_search_new->rowCount() > 0 || grid_search_old->rowCount() > 0);
      TuoiContact->show();
      QVContact->show();  // its text counts the rows (BindSearchPage)
    }
    const int own = grid_search_old->rowCount();
    // Exactly one row has its own text without a number; 0 goes with the plural form.
    TuoiContact->setText(own == 1 ? MSG_LKoveMsgStr(342, lang) : WithNumber(343, lang, own));
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnServerSearchReply()", 5);
  }
}

// Rebuilds the lost-call page from both sessions, merged by time and newest on top. The total
// decides whether the page or the "no call" panel is shown; the chosen view only decides which
// calls get a row.
void TAM::OnUpdateCallLost() {
  if (!_CPortalSlave1 || !_CPortalSlave2) return;
  try {
    std::vector<TCPortalSlave*> connected;
    for (TCPortalSlave* s : {_CPortalSlave1.get(), _CPortalSlave2.get()})
      if (s->CoreConnected()) connected.push_back(s);
    int total = 0;
    for (TCPortalSlave* s : connected) {
      // Calls remember their grid row from the last fill. All are reset first, because only those
      // shown below get a new number.
      s->ResetRowInList();
      total += s->GetTotalLostCall();
    }
    Action("LostCall_Remove")->setEnabled(false);
    findChild<QMenu*>(QStringLiteral("LostCall_Show"))->menuAction()->setEnabled(true);
    if (total <= 0) {
      NoCallPnl->show();
      NoCallPnl->raise();
      MessagePanel->hide();
      return;
    }
    NoCallPnl->hide();
    MessagePanel->show();
    MessagePanel->raise();

    // A session that is absent or not connected gives no list and is counted as 0 further down. An
    // unknown _showingcall shows all the calls.
    auto viewOf = [this](const TCPortalSlave* s) -> std::unique_ptr<TKOVEAgentCallLostPool> {
      if (!s || !s->CoreConnected()) return nullptr;
      switch (_showingcall) {
        case 2: return s->GetLostCallEnd();
        case 3: return s->GetLostCallPers();
        case 4: return s->GetLostCallNotPers();
        default: return s->GetLostCallAll();
      }
    };
    auto first = viewOf(_CPortalSlave1.get());
    auto second = viewOf(_CPortalSlave2.get());
    const int entries = (first ? first->GetCount() : 0) + (second ? second->GetCount() : 0);
    grid_lostcall->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_lostcall->setRowCount(0);
    grid_lostcall->clearSelection();
    // There are lost calls, but none of the chosen kind: the grid stays open and empty, and the
    // panel for no calls is not used.
    if (entries == 0) {
      grid_lostcall->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      return;
    }
    grid_lostcall->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    // Oldest first; at the same start time session 1's entry goes first.
    std::vector<TKOVEAgentCallLost*> merged;
    // The merged list holds plain pointers into first and second, so both must live until the grid
    // is filled.
    const int n1 = first ? first->GetCount() : 0;
    const int n2 = second ? second->GetCount() : 0;
    int j = 0;
    // Merges the two lists, each of which must already be in order of start time. With starts 10
    // and 30 in session 1 and 10 and 20 in session 2, the strict comparison gives 10 (session 1),
    // 10 (session 2), 20, 30.
    for (int i = 0; i < n1; ++i) {
      TKOVEAgentCallLost* a = first->GetKOVEAgentCallLostByOrdId(i);
      while (j < n2 && second->GetKOVEAgentCallLostByOrdId(j)->GetStartTimeConf() < a->GetStartTimeConf())
        merged.push_back(second->GetKOVEAgentCallLostByOrdId(j++));
      merged.push_back(a);
    }
    while (j < n2) merged.push_back(second->GetKOVEAgentCallLostByOrdId(j++));

    const int cut = _120dpi ? 36 : 35;
    // Walked backwards, so the newest call lands in row 0.
    for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
      TKOVEAgentCallLost& call = **it;
      const int row = grid_lostcall->rowCount();
      grid_lostcall->insertRow(row);
      // Links the call to its row; it must follow the reset at the top, or the number would be
      // wiped.
      call.SetRowInList(row);
      grid_lostcall->setItem(row, 0, Cell(UT_KoveCallTime(call.GetStartTimeConf())));
      QTableWidgetItem* caller;
      if (call.IsPersonal()) {
        caller = Cell(MSG_LKoveMsgStr(229, lang));
        QFont bold = caller->font();
        bold.setBold(true);
        caller->setFont(bold);
      } else {
        // Built as text: the caption of an Arabic column has no place in the code page.
        const QString from = MSG_LKoveMsgStr(238, lang) + QLatin1Char(' ') +
                             platform::fromCodePage(UT_username(call.GetNameCalling(), "", true));
        // With a limit of 35, a text of 35 characters stays whole and one of 36 becomes its first
        // 35 and three dots.
        caller = Cell(from.size() > cut ? from.left(cut) + QStringLiteral("...") : from);
      }
      grid_lostcall->setItem(row, 1, caller);
      auto* picture = new QTableWidgetItem();
      if (call.IsEnded() || call.IsDeprecated()) {
        picture->setIcon(QIcon(LostCallEndImg));
        // A single ended or deprecated call is enough to enable removal, which was switched off at
        // the top.
        Action("LostCall_Remove")->setEnabled(true);
      } else {
        picture->setIcon(QIcon(call.IsPersonal() || call.IsBackDoor() ? LostCallBackDoorImg : LostCallJoinImg));
      }
      grid_lostcall->setItem(row, 2, picture);
    }
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.OnUpdateCallLost()", 5);
  }
}

// Moves the window to the other session. Whatever shows the old session is cleared or closed, then
// filled from the new one; the order matters, since later steps read the session pointer and the
// group section set by earlier ones.
void TAM::ConnSwitchChange() {
  const int index = ConnSwitch->currentIndex();
  if (index == _CPSelected) return;
  try {
    const bool toSecond = _CPortalSlave == _CPortalSlave1.get();
    TCPortalSlave* target = toSecond ? _CPortalSlave2.get() : _CPortalSlave1.get();
    // The second session must be enabled as well as connected; for the first, being connected is
    // enough.
    const bool ready = target && target->CoreConnected() && (!toSecond || target->CoreEnabled());
    if (!ready) {
      // Putting the old index back would otherwise send another change signal while this one is
      // being handled.
      const QSignalBlocker quiet(ConnSwitch);
      ConnSwitch->setCurrentIndex(_CPSelected);
      LogMsg(std::string("ERROR in TAgentKove.ConnSwitchChange(): destination core #") + (toSecond ? "2" : "1") +
                 " is not in a correct state",
             5);
      return;
    }
    // Must come before the calls below: OnUpdatePref() compares its session with this pointer and
    // would treat the new one as not on show.
    _CPortalSlave = target;
    // The window's own presence: the session's copy holds "Not present" and
    // "Busy" as "Do not disturb".
    const TPerSession& presence = PerSession(target->CoreId());
    const bool forced = presence.FMYStateForced;
    SetState(target->CoreId(), presence.FMYState, false, forced);
    _CPSelected = index;
    ConnSwitch->setToolTip(PlainHint(ConnSwitch->currentText()));
    for (const char* name : {"CloseOtherQV_m", "CloseOtherQV_mA"}) Action(name)->setEnabled(forced);
    OnUseSurname(*target, 0, false);
    OnSchedulerLink(*target, agentdefaults::DefaultSchedulerLink, false);
    MainNameLbl->setText(platform::fromCodePage(UT_dump(target->Name(), 38)));
    _ContactHnd->ClearAll(false);
    TuoiContact->hide();
    QVContact->hide();
    Action("ClearSearchBtn")->setEnabled(false);
    grid_search_new->setRowCount(0);
    grid_search_old->setRowCount(0);
    ShowSearchPlaceholder();
    // The section must be set before the groups are loaded, and they must be loaded before
    // OnUpdatePref() reads them. A session with id 57 uses "GROUP57".
    _IniMngKOVE->GroupSect = "GROUP" + std::to_string(target->PortSlaveDbId());
    _IniMngKOVE->LoadAndCheckGroupList();
    MainPager->setCurrentWidget(UserPager);
    if (ConfKove) {
      const bool apply = _IniMngKOVE->apply_to_conf > 0;
      ConfKove->ConfName->setText(apply ? platform::fromCodePage(_IniMngKOVE->topic) : QString());
      ConfKove->Length->setText(apply ? QString::number(_IniMngKOVE->duration) : QStringLiteral("2880"));
      ConfKove->close();
    }
    if (ExtPostInvite) ExtPostInvite->close();
    // Without a list yet, the tree stays empty until one arrives. Chat windows are left alone,
    // since a change of view alters no contact's status.
    if (TKOVEAgentPrefPool* contacts = target->GetKOVEAgentPrefList()) OnUpdatePref(*target, *contacts, false);
    ISend->hide();
    IRecv->hide();
    if (InvSend) {
      InvSend->ClearAll();
      InvSend->close();
    }
    if (InvRecv) {
      InvRecv->ClearAll();
      InvRecv->close();
    }
    if (InvConta) InvConta->close();
    // Has to follow the two ClearAll() calls above, which would otherwise wipe invitations that
    // had just been filled in.
    if (AsksForContacts(*target)) target->RefreshInviteList();
    if (MainPager->currentWidget() == SearchPager) NameSearch->setFocus();
    else AgentToFilter->setFocus();
    SetWarnMsg({}, WarnMsgColour());
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.ConnSwitchChange()", 5);
  }
}

void TAM::OrdByNClick() { SortContactsBy(0); }
void TAM::OrdByNAClick() { SortContactsBy(0); }
void TAM::OrdBySClick() { SortContactsBy(1); }
void TAM::OrdBySAClick() { SortContactsBy(1); }

// The check marks are set on both language versions of the items, even before the settings exist.
// With settings and a session, the order is saved and the tree is built again from the list in
// memory, without asking the server.
void TAM::SortContactsBy(int order) {
  for (const char* name : {"OrdByN", "OrdByNA"}) Action(name)->setChecked(order == 0);
  for (const char* name : {"OrdByS", "OrdBySA"}) Action(name)->setChecked(order == 1);
  if (!_IniMngKOVE) return;
  _IniMngKOVE->contactsortby = order;
  _IniMngKOVE->SaveContactSortBy();
  if (!_ContactHnd || !_CPortalSlave) return;
  // The display names depend on the sort order, so the old rows are taken out and made anew
  // instead of merely sorted again.
  _ContactHnd->ClearUserInAllGroup(false);
  if (TKOVEAgentPrefPool* contacts = _CPortalSlave->GetKOVEAgentPrefList()) OnUpdatePref(*_CPortalSlave, *contacts, true);
}

// Opens the options only when signed out. While signed in, it notes the wish in _configinconnected
// and starts the sign-out; the flag is cleared when the dialog is opened.
void TAM::Option1Click() {
  if (!KOVEOPTION || !_IniMngKOVE) return;
  try {
    if (FKOVE_STATE) {
      // The dialog opens once the sign-out is through.
      _configinconnected = true;
      SineOut_mClick();
      if (_CPortalSlave && _CPortalSlave->CoreConnected()) SineOut_mClick();
      return;
    }
    WelcomeMsg->show();
    const TIniMngKOVE& s = *_IniMngKOVE;
    const bool placeholder = DefaultLogin(s.user_name, s.user_pass) &&
                             (s.enabless <= 0 || DefaultLogin(s.user_name2, s.user_pass2));
    if (placeholder || WaitGBX->isVisible()) {
      // Both sessions are marked as disconnected by the user, so that MsgPanelClick() chooses the
      // login page and stops the waiting check; without the marks it could return to the waiting
      // page behind the dialog.
      PerSession(1)._personaldiscon = PerSession(2)._personaldiscon = true;
      MsgPanelClick();
      _disconnfunct = false;
      Action("SineOut_m")->setText(MSG_LKoveMsgStr(306, lang));
      Action("SineOut_mA")->setText(MSG_LKoveMsgStr(306, language::Arabic));
    }
    _configinconnected = false;
    // A plain pointer: the window stays the owner of the settings, which must live as long as the
    // dialog uses them.
    KOVEOPTION->FiniMng = _IniMngKOVE.get();
    KOVEOPTION->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Modal for the user, with the event loop running on.
    KOVEOPTION->setWindowModality(Qt::ApplicationModal);
    // Comes last because the changed flag hides an open dialog, and the modality takes effect only
    // when the window is shown.
    KOVEOPTION->show();
  } catch (const std::exception& e) {
    LogException(e);
    LogMsg("ERROR in TAgentKove.Option1Click(): error in KOVEOPTION.ShowModal", 5);
  }
}
