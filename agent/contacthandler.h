#pragma once

#include <QCollator>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTreeWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "agent/mytreenode.h"
#include "foundation/settings.h"
#include "foundation/syslog.h"
#include "foundation/utility.h"

namespace serverlink {
class TCPortalSlave;
}

// The model behind the contact tree. The tree's nodes are the store: groups at
// the top level, under each the contacts it holds; the main group holds every
// contact of the shown session. Group names compare with the letters a to z
// upper-cased and are trimmed first; a name that is blank after trimming makes
// an operation do nothing.
//
// Local variants (the names without "ToServer") change the tree at once and
// keep the signed-in user's groups in the settings store, names escaped. The
// server variants only send requests: create and delete straight to the
// current session, membership through OnUserGroup; the tree changes when the
// server's replies come back through the local operations.
//
// Until a view is set every operation does nothing and gives its neutral
// result. Every operation catches its failures, logs them and gives that
// result. Main thread only.
//
// For speed the model keeps, beside the tree, the groups by name and each
// group's contacts by id; both follow every change of the tree's rows, also
// changes made without the model.
class TContactHandler : public QObject {
  Q_OBJECT

 public:
  using LogEvent = std::function<void(const TSysLog& record)>;
  // A membership request: op 5 adds the ids to the group, op 6 removes them;
  // last is 1 on the final request of a series. The list is the receiver's.
  using UserGroupEvent =
      std::function<void(int op, int last, const std::string& group, std::unique_ptr<StringList> dbids)>;
  using SessionSource = std::function<serverlink::TCPortalSlave*()>;

  static constexpr int kAddToGroup = 5;
  static constexpr int kRemoveFromGroup = 6;
  static constexpr std::size_t kMembershipBatch = 50;

  struct Users {
    StringList ids;
    StringList names;
  };
  struct UsersAndGroups {
    StringList ids;
    StringList names;
    StringList groups;
  };

  // The settings store outlives the model. Without one the model logs
  // nothing and refuses the operations that need it.
  explicit TContactHandler(TIniMngKOVE* settings, QObject* owner = nullptr);
  ~TContactHandler() override;

  // The view settings the contact tree needs: multi-selection with Ctrl and
  // Shift, no editing but the one RenameGroup starts, drags that copy (the
  // owner handles the drop, so the view never moves rows itself), indent 27,
  // rows of 18 pixels, no header, no sorting of its own.
  static void PrepareView(QTreeWidget& view);
  // A group name as groups compare: the letters a to z upper-cased.
  static std::string GroupKey(const std::string& name);

  QTreeWidget* ContactView() const { return _ContactView; }
  void SetContactView(QTreeWidget* view);
  // Where the model finds the session shown at the time of a call.
  void SetCurrentSession(SessionSource current) { _currentSession = std::move(current); }
  void SetOnServerLog(LogEvent handler) { FOnServerLog = std::move(handler); }
  void SetOnUserGroup(UserGroupEvent handler) { FOnUserGroup = std::move(handler); }
  // The pictures that nodes' image indexes name.
  void SetImages(QList<QIcon> pictures);
  QIcon Picture(int index) const;

  // --- building -------------------------------------------------------------
  void SetItemHeight(int height);
  void ReadOnlyChange(bool readOnly);
  void ClearAll(bool clearIni);
  TMyTreeNode* InsertUser(const std::string& name, const std::string& surname, std::int32_t dbid,
                          std::int32_t status, int imageIndex, TMyTreeNode* group);
  struct UserRow {
    std::string name;
    std::string surname;
    std::int32_t dbid;
    std::int32_t status;
    int imageIndex;
  };
  // InsertUser for each row in turn, the new contacts added to the group in
  // one step; the number added.
  int InsertUsers(std::vector<UserRow> rows, TMyTreeNode* group);
  TMyTreeNode* InsertGroupWithIni(const std::string& name, bool main, bool writeIni);
  TMyTreeNode* InsertGroupToServer(const std::string& name);
  void DeleteGroupWithIni(const std::string& name);
  void DeleteGroupToServer(const std::string& name);
  // Starts editing the first selected ordinary group's name in place.
  bool RenameGroup();
  // The end of a rename the store or the server accepted: the group shows and
  // is found by its new name. False when another group holds that name.
  bool SetGroupName(TMyTreeNode* group, const std::string& name);
  void DeleteUser(TMyTreeNode* group, std::int32_t dbid);
  TMyTreeNode* ExistUser(const std::string& groupName, std::int32_t dbid);
  TMyTreeNode* ExistGroup(const std::string& name);
  void NodeSortByName(bool recurse);
  // Negative when a goes first: contacts before groups, then by the setting
  // contactsortby, in the user's locale, ignoring case.
  int NodeSort(const TMyTreeNode& a, const TMyTreeNode& b) const;
  void ClearUserInAllGroup(bool iniRefresh);

