#include "agent/mytreenode.h"

#include <QTreeWidget>

#include "agent/contacthandler.h"
#include "platform/codepage.h"

TMyTreeNode::TMyTreeNode(TContactHandler* owner, std::int32_t dbid, std::string name, std::string surname,
                         std::int32_t status, bool main, int imageIndex)
    : QTreeWidgetItem(Type),
      _owner(owner),
      _dbid(dbid),
      _status(status),
      _name(std::move(name)),
      _surname(std::move(surname)),
      _imageIndex(imageIndex),
      _main(main) {}

TMyTreeNode::~TMyTreeNode() {
  if (QTreeWidgetItem* group = parent()) {
    group->removeChild(this);
  } else if (QTreeWidget* view = treeWidget()) {
    view->takeTopLevelItem(view->indexOfTopLevelItem(this));
  }
}

QVariant TMyTreeNode::data(int column, int role) const {
  if (column == 0 && role == Qt::DecorationRole && _owner) return _owner->Picture(_imageIndex);
  if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) {
    // The name shows as it is, made when asked: a list of many contacts
    // keeps no second copy of each name. A text typed in (a group renamed
    // in place) is kept as typed.
    QVariant typed = QTreeWidgetItem::data(column, role);
    return typed.isValid() ? typed : QVariant(platform::fromCodePage(_name));
  }
  if (column == 0 && role == Qt::FontRole && IsAGroupNode()) {
    // Bold in whatever font the tree has at the time.
    QFont font = treeWidget() ? treeWidget()->font() : QFont();
    font.setBold(true);
    return font;
  }
  return QTreeWidgetItem::data(column, role);
}

void TMyTreeNode::setData(int column, int role, const QVariant& value) {
  if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) _sortField = SortField::None;
  QTreeWidgetItem::setData(column, role, value);
}

bool TMyTreeNode::operator<(const QTreeWidgetItem& other) const {
  const TMyTreeNode* node = From(&other);
  if (!_owner || !node) return QTreeWidgetItem::operator<(other);
  return _owner->NodeSort(*this, *node) < 0;
}

void TMyTreeNode::setImageIndex(int index) {
  _imageIndex = index;
  emitDataChanged();
}

void TMyTreeNode::setName(const std::string& name) {
  _name = name;
  _sortField = SortField::None;
  if (QTreeWidgetItem::data(0, Qt::DisplayRole).isValid()) setText(0, platform::fromCodePage(name));
  else emitDataChanged();
}
