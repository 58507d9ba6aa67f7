#pragma once

#include <QStyledItemDelegate>

// Shows each cell's text in the direction of its first strong character, as
// it was typed: "<b>x.tpq" reads the same in a right-to-left window.
class TextDirectionDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