  void LogMsg(const std::string& text, int level);
  void LogException(const std::exception& error);

  // --- selection ------------------------------------------------------------
  TMyTreeNode* GetSelectedNode();
  // x, y in the view's viewport.
  TMyTreeNode* GetNodeByCoord(int x, int y);
  TMyTreeNode* GetParentNode(TMyTreeNode* node);
  void ForceSelectedNodeByNode(TMyTreeNode* node);
  void DeselectAllNode();
  // Ends the view's drag state after a drop the owner handled or refused.
  void EndDrag();
  int GetSelectedUserCount();
  bool IsNodeSelected(TMyTreeNode* node);
  bool IsNodeSelectedByCoord(int x, int y);
  std::string SelectUniqueParent();
  // Lists in selection order; a contact selected under two groups is listed
  // twice.
  StringList GetSelectedUserDbId();
  std::optional<Users> GetSelectedMainUserDbIdByGrpType(bool onlyMain);
  std::optional<StringList> GetSelectedGroup(bool withMain);
  StringList GetGroupList(bool withMain);
  // The selected contacts and the contacts of selected ordinary groups, each
  // once, and the ordinary groups involved, in tree order.
  UsersAndGroups GetSelectedUserDbIdAndGroup();

  // --- moves ----------------------------------------------------------------
  bool MoveNode(TMyTreeNode* target, TMyTreeNode* node);
  // With ids (the server's answer to an add), the sources are those contacts
  // of the main group; without, the selection.
  void MoveSelectedNodeToTarget(TMyTreeNode* target, const StringList* ids);
  void MoveSelectedNodeToServer(TMyTreeNode* target);
  void RemoveFromContact();
  void RemoveFromContactToServer();
  void DeleteUserFromTree(const std::string& group, const StringList& ids);
  // With groupPerId (one group name per id), an id leaves only its own group.
  void RefreshIniAfterRemoveNotMain(const StringList& groups, const StringList& ids,
                                    const StringList* groupPerId);

 private:
  template <class F>
  auto Guarded(const char* operation, F&& work) -> decltype(work());
  void emitRecord(int level, const std::string& text);
  // Whether a log line of that level goes anywhere: lines are only built then.
  bool logs(int level) const;
  // InsertUser for each row: a contact the group holds gets the row's
  // presence, the others new nodes added in one step; gives the new ones.
  QList<TMyTreeNode*> insertUsers(std::vector<UserRow> rows, TMyTreeNode* group);

  serverlink::TCPortalSlave* currentSession() const;
  std::string mainGroupName() const;
  // The selected nodes, copied, in selection order.
  QList<TMyTreeNode*> selectedNodes() const;
  // Sends one series of membership requests in batches.
  void sendMembership(int op, const std::string& group, const StringList& ids);
  void addMembers(TMyTreeNode* target, const StringList& ids);
  // Takes contacts out of their ordinary groups but the one named `keep`,
  // in the tree and in the stored members, and clears the selection.
  void removeFromOrdinaryGroups(const QList<TMyTreeNode*>& nodes, const std::string& keep);
  TMyTreeNode* createGroup(const std::string& name, bool main);
  void deleteAllContacts();
  void dropStaleMainGroups(const std::string& current);

  // The indexes follow the view's rows.
  void rowsInserted(const QModelIndex& parent, int first, int last);
  void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last);
  void indexGroup(TMyTreeNode* group);
  void reindex();
  QTreeWidgetItem* itemAt(const QModelIndex& parent, int row) const;

  QCollatorSortKey sortKey(const QString& text) const;
  const QCollatorSortKey& sortKey(const TMyTreeNode& node, TMyTreeNode::SortField field) const;
  const QCollatorSortKey& surnameKey(const TMyTreeNode& node) const;

  TIniMngKOVE* _settings;
  QPointer<QTreeWidget> _ContactView;
  SessionSource _currentSession;
  TSysLog _log;
  LogEvent FOnServerLog;
  UserGroupEvent FOnUserGroup;
  QList<QIcon> _pictures;
  QCollator _collator;
  mutable std::optional<QCollatorSortKey> _emptyKey;  // what every blank surname sorts by
  std::unordered_map<std::string, TMyTreeNode*> _groups;  // by upper-cased name
  QList<QMetaObject::Connection> _viewConnections;
};
