#pragma once

#include <QCollatorSortKey>
#include <QHash>
#include <QTreeWidgetItem>

#include <cstdint>
#include <optional>
#include <string>

class TContactHandler;

// A node of the contact tree: a group at the top level (id -1, status -1), or
// a contact under its group (its database id and presence code). Names are
// 8-bit texts in the system code page; the node shows its name. Only the
// contact model creates nodes and changes their fields.
class TMyTreeNode : public QTreeWidgetItem {
 public:
  static constexpr int Type = QTreeWidgetItem::UserType + 1;

  // A node that is deleted while in a tree takes itself out first, so the
  // model's indexes forget it while it is still whole.
  ~TMyTreeNode() override;

  std::int32_t DbId() const { return _dbid; }
  const std::string& Name() const { return _name; }
  const std::string& Surname() const { return _surname; }
  std::int32_t Status() const { return _status; }
  bool MainGrp() const { return _main; }
  bool IsAUserNode() const { return _dbid != -1; }
  bool IsAGroupNode() const { return _dbid == -1; }
  bool IsMainGroupNode() const { return _main; }
  // One picture of the model's list serves the node selected or not.
  int ImageIndex() const { return _imageIndex; }

  QVariant data(int column, int role) const override;
  void setData(int column, int role, const QVariant& value) override;
  // The model's order, so the view's sort keeps selection and expansion.
  bool operator<(const QTreeWidgetItem& other) const override;

  static TMyTreeNode* From(QTreeWidgetItem* item) {
    return item && item->type() == Type ? static_cast<TMyTreeNode*>(item) : nullptr;
  }
  static const TMyTreeNode* From(const QTreeWidgetItem* item) {
    return item && item->type() == Type ? static_cast<const TMyTreeNode*>(item) : nullptr;
  }

 private:
  friend class TContactHandler;

  // The fields a node sorts by.
  enum class SortField : std::uint8_t { None, Text, Name, Surname };

  TMyTreeNode(TContactHandler* owner, std::int32_t dbid, std::string name, std::string surname, std::int32_t status,
              bool main, int imageIndex);

  void setImageIndex(int index);
  void setName(const std::string& name);
  TMyTreeNode* groupNode() const { return From(parent()); }

  // The members in an order that leaves no padding: a list holds one node
  // per contact and group.
  TContactHandler* _owner;  // cleared when the model goes before its tree
  std::int32_t _dbid;
  std::int32_t _status;
  std::string _name;
  std::string _surname;
  int _imageIndex;
  bool _main;
  // The field whose collation key _sortKey holds: a node sorts by one field
  // under a setting, so one key made on its first use serves every sort.
  mutable SortField _sortField = SortField::None;
  mutable std::optional<QCollatorSortKey> _sortKey;

  // A group's contacts by id, kept by the model from the tree's own changes.
  QHash<std::int32_t, TMyTreeNode*> _members;
};
