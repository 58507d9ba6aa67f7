/*
 * Maintains a two-level tree of groups and their contacts inside a QTreeWidget, whose items are
 * the data itself. Beside it stand lookup indexes, groups by folded name and contacts by id within
 * each group node, which follow the view's row signals; SetContactView therefore comes before the
 * calls that work on the tree. Local moves and removals change the tree first and the stored
 * member lists after it, while the methods ending in ToServer hand requests to the session or to a
 * callback and leave the nodes in place. Work run through Guarded turns an exception into log
 * entries and an empty result.
 */
#include "agent/contacthandler.h"

#include <QCoreApplication>
#include <QDragLeaveEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <charconv>
#include <set>
#include <type_traits>
#include <unordered_set>

#include "agent/controltexts.h"
#include "foundation/texts.h"
#include "platform/codepage.h"
#include "serverlink/session/tcportalslave.h"

namespace {

// Group names compare with the letters a to z upper-cased, nothing else.
std::string groupKey(const std::string& name) {
  // "Sales 2b" becomes "SALES 2B". Accented letters keep their bytes, so two names that differ
  // just in the case of such a letter are two groups.
  std::string key = name;
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  return key;
}

bool sameGroupName(const std::string& a, const std::string& b) { return groupKey(a) == groupKey(b); }

// A name is reserved when it matches the main group's name in any listed language, not just the
// current one. The listed names are converted to the code page first, because node names are held
// in those bytes.
bool isMainGroupName(const std::string& name) {
  const std::string key = groupKey(name);
  return std::any_of(AllContactsNames.begin(), AllContactsNames.end(), [&](QStringView reserved) {
    return groupKey(platform::toCodePage(reserved.toString())) == key;
  });
}

// The settings file keeps the list of all groups under this key; a group of
// that name would overwrite or delete the list.
bool isListKey(const std::string& name) { return groupKey(name) == "QVGROUPLIST"; }

// Accepts a complete decimal number from 0 to 2147483647. "42" gives 42, while "", " 42", "42x",
// "-1" and "2147483648" give nothing: from_chars skips no blanks and reports an overflow, and the
// whole text has to be used up.
std::optional<std::int32_t> parseId(const std::string& text) {
  std::int32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id < 0) return std::nullopt;
  return id;
}

// A stored group's member ids: its entry without name, kind and state.
StringList storedMembers(TIniMngKOVE& settings, const std::string& escapedName) {
  const auto stored = settings.GetGroupByName(escapedName);
  // Three fields or fewer mean a group without members. The test also keeps begin() + 3 within the
  // list: of five fields, the last two are returned.
  if (!stored || stored->size() <= 3) return {};
  return StringList(stored->begin() + 3, stored->end());
}

constexpr Qt::ItemFlags kContactFlags =
    Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
// Groups take drops but carry no drag flag, so just contacts can be dragged.
constexpr Qt::ItemFlags kGroupFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;

// Gives all rows one fixed height and leaves the width to the base class. Its parent has to be the
// tree itself, because initStyleOption goes through parent() to find the node of a row.
class RowHeightDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {QStyledItemDelegate::sizeHint(option, index).width(), height};
  }
  // In pixels. A new value shows after the next layout, which setRowHeight asks for.
  int height = 18;

 protected:
  // The main group keeps its stored name; a right-to-left window shows it in
  // its own words.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base call fills in the text from the model, so the replacement has to come after it.
    QStyledItemDelegate::initStyleOption(option, index);
    const auto* view = qobject_cast<const QTreeWidget*>(parent());
    // Past this test the index is a top-level one, so its row number is the one topLevelItem()
    // expects.
    if (option->direction != Qt::RightToLeft || !view || index.parent().isValid() || index.column() != 0) return;
    const TMyTreeNode* node = TMyTreeNode::From(view->topLevelItem(index.row()));
    if (node && node->IsMainGroupNode()) option->text = controltexts::RightToLeftMainGroupCaption();
  }
};

void setRowHeight(QTreeWidget& view, int height) {
  auto* delegate = dynamic_cast<RowHeightDelegate*>(view.itemDelegate());
  if (!delegate) {
    // setItemDelegate() takes no ownership. The view as parent frees the delegate, and later calls
    // find it again and change just its height.
    delegate = new RowHeightDelegate(&view);
    view.setItemDelegate(delegate);
  }
  delegate->height = height;
  view.doItemsLayout();
}

// What is selected, by group name and by contact within its group's name:
// the model's test of "selected" for any node.
class Selection {
 public:
  // Copies names and ids and keeps no node pointers, so the object stays usable after nodes are
  // deleted. Contact 42 selected in Sales is held as {"SALES", 42}; the same contact in Support
  // does not count as selected. A contact without a parent is left out.
  explicit Selection(const QList<TMyTreeNode*>& nodes) {
    for (const TMyTreeNode* node : nodes) {
      if (node->IsAGroupNode()) {
        groups_.insert(groupKey(node->Name()));
      } else if (const auto* group = TMyTreeNode::From(node->parent())) {
        users_.emplace(groupKey(group->Name()), node->DbId());
      }
    }
  }
  // Expects a key already folded by groupKey, not a name as shown.
  bool holdsGroup(const std::string& key) const { return groups_.count(key) > 0; }
  // The parameter hides the function groupKey here; it too is a folded key.
  bool holdsUser(const std::string& groupKey, std::int32_t dbid) const { return users_.count({groupKey, dbid}) > 0; }
  bool holds(const TMyTreeNode& node) const {
    if (node.IsAGroupNode()) return holdsGroup(groupKey(node.Name()));
    const auto* group = TMyTreeNode::From(node.parent());
    return group && holdsUser(groupKey(group->Name()), node.DbId());
  }

 private:
  std::unordered_set<std::string> groups_;
  std::set<std::pair<std::string, std::int32_t>> users_;
};

// An index keeps the first node of a key; it forgets the key only while the
// key still names that node.
void remember(QHash<std::int32_t, TMyTreeNode*>& index, std::int32_t id, TMyTreeNode* node) {
  if (!index.contains(id)) index.insert(id, node);
}
void forget(QHash<std::int32_t, TMyTreeNode*>& index, std::int32_t id, const TMyTreeNode* node) {
  // When the named node is forgotten, a second node with the same id does not move up by itself.
  // It becomes reachable again when the group is indexed anew.
  if (index.value(id) == node) index.remove(id);
}
void forget(std::unordered_map<std::string, TMyTreeNode*>& index, const std::string& key, const TMyTreeNode* node) {
  const auto at = index.find(key);
  if (at != index.end() && at->second == node) index.erase(at);
}

