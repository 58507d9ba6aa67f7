#include "agent/mytreenode.h"

#include <QTreeWidget>

#include "agent/contacthandler.h"
#include "platform/codepage.h"

TMyTreeNode::TMyTreeNode(TContactHandler* owner, std::int32_t dbid, const std::string& name,
                         const std::string& surname, std::int32_t status, bool main, int imageIndex)
    : QTreeWidgetItem(Type),
      _owner(owner),
      _dbid(dbid),
      _name(name),
      _surname(surname),
      _status(status),
      _main(main),
      _imageIndex(imageIndex) {}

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
  if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) _textKey.reset();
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
  _nameKey.reset();
  if (QTreeWidgetItem::data(0, Qt::DisplayRole).isValid()) {
    setText(0, platform::fromCodePage(name));
  } else {
    _textKey.reset();
    emitDataChanged();
  }
}
