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

  TMyTreeNode(TContactHandler* owner, std::int32_t dbid, const std::string& name, const std::string& surname,
              std::int32_t status, bool main, int imageIndex);

  void setImageIndex(int index);
  void setName(const std::string& name);
  TMyTreeNode* groupNode() const { return From(parent()); }

  TContactHandler* _owner;  // cleared when the model goes before its tree
  std::int32_t _dbid;
  std::string _name;
  std::string _surname;
  std::int32_t _status;
  bool _main;
  int _imageIndex;

  // Collation keys of the three sort fields, each made on its first use.
  mutable std::optional<QCollatorSortKey> _textKey;
  mutable std::optional<QCollatorSortKey> _nameKey;
  mutable std::optional<QCollatorSortKey> _surnameKey;

  // A group's contacts by id, kept by the model from the tree's own changes.
  QHash<std::int32_t, TMyTreeNode*> _members;
};