// Keeps the order of first appearance. The comparison is exact, so "Sales" and "SALES" would both
// be listed.
void addOnce(StringList& list, const std::string& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

// --- object, view, events ---------------------------------------------------

TContactHandler::TContactHandler(TIniMngKOVE* settings, QObject* owner)
    : QObject(owner), _settings(settings), _collator(QLocale()) {
  _collator.setCaseSensitivity(Qt::CaseInsensitive);
  _log.SetCtx(logctx::ContactHandler);
  // Without settings LogMsg writes nothing, so the level then does not matter.
  if (_settings) _log.SetLvl(_settings->log_level);
}

TContactHandler::~TContactHandler() {
  LogMsg("Destroying TContactHandler ...", loglvl::Info);
  // The index members are destroyed before the QObject base drops its connections. Cutting them
  // here keeps view signals away from members that are gone.
  for (const auto& connection : _viewConnections) disconnect(connection);
  if (!_ContactView) return;
  // The tree may outlive the model: its nodes stop asking it.
  for (int g = 0; g < _ContactView->topLevelItemCount(); ++g) {
    QTreeWidgetItem* group = _ContactView->topLevelItem(g);
    if (auto* node = TMyTreeNode::From(group)) node->_owner = nullptr;
    for (int c = 0; c < group->childCount(); ++c)
      if (auto* node = TMyTreeNode::From(group->child(c))) node->_owner = nullptr;
  }
}

std::string TContactHandler::GroupKey(const std::string& name) { return groupKey(name); }

void TContactHandler::PrepareView(QTreeWidget& view) {
  view.setColumnCount(1);
  view.setHeaderHidden(true);
  // With sorting on, the view would move rows by itself as they are inserted. Here the order
  // changes when NodeSortByName runs.
  view.setSortingEnabled(false);
  view.setSelectionMode(QAbstractItemView::ExtendedSelection);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  // The starting state; ReadOnlyChange lifts it for a rename in place.
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A drag copies; the owner takes the drop event and moves contacts through
  // the model, so the view never inserts or removes rows itself.
  view.setDragEnabled(true);
  view.setAcceptDrops(true);
  view.setDragDropMode(QAbstractItemView::DragDrop);
  view.setDefaultDropAction(Qt::CopyAction);
  view.setDropIndicatorShown(true);
  view.setExpandsOnDoubleClick(true);
  view.setIndentation(27);
  // Holds because RowHeightDelegate gives one height to all rows; the view can then measure one
  // row instead of each.
  view.setUniformRowHeights(true);
  setRowHeight(view, 18);
}

// Detaches from the former view, then indexes whatever the new one already holds. A null view
// leaves the model without a tree, and the public calls that need one then return at their first
// test.
void TContactHandler::SetContactView(QTreeWidget* view) {
  for (const auto& connection : _viewConnections) disconnect(connection);
  _viewConnections.clear();
  _ContactView = view;
  // The entries point to nodes of the former view, so they go even when no new view follows.
  _groups.clear();
  if (!view) return;
  const QAbstractItemModel* model = view->model();
  // Three signals keep the indexes in step with the tree: rows added, rows about to go, and a
  // reset, which QTreeWidget::clear() causes instead of reporting single rows.
  _viewConnections = {
      connect(model, &QAbstractItemModel::rowsInserted, this, &TContactHandler::rowsInserted),
      connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TContactHandler::rowsAboutToBeRemoved),
      connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { _groups.clear(); }),
  };
  // Rows that were there before the connections were made are not reported by any signal, so they
  // are read once here.
  reindex();
}

void TContactHandler::SetImages(QList<QIcon> pictures) {
  _pictures = std::move(pictures);
  // No item's data changes here, so the view has to be told to repaint.
  if (_ContactView) _ContactView->viewport()->update();
}

// An index outside the list gives an empty icon.
QIcon TContactHandler::Picture(int index) const { return _pictures.value(index); }

// Null both when no callback is set and when the callback has no session to give. The session is
// asked for at each use and not kept.
serverlink::TCPortalSlave* TContactHandler::currentSession() const {
  return _currentSession ? _currentSession() : nullptr;
}

std::string TContactHandler::mainGroupName() const {
  // Without settings the English name is taken.
  const int column = language::column(_settings ? _settings->language : language::English);
  return platform::toCodePage(AllContactsNames[static_cast<std::size_t>(column)].toString());
}

// --- indexes ------------------------------------------------------------------

QTreeWidgetItem* TContactHandler::itemAt(const QModelIndex& parent, int row) const {
  // Finds the item for a model position. Row 2 under an invalid parent is the third group; row 2
  // under the index of group row 1 is the third contact of the second group.
  if (!parent.isValid()) return _ContactView->topLevelItem(row);
  if (parent.parent().isValid()) return nullptr;  // the tree has two levels
  QTreeWidgetItem* group = _ContactView->topLevelItem(parent.row());
  return group ? group->child(row) : nullptr;
}

void TContactHandler::indexGroup(TMyTreeNode* group) {
  // An earlier group with the same key keeps its place: of two nodes named Sales and SALES, the
  // first one indexed is found by name.
  _groups.try_emplace(groupKey(group->_name), group);
  // A group inserted together with its contacts is reported as one top-level row, so its children
  // are read here and not through further signals.
  group->_members.clear();
  group->_members.reserve(group->childCount());
  for (int c = 0; c < group->childCount(); ++c)
    if (auto* contact = TMyTreeNode::From(group->child(c)); contact && contact->IsAUserNode())
      remember(group->_members, contact->_dbid, contact);
}

// Needs a view; SetContactView calls it once one is set.
void TContactHandler::reindex() {
  _groups.clear();
  for (int g = 0; g < _ContactView->topLevelItemCount(); ++g)
    if (auto* group = TMyTreeNode::From(_ContactView->topLevelItem(g)); group && group->IsAGroupNode())
      indexGroup(group);
}

void TContactHandler::rowsInserted(const QModelIndex& parent, int first, int last) {
  if (!_ContactView) return;
  // `last` belongs to the range: 3 to 3 is one row.
  for (int row = first; row <= last; ++row) {
    auto* node = TMyTreeNode::From(itemAt(parent, row));
    if (!node) continue;
    if (!parent.isValid()) {
      if (node->IsAGroupNode()) indexGroup(node);
    } else if (auto* group = node->groupNode(); group && node->IsAUserNode()) {
      remember(group->_members, node->_dbid, node);
    }
  }
}

void TContactHandler::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
  if (!_ContactView) return;
  // The signal comes ahead of the removal, so the nodes can still be found by their rows.
  for (int row = first; row <= last; ++row) {
    auto* node = TMyTreeNode::From(itemAt(parent, row));
    if (!node) continue;
    // For a group only its name is forgotten, since the index of its contacts lives in the group
    // node and goes with it.
    if (!parent.isValid()) forget(_groups, groupKey(node->_name), node);
    else if (auto* group = node->groupNode()) forget(group->_members, node->_dbid, node);
  }
}

// --- failures and logging -----------------------------------------------------

template <class F>
auto TContactHandler::Guarded(const char* operation, F&& work) -> decltype(work()) {
  // Passes on the result of `work`. After an exception the caller gets an empty value instead: a
  // null pointer, 0, false or an empty list. Changes made before the exception are not undone, and
  // a return inside the lambda leaves the lambda, not the method around it.
  try {
    return work();
  } catch (const std::exception& error) {
    LogException(error);
  } catch (...) {
  }
  // Reached only after an exception. It names the operation, and for an exception that is not a
  // std::exception it is the sole entry.
  LogMsg(std::string("ERROR in TContactHandler.") + operation + "()", loglvl::Error);
  if constexpr (!std::is_void_v<decltype(work())>) return {};
}

void TContactHandler::emitRecord(int level, const std::string& text) {
  // The record is filled before the level is tested, so it changes even when nothing is delivered.
  // _settings has to be set, which LogMsg checks before it calls.
  _log.SetLvl(level);
  _log.SetText(text);
  if (level < _settings->log_level || !FOnServerLog) return;
  try {
    FOnServerLog(_log);
  } catch (...) {
    // A failing log sink has nowhere to be reported.
  }
}

// Lets a caller skip building a text that would not be delivered; insertUsers asks this for each
// row.
bool TContactHandler::logs(int level) const {
  return _settings && FOnServerLog && level >= _settings->log_level;
}

void TContactHandler::LogMsg(const std::string& text, int level) {
  if (!_settings) return;
  // Other levels go out as one plain entry. The test also keeps the index into the three marks
  // within 0 to 2, which relies on the three levels being successive numbers.
  if (level < loglvl::Warning || level > loglvl::Critical) {
    emitRecord(level, text);
    return;
  }
  // Warnings, errors and critical entries stand out between two rows.
  const char mark = "W!X"[level - loglvl::Warning];
  // With the mark '!' the sink receives three entries: 73 marks, then "!! " and the text, then 73
  // marks again.
  const std::string row(73, mark);
  emitRecord(level, row);
  emitRecord(level, std::string(2, mark) + " " + text);
  emitRecord(level, row);
}

void TContactHandler::LogException(const std::exception& error) {
  LogMsg(std::string("Exception: ") + error.what(), loglvl::Error);
}

// --- building -----------------------------------------------------------------

void TContactHandler::SetItemHeight(int height) {
  if (!_ContactView) return;
  Guarded("SetItemHeight", [&] { setRowHeight(*_ContactView, height); });
}

void TContactHandler::ReadOnlyChange(bool readOnly) {
  if (!_ContactView) return;
  Guarded("ReadOnlyChange", [&] {
    // Allowing edits affects just the nodes with Qt::ItemIsEditable, and createGroup gives that
    // flag to ordinary groups. Contacts and the main group stay fixed either way.
    _ContactView->setEditTriggers(readOnly ? QAbstractItemView::EditTriggers(QAbstractItemView::NoEditTriggers)
                                           : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  });
}

void TContactHandler::ClearAll(bool clearIni) {
  if (!_ContactView || !_settings) return;
  Guarded("ClearAll", [&] {
    LogMsg("TContactHandler.ClearAll(): clearini=" + UT_bool2yn(clearIni), loglvl::Trace);
    // The reset behind clear() empties _groups. Node pointers a caller still holds are invalid
    // from here on.
    _ContactView->clear();
    if (clearIni) _settings->ClearAllGroup();
  });
}

// Adds the rows that are new to `group` and returns their nodes only. Rows with a blank name or a
// negative id are dropped; a contact already present keeps its name and can get a new status. Ids
// 5, 7, 5 for a group that holds 7 return one node, for 5: the 7 is present, and the second 5
// finds the node made for the first.
QList<TMyTreeNode*> TContactHandler::insertUsers(std::vector<UserRow> rows, TMyTreeNode* group) {
  // An unsuitable group refuses all rows, yet the loop still runs and logs each of them.
  const bool takes = group && group->IsAGroupNode() && group->treeWidget() == _ContactView &&
                     !UT_trim(group->_name).empty();
  QList<TMyTreeNode*> added;
  // New nodes join the group's index at once, so that a later row of the
  // same contact finds its node; the view's report of them changes nothing.
  try {
    if (takes) group->_members.reserve(group->_members.size() + static_cast<qsizetype>(rows.size()));
    for (UserRow& row : rows) {
      if (logs(loglvl::Trace)) LogMsg("TContactHandler.InsertUser(): name=" + row.name, loglvl::Trace);
      std::string trimmed = UT_trim(row.name);
      if (!takes || trimmed.empty() || row.dbid < 0) continue;
      if (TMyTreeNode* contact = group->_members.value(row.dbid)) {
        // The picture goes with the status: a row with the same status but another picture index
        // changes nothing.
        if (contact->_status != row.status) {
          contact->_status = row.status;
          contact->setImageIndex(row.imageIndex);
        }
        continue;
      }
      // The row's texts move into the node: a list's names are held once.
      if (trimmed.size() == row.name.size()) trimmed = std::move(row.name);
      auto* contact = new TMyTreeNode(this, row.dbid, std::move(trimmed), std::move(row.surname), row.status, false,
                                      row.imageIndex);
      contact->setFlags(kContactFlags);
      added.push_back(contact);
      remember(group->_members, row.dbid, contact);
    }
    // One call for all new nodes makes the model report one inserted range instead of one per
    // contact.
    if (!added.isEmpty()) group->addChildren({added.begin(), added.end()});
  } catch (...) {
    // Nodes the group has already taken belong to the tree and stay. The others have no owner yet,
    // so they are deleted here, and they leave the index first, or it would point to freed memory.
    for (TMyTreeNode* node : added) {
      if (node->parent()) continue;
      forget(group->_members, node->_dbid, node);
      delete node;
    }
    // Guarded logs the exception and gives the caller an empty result.
    throw;
  }
  return added;
}

TMyTreeNode* TContactHandler::InsertUser(const std::string& name, const std::string& surname, std::int32_t dbid,
                                         std::int32_t status, int imageIndex, TMyTreeNode* group) {
  if (!_ContactView) return nullptr;
  // Null also when the contact was already in the group and was at most updated, so it does not
  // mean that the contact is absent. MoveNode relies on this.
  return Guarded("InsertUser", [&] { return insertUsers({{name, surname, dbid, status, imageIndex}}, group).value(0); });
}

int TContactHandler::InsertUsers(std::vector<UserRow> rows, TMyTreeNode* group) {
  if (!_ContactView) return 0;
  // Counts new nodes; rows that merely updated a contact are not included.
  return Guarded("InsertUser", [&] { return static_cast<int>(insertUsers(std::move(rows), group).size()); });
}

TMyTreeNode* TContactHandler::createGroup(const std::string& name, bool main) {
  // A group carries -1 where a contact has its id and status, and ids below 0 are refused for
  // contacts.
  auto* group = new TMyTreeNode(this, -1, name, "", -1, main, 0);
  // The main group is never renamed in place.
  group->setFlags(main ? kGroupFlags : kGroupFlags | Qt::ItemIsEditable);
  // The insertion signal enters the group into _groups, so ExistGroup finds it right after this
  // call.
  _ContactView->addTopLevelItem(group);
  // Works only on an item that is already in a tree, hence after the insertion.
  group->setExpanded(true);
  return group;
}

// Finds or creates the group and returns its node. `main` marks a new node only; a node already
// present keeps its own mark, while the settings entry is written with the value passed in.
TMyTreeNode* TContactHandler::InsertGroupWithIni(const std::string& name, bool main, bool writeIni) {
  if (!_ContactView) return nullptr;
  return Guarded("InsertGroupWithIni", [&]() -> TMyTreeNode* {
    LogMsg("TContactHandler.InsertGroupWithIni(): grpname=" + name, loglvl::Trace);
    const std::string trimmed = UT_trim(name);
    if (!_settings || trimmed.empty()) return nullptr;
    // Ordinary groups may not take the main group's name of another language either:
    // ClearUserInAllGroup carries a stored group of any such name over to the main group.
    if (isListKey(trimmed) || (!main && isMainGroupName(trimmed))) {
      LogMsg("ERROR in TContactHandler.InsertGroupWithIni(): the group name \"" + trimmed + "\" is reserved",
             loglvl::Error);
      return nullptr;
    }
    TMyTreeNode* group = ExistGroup(trimmed);
    if (!group) group = createGroup(trimmed, main);
    if (writeIni) _settings->WriteGroup(UT_QvHovrel_escape(trimmed), main);
    return group;
  });
}

// Sends a request and creates no node. Null therefore stands for a refused name, a missing session
// and a request just sent alike; a node comes back only for a group that is already in the tree.
TMyTreeNode* TContactHandler::InsertGroupToServer(const std::string& name) {
  if (!_ContactView) return nullptr;
  return Guarded("InsertGroupToServer", [&]() -> TMyTreeNode* {
    LogMsg("TContactHandler.InsertGroupToServer(): grpname=" + name, loglvl::Trace);
    serverlink::TCPortalSlave* session = currentSession();
    const std::string trimmed = UT_trim(name);
    if (!session || trimmed.empty()) return nullptr;
    if (isListKey(trimmed) || isMainGroupName(trimmed)) {
      LogMsg("ERROR in TContactHandler.InsertGroupToServer(): the group name \"" + trimmed + "\" is reserved",
             loglvl::Error);
      return nullptr;
    }
    if (TMyTreeNode* present = ExistGroup(trimmed)) return present;
    // The server knows the name as typed; only the settings file escapes it.
    session->send_KOVE_MNG_GROUP_HANDLEGRP(trimmed, "", 2);
    return nullptr;
  });
}

void TContactHandler::DeleteGroupWithIni(const std::string& name) {
  if (!_ContactView) return;
  Guarded("DeleteGroupWithIni", [&] {
    LogMsg("TContactHandler.DeleteGroupWithIni(): grpname=" + name, loglvl::Trace);
    const std::string trimmed = UT_trim(name);
    if (trimmed.empty()) return;
    TMyTreeNode* group = ExistGroup(trimmed);
    if (!group) {
      LogMsg("The group \"" + trimmed + "\" does not exist", loglvl::Error);
      return;
    }
    if (group->_main) return;
    // The contacts below the group are deleted with it. From here on `trimmed` is used, a copy of
    // its own, because `name` could refer to text inside the deleted node.
    delete group;
    if (_settings) _settings->DeleteGroup(UT_QvHovrel_escape(trimmed));
  });
}

void TContactHandler::DeleteGroupToServer(const std::string& name) {
  if (!_ContactView) return;
  Guarded("DeleteGroupToServer", [&] {
    LogMsg("TContactHandler.DeleteGroupToServer(): grpname=" + name, loglvl::Trace);
    const std::string trimmed = UT_trim(name);
    if (trimmed.empty()) return;
    const TMyTreeNode* group = ExistGroup(trimmed);
    if (!group) {
      LogMsg("The group \"" + trimmed + "\" does not exist", loglvl::Error);
      return;
    }
    // The group's own spelling: the server compares names exactly.
    if (serverlink::TCPortalSlave* session = currentSession(); session && !group->_main)
      session->send_KOVE_MNG_GROUP_HANDLEGRP(group->_name, "", 3);
  });
}

// Opens the editor on the first selected ordinary group and tells whether there was one. Editing
// is switched off at the start, so a call that finds no such group leaves the tree read-only.
bool TContactHandler::RenameGroup() {
  if (!_ContactView) return false;
  return Guarded("RenameGroup", [&] {
    LogMsg("TContactHandler.RenameGroup()", loglvl::Trace);
    ReadOnlyChange(true);
    for (TMyTreeNode* node : selectedNodes()) {
      if (!node->IsAGroupNode() || node->_main) continue;
      ReadOnlyChange(false);
      _ContactView->editItem(node, 0);
      return true;
    }
    return false;
  });
}

// Renames the node in the tree and its index entry; the settings file is not touched here.
bool TContactHandler::SetGroupName(TMyTreeNode* group, const std::string& name) {
  if (!_ContactView) return false;
  return Guarded("SetGroupName", [&] {
    const std::string trimmed = UT_trim(name);
    if (!group || !group->IsAGroupNode() || group->treeWidget() != _ContactView || trimmed.empty()) return false;
    const TMyTreeNode* holder = ExistGroup(trimmed);
    // The group may hold the name itself, so a change from Sales to SALES passes although the key
    // stays the same. A name held by another group is refused.
    if (holder && holder != group) return false;
    // The old key has to be removed while _name still yields it. After setName the stale entry
    // could no longer be found this way and would keep the old name taken.
    forget(_groups, groupKey(group->_name), group);
    group->setName(trimmed);
    _groups.try_emplace(groupKey(trimmed), group);
    return true;
  });
}

void TContactHandler::DeleteUser(TMyTreeNode* group, std::int32_t dbid) {
  if (!_ContactView) return;
  Guarded("DeleteUser", [&] {
    LogMsg("TContactHandler.DeleteUser(): gnode=" + (group ? group->_name : std::string()), loglvl::Trace);
    if (!group || !group->IsAGroupNode() || UT_trim(group->_name).empty() || dbid < 0) return;
    // An id that is not in the group gives null, and deleting null does nothing.
    delete ExistUser(group->_name, dbid);
  });
}

// A missing group is logged as an error; a missing contact in an existing group just gives null.
TMyTreeNode* TContactHandler::ExistUser(const std::string& groupName, std::int32_t dbid) {
  if (!_ContactView) return nullptr;
  return Guarded("ExistUser", [&]() -> TMyTreeNode* {
    const std::string trimmed = UT_trim(groupName);
    if (dbid < 0 || trimmed.empty()) return nullptr;
    const TMyTreeNode* group = ExistGroup(trimmed);
    if (!group) {
      LogMsg("ERROR in TContactHandler.ExistUser(): the group \"" + trimmed + "\" does not exist", loglvl::Error);
      return nullptr;
    }
    return group->_members.value(dbid);
  });
}

// Looks up the trimmed and folded name, so "sales" finds the group Sales.
TMyTreeNode* TContactHandler::ExistGroup(const std::string& name) {
  if (!_ContactView) return nullptr;
  return Guarded("ExistGroup", [&]() -> TMyTreeNode* {
    const std::string trimmed = UT_trim(name);
    if (trimmed.empty()) return nullptr;
    const auto found = _groups.find(groupKey(trimmed));
    return found == _groups.end() ? nullptr : found->second;
  });
}

QCollatorSortKey TContactHandler::sortKey(const QString& text) const {
  // Qt's keys for the C locale are the bytes as they stand, whatever the
  // case setting: fold first, so the order ignores case there too.
  return _collator.sortKey(_collator.locale().language() == QLocale::C ? text.toCaseFolded() : text);
}

// A node's key is made on its first comparison, and again only when the
// field it sorts by changes.
const QCollatorSortKey& TContactHandler::sortKey(const TMyTreeNode& node, TMyTreeNode::SortField field) const {
  using Field = TMyTreeNode::SortField;
  // A node caches one key at a time. Going from the order by shown text to the order by surname
  // therefore makes new keys as the nodes are compared.
  if (node._sortField != field) {
    const std::string& text = field == Field::Name ? node._name : node._surname;
    node._sortKey = sortKey(field == Field::Text ? node.text(0) : platform::fromCodePage(text));
    // Marked after the key is made: if making it throws, the mark still fits the old key.
    node._sortField = field;
  }
  return *node._sortKey;
}

// A contact without a surname sorts by its name among its like and by the
// blank surname among the others: the blank's key is shared, so its own
// stays the name's.
const QCollatorSortKey& TContactHandler::surnameKey(const TMyTreeNode& node) const {
  if (!node._surname.empty()) return sortKey(node, TMyTreeNode::SortField::Surname);
  if (!_emptyKey) _emptyKey = sortKey(QString());
  return *_emptyKey;
}

// A negative result puts `a` first. Contacts come before groups. With contactsortby 0 the shown
// text decides; with any other value groups go by name and contacts by surname.
int TContactHandler::NodeSort(const TMyTreeNode& a, const TMyTreeNode& b) const {
  using Field = TMyTreeNode::SortField;
  if (a.IsAUserNode() && b.IsAGroupNode()) return -1;
  if (a.IsAGroupNode() && b.IsAUserNode()) return 1;
  if (!_settings) return 0;
  if (_settings->contactsortby == 0) return sortKey(a, Field::Text).compare(sortKey(b, Field::Text));
  // Two contacts without surnames are compared by name. If only one of them lacks a surname, the
  // blank is compared with the other's surname, which keeps the contacts without one together.
  if (a.IsAGroupNode() || (a._surname.empty() && b._surname.empty()))
    return sortKey(a, Field::Name).compare(sortKey(b, Field::Name));
  return surnameKey(a).compare(surnameKey(b));
}

// With `recurse` the contacts inside the groups are sorted as well, not just the groups.
void TContactHandler::NodeSortByName(bool recurse) {
  if (!_ContactView) return;
  Guarded("NodeSort", [&] {
    if (recurse)
      _ContactView->sortItems(0, Qt::AscendingOrder);
    else
      _ContactView->invisibleRootItem()->sortChildren(0, Qt::AscendingOrder);
  });
}

void TContactHandler::deleteAllContacts() {
  // takeChildren() detaches a group's contacts and hands over their ownership, so they are deleted
  // here. The group nodes stay.
  for (int g = 0; g < _ContactView->topLevelItemCount(); ++g)
    qDeleteAll(_ContactView->topLevelItem(g)->takeChildren());
}

// A main group named for an earlier language has been carried over to the
// current name in the store; its node, empty by now, goes too.
void TContactHandler::dropStaleMainGroups(const std::string& current) {
  // Runs from the last row down, because deleting a group moves the rows after it up by one.
  for (int g = _ContactView->topLevelItemCount() - 1; g >= 0; --g) {
    const auto* group = TMyTreeNode::From(_ContactView->topLevelItem(g));
    if (group && group->_main && !sameGroupName(group->_name, current)) delete group;
  }
}

void TContactHandler::ClearUserInAllGroup(bool iniRefresh) {
  if (!_ContactView) return;
  Guarded("ClearUserInAllGroup", [&] {
    LogMsg("TContactHandler.ClearUserInAllGroup(): inirefresh=" + UT_bool2yn(iniRefresh), loglvl::Trace);
    if (!_settings) return;
    // The contacts go first: dropStaleMainGroups below deletes whole group nodes and counts on
    // them being empty.
    deleteAllContacts();
    if (iniRefresh) _settings->ClearUserInAllGroup();
    // Every language's name, so that a main group stored under any of them
    // is carried over; the store refuses the current name itself.
    const std::string current = mainGroupName();
    for (const QStringView name : AllContactsNames)
      _settings->RenameGroup(UT_QvHovrel_escape(platform::toCodePage(name.toString())),
                             UT_QvHovrel_escape(current), true);
    dropStaleMainGroups(current);
    // Creates the main group if the tree has none left and writes its entry in either case. It
    // comes after the store's renaming, so that the entry is written under the current name.
    InsertGroupWithIni(current, true, true);
    NodeSortByName(true);
  });
}

// --- selection ----------------------------------------------------------------

QList<TMyTreeNode*> TContactHandler::selectedNodes() const {
  // selectedItems() promises no particular order. GetSelectedUserDbIdAndGroup, which lists in tree
  // order, walks the tree instead.
  QList<TMyTreeNode*> nodes;
  for (QTreeWidgetItem* item : _ContactView->selectedItems())
    if (auto* node = TMyTreeNode::From(item)) nodes.push_back(node);
  return nodes;
}

TMyTreeNode* TContactHandler::GetSelectedNode() {
  if (!_ContactView) return nullptr;
  return Guarded("GetSelectedNode", [&]() -> TMyTreeNode* {
    QTreeWidgetItem* current = _ContactView->currentItem();
    // The current item can be unselected, for example after a Ctrl-click on it, and then does not
    // count. With several nodes selected, the current one is returned.
    return current && current->isSelected() ? TMyTreeNode::From(current) : nullptr;
  });
}

TMyTreeNode* TContactHandler::GetNodeByCoord(int x, int y) {
  if (!_ContactView) return nullptr;
  return Guarded("GetNodeByCoord", [&] { return TMyTreeNode::From(_ContactView->itemAt(x, y)); });
}

TMyTreeNode* TContactHandler::GetParentNode(TMyTreeNode* node) {
  if (!_ContactView || !node) return nullptr;
  return node->groupNode();
}

void TContactHandler::ForceSelectedNodeByNode(TMyTreeNode* node) {
  // Also refuses a node that is in no tree, since its treeWidget() is null.
  if (!_ContactView || !node || node->treeWidget() != _ContactView) return;
  Guarded("ForceSelectedNodeByNode",
          [&] { _ContactView->setCurrentItem(node, 0, QItemSelectionModel::ClearAndSelect); });
}

void TContactHandler::DeselectAllNode() {
  if (!_ContactView) return;
  Guarded("DeselectAllNode", [&] { _ContactView->clearSelection(); });
}

void TContactHandler::EndDrag() {
  if (!_ContactView) return;
  try {
    // What the view does itself when a drag leaves it: no drop indicator,
    // no automatic scrolling, no drag state.
    QDragLeaveEvent leave;
    // sendEvent() delivers before it returns, as an event on the stack requires; a posted event
    // would have to live on the heap.
    QCoreApplication::sendEvent(_ContactView->viewport(), &leave);
  } catch (...) {
  }
}

int TContactHandler::GetSelectedUserCount() {
  if (!_ContactView) return 0;
  return Guarded("GetSelectedUserCount", [&] {
    const auto nodes = selectedNodes();
    return static_cast<int>(std::count_if(nodes.begin(), nodes.end(), [](auto* n) { return n->IsAUserNode(); }));
  });
}

bool TContactHandler::IsNodeSelected(TMyTreeNode* node) {
  if (!_ContactView || !node) return false;
  return Guarded("IsNodeSelected", [&] {
    const auto nodes = selectedNodes();
    // Compares by group name and id, not by pointer, so another node with the same group name and
    // id counts as selected too.
    return !nodes.empty() && Selection(nodes).holds(*node);
  });
}

bool TContactHandler::IsNodeSelectedByCoord(int x, int y) {
  if (!_ContactView) return false;
  return Guarded("IsNodeSelectedByCoord", [&] {
    TMyTreeNode* node = GetNodeByCoord(x, y);
    return node && IsNodeSelected(node);
  });
}

// Returns the folded key of the one group all selected contacts share, "SALES" for Sales, and not
// the name as shown. The result is empty when the contacts come from different groups or when none
// is selected; selected groups are ignored.
std::string TContactHandler::SelectUniqueParent() {
  if (!_ContactView) return {};
  return Guarded("SelectUniqueParent", [&]() -> std::string {
    // The optional tells "no contact seen yet" from a contact without a group, whose key is empty.
    std::optional<std::string> unique;
    for (const TMyTreeNode* node : selectedNodes()) {
      if (!node->IsAUserNode()) continue;
      const TMyTreeNode* group = node->groupNode();
      const std::string key = group ? groupKey(group->_name) : std::string();
      if (!unique) unique = key;
      else if (*unique != key) return {};
    }
    return unique.value_or(std::string());
  });
}

// A contact selected in two groups is listed twice; GetSelectedUserDbIdAndGroup lists it once.
StringList TContactHandler::GetSelectedUserDbId() {
  if (!_ContactView) return {};
  return Guarded("GetSelectedUserDbId", [&] {
    StringList ids;
    for (const TMyTreeNode* node : selectedNodes())
      if (node->IsAUserNode()) ids.push_back(std::to_string(node->_dbid));
    return ids;
  });
}

// No value means that nothing is selected or the work failed. A selection without a fitting
// contact gives empty lists instead. ids and names run in parallel: the entries at one position
// belong to the same contact.
std::optional<TContactHandler::Users> TContactHandler::GetSelectedMainUserDbIdByGrpType(bool onlyMain) {
  if (!_ContactView) return std::nullopt;
  return Guarded("GetSelectedMainUserDbIdByGrpType", [&]() -> std::optional<Users> {
    const auto nodes = selectedNodes();
    if (nodes.empty()) return std::nullopt;
    Users users;
    for (const TMyTreeNode* node : nodes) {
      if (!node->IsAUserNode()) continue;
      const TMyTreeNode* group = node->groupNode();
      if (onlyMain && !(group && group->_main)) continue;
      users.ids.push_back(std::to_string(node->_dbid));
      users.names.push_back(node->_name);
    }
    return users;
  });
}

// Here too no value means no selection, while an empty list means that no fitting group was among
// the selected nodes.
std::optional<StringList> TContactHandler::GetSelectedGroup(bool withMain) {
  if (!_ContactView) return std::nullopt;
  return Guarded("GetSelectedGroup", [&]() -> std::optional<StringList> {
    const auto nodes = selectedNodes();
    if (nodes.empty()) return std::nullopt;
    StringList names;
    for (const TMyTreeNode* node : nodes)
      if (node->IsAGroupNode() && (withMain || !node->_main)) names.push_back(node->_name);
    return names;
  });
}

StringList TContactHandler::GetGroupList(bool withMain) {
  if (!_ContactView) return {};
  return Guarded("GetGroupList", [&] {
    StringList names;
    for (int g = 0; g < _ContactView->topLevelItemCount(); ++g) {
      const auto* group = TMyTreeNode::From(_ContactView->topLevelItem(g));
      if (group && group->IsAGroupNode() && (withMain || !group->_main)) names.push_back(group->_name);
    }
    return names;
  });
}

// Collects the contacts selected themselves and all contacts of selected ordinary groups, each id
// once and in tree order. With 42 selected in Sales, and Support selected as a whole with 42 and
// 50, the ids are 42 and 50 and the groups list holds Support.
TContactHandler::UsersAndGroups TContactHandler::GetSelectedUserDbIdAndGroup() {
  if (!_ContactView) return {};
  return Guarded("GetSelectedUserDbIdAndGroup", [&] {
    UsersAndGroups out;
    const auto nodes = selectedNodes();
    if (nodes.empty()) return out;
    const Selection selection(nodes);
    std::unordered_set<std::int32_t> listed;
    for (int g = 0; g < _ContactView->topLevelItemCount(); ++g) {
      const auto* group = TMyTreeNode::From(_ContactView->topLevelItem(g));
      if (!group || !group->IsAGroupNode()) continue;
      const std::string key = groupKey(group->_name);
      // Selecting the main group adds neither its name nor its contacts; those count only when
      // selected one by one.
      const bool wholeGroup = !group->_main && selection.holdsGroup(key);
      if (wholeGroup) addOnce(out.groups, group->_name);
      for (int c = 0; c < group->childCount(); ++c) {
        const auto* contact = TMyTreeNode::From(group->child(c));
        if (!contact || !contact->IsAUserNode() || listed.count(contact->_dbid)) continue;
        if (!selection.holdsUser(key, contact->_dbid) && !wholeGroup) continue;
        listed.insert(contact->_dbid);
        out.ids.push_back(std::to_string(contact->_dbid));
        out.names.push_back(contact->_name);
      }
    }
    return out;
  });
}

// --- moves --------------------------------------------------------------------

bool TContactHandler::MoveNode(TMyTreeNode* target, TMyTreeNode* node) {
  if (!_ContactView) return false;
  return Guarded("MoveNode", [&] {
    if (!target || !target->IsAGroupNode()) return false;
    // The main group gains nothing from a move; it is just opened.
    if (target->_main) {
      target->setExpanded(true);
      return false;
    }
    const TMyTreeNode* from = node ? node->groupNode() : nullptr;
    if (!from || sameGroupName(from->_name, target->_name)) return false;
    // The source node stays where it is, and the target gets a second node. Null means that
    // nothing was added, as when the target already holds the contact. MoveSelectedNodeToTarget
    // removes the sources afterwards.
    const TMyTreeNode* copy =
        InsertUser(node->_name, node->_surname, node->_dbid, node->_status, node->_imageIndex, target);
    target->setExpanded(true);
    return copy != nullptr;
  });
}

void TContactHandler::addMembers(TMyTreeNode* target, const StringList& ids) {
  const std::string escaped = UT_QvHovrel_escape(target->_name);
  // Starts from the stored list and not from the tree, so stored ids without a node in the tree
  // are kept. _settings has to be set, which the caller checks.
  StringList members = storedMembers(*_settings, escaped);
  std::unordered_set<std::string> present(members.begin(), members.end());
  bool appended = false;
  for (const std::string& id : ids) {
    // insert() reports false for an id already stored or given earlier: 5 and 7 stored, with 7 and
    // 9 given, become 5, 7, 9.
    if (!present.insert(id).second) continue;
    members.push_back(id);
    appended = true;
  }
  if (appended) _settings->ReplaceDbIdlistOfAGroup(escaped, members, false, "");
}

// Takes its sources from `ids`, or from the selection when `ids` is null. The order is fixed: copy
// the nodes, sort and store the target, then take the sources out of their ordinary groups.
// Contacts of the main group stay there.
void TContactHandler::MoveSelectedNodeToTarget(TMyTreeNode* target, const StringList* ids) {
  if (!_ContactView || !_settings || !target || !target->IsAGroupNode()) return;
  Guarded("MoveSelectedNodeToTarget", [&] {
    QList<TMyTreeNode*> sources;
    if (ids) {
      // Ids are looked up in the main group, under its name in the current language. An id that
      // cannot be read or is not found there is passed over.
      const std::string main = mainGroupName();
      for (const std::string& text : *ids)
        if (const auto id = parseId(text))
          if (TMyTreeNode* node = ExistUser(main, *id)) sources.push_back(node);
    } else {
      sources = selectedNodes();
    }
    // For a given list its own length counts: if none of its ids is found, the method still runs
    // on and ends by clearing the selection.
    if (ids ? ids->empty() : sources.empty()) return;
    LogMsg("TContactHandler.MoveSelectedNodeToTarget()", loglvl::Trace);

    StringList moved;
    for (TMyTreeNode* node : sources) {
      // With the main group as target nothing is copied, yet the sources still leave their
      // ordinary groups below. That is how a move to the main group takes a contact out of a
      // group.
      if (target->_main) target->setExpanded(true);
      else if (node->IsAUserNode() && MoveNode(target, node)) moved.push_back(std::to_string(node->_dbid));
    }
    if (!moved.empty()) {
      NodeSortByName(true);
      addMembers(target, moved);
    }

    // Comes last because it deletes source nodes that the loop above still reads. A contact the
    // target already held leaves its old group as well, though it is not in `moved`.
    removeFromOrdinaryGroups(sources, target->_name);
  });
}

void TContactHandler::removeFromOrdinaryGroups(const QList<TMyTreeNode*>& nodes, const std::string& keep) {
  StringList removed, groupPerId, groups;
  for (TMyTreeNode* node : nodes) {
    const TMyTreeNode* from = node->IsAUserNode() ? node->groupNode() : nullptr;
    // Spares the main group and the group named by `keep`. With an empty `keep`, as
    // RemoveFromContact passes it, contacts leave whichever ordinary group they are selected in.
    if (!from || from->_main || (!keep.empty() && sameGroupName(from->_name, keep))) continue;
    // Id and group name are copied before the node is deleted. The two lists stay in step: contact
    // 5 taken from Sales and from Support gives the ids 5, 5 with the groups Sales, Support.
    removed.push_back(std::to_string(node->_dbid));
    groupPerId.push_back(from->_name);
    addOnce(groups, from->_name);
    delete node;
  }
  RefreshIniAfterRemoveNotMain(groups, removed, &groupPerId);
  DeselectAllNode();
}

void TContactHandler::RemoveFromContact() {
  if (!_ContactView || !_settings) return;
  Guarded("RemoveFromContact", [&] {
    LogMsg("TContactHandler.RemoveFromContact()", loglvl::Trace);
    removeFromOrdinaryGroups(selectedNodes(), "");
  });
}

void TContactHandler::DeleteUserFromTree(const std::string& group, const StringList& ids) {
  if (!_ContactView) return;
  Guarded("DeleteUserFromTree", [&] {
    LogMsg("TContactHandler.DeleteUserFromTree()", loglvl::Trace);
    const std::string trimmed = UT_trim(group);
    if (trimmed.empty() || ids.empty()) return;
    TMyTreeNode* node = ExistGroup(trimmed);
    // Contacts cannot be taken out of the main group this way.
    if (!node || node->_main) return;
    StringList deleted;
    for (const std::string& text : ids) {
      const auto id = parseId(text);
      TMyTreeNode* member = id ? node->_members.value(*id) : nullptr;
      if (!member) continue;
      // Written anew from the number, so a given "007" matches the form "7" that the tree's ids
      // take.
      deleted.push_back(std::to_string(*id));
      delete member;
    }
    // Without a list of groups per id, all these ids leave the one group named.
    if (!deleted.empty()) RefreshIniAfterRemoveNotMain({trimmed}, deleted, nullptr);
  });
}

void TContactHandler::RefreshIniAfterRemoveNotMain(const StringList& groups, const StringList& ids,
                                                   const StringList* groupPerId) {
  if (!_ContactView) return;
  Guarded("RefreshIniAfterRemoveNotMain", [&] {
    LogMsg("TContactHandler.RefreshIniAfterRemoveNotMain()", loglvl::Trace);
    // With groupPerId, ids[i] leaves just the group groupPerId[i]; without it, each id leaves each
    // group listed. Lists of different lengths are refused, since the pairing would read past the
    // shorter one.
    if (!_settings || (groupPerId && groupPerId->size() != ids.size())) return;
    for (const std::string& name : groups) {
      if (UT_trim(name).empty()) continue;
      // For the ids 5, 7, 5 with the groups Sales, Sales, Support, this set holds 5 and 7 for
      // Sales and just 5 for Support. Names are compared exactly here.
      std::unordered_set<std::string> leaving;
      for (std::size_t i = 0; i < ids.size(); ++i)
        if (!groupPerId || (*groupPerId)[i] == name) leaving.insert(ids[i]);
      const std::string escaped = UT_QvHovrel_escape(name);
      // Works on the stored list, so ids without a node in the tree are kept. When nothing is
      // erased, nothing is written.
      StringList members = storedMembers(*_settings, escaped);
      if (std::erase_if(members, [&](const std::string& id) { return leaving.count(id) > 0; }) > 0)
        _settings->ReplaceDbIdlistOfAGroup(escaped, members, false, "");
    }
  });
}

// Hands the ids to the callback in runs of at most kMembershipBatch, with 1 as second argument on
// the last run and 0 before it. If a run held 100, then 250 ids would go out as 100, 100 and 50
// with 0, 0 and 1. An empty list sends nothing, not even a last run.
void TContactHandler::sendMembership(int op, const std::string& group, const StringList& ids) {
  if (!FOnUserGroup) return;
  for (std::size_t start = 0; start < ids.size(); start += kMembershipBatch) {
    const std::size_t end = std::min(ids.size(), start + kMembershipBatch);
    // Each run is a list of its own, and its ownership passes to the callback.
    auto batch = std::make_unique<StringList>(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                              ids.begin() + static_cast<std::ptrdiff_t>(end));
    FOnUserGroup(op, end == ids.size() ? 1 : 0, group, std::move(batch));
  }
}

// Requests the additions to the target first and the removals from the old groups after them. The
// nodes stay where they are.
void TContactHandler::MoveSelectedNodeToServer(TMyTreeNode* target) {
  if (!_ContactView || !_settings || !target || !target->IsAGroupNode()) return;
  Guarded("MoveSelectedNodeToServer", [&] {
    const auto nodes = selectedNodes();
    if (nodes.empty()) return;
    LogMsg("TContactHandler.MoveSelectedNodeToServer()", loglvl::Trace);
    QList<const TMyTreeNode*> contacts;
    StringList sourceGroups, adding;
    for (const TMyTreeNode* node : nodes) {
      if (!node->IsAUserNode()) continue;
      contacts.push_back(node);
      if (const TMyTreeNode* from = node->groupNode()) addOnce(sourceGroups, from->_name);
      // The main group is just opened and gets no additions. The removals below are still sent, so
      // the contacts leave their ordinary groups.
      if (target->_main) target->setExpanded(true);
      else if (!ExistUser(target->_name, node->_dbid)) adding.push_back(std::to_string(node->_dbid));
    }
    if (!target->_main) sendMembership(kAddToGroup, target->_name, adding);
    for (const std::string& name : sourceGroups) {
      // Contacts selected in the target group itself stay in it.
      if (sameGroupName(name, target->_name)) continue;
      // For contacts of the main group this list stays empty, and sendMembership then sends
      // nothing.
      StringList leaving;
      for (const TMyTreeNode* node : contacts) {
        const TMyTreeNode* from = node->groupNode();
        if (from && !from->_main && sameGroupName(from->_name, name)) leaving.push_back(std::to_string(node->_dbid));
      }
      sendMembership(kRemoveFromGroup, name, leaving);
    }
    DeselectAllNode();
  });
}

void TContactHandler::RemoveFromContactToServer() {
  if (!_ContactView) return;
  Guarded("RemoveFromContactToServer", [&] {
    const auto nodes = selectedNodes();
    if (nodes.empty()) return;
    LogMsg("TContactHandler.RemoveFromContactToServer()", loglvl::Trace);
    StringList groups;
    for (const TMyTreeNode* node : nodes)
      if (const TMyTreeNode* from = node->IsAUserNode() ? node->groupNode() : nullptr; from && !from->_main)
        addOnce(groups, from->_name);
    // A request names a single group, so each group gets its own: 5 and 7 in Sales and 9 in
    // Support make one request for Sales and one for Support, as long as each list fits one run.
    for (const std::string& name : groups) {
      StringList leaving;
      for (const TMyTreeNode* node : nodes)
        if (node->IsAUserNode() && node->groupNode() && node->groupNode()->_name == name)
          leaving.push_back(std::to_string(node->_dbid));
      sendMembership(kRemoveFromGroup, name, leaving);
    }
    // Only the selection is cleared; the nodes stay in the tree.
    DeselectAllNode();
  });
}
