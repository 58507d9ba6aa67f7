#include "agent/textdirectiondelegate.h"

#include <QStyle>

void TextDirectionDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (option->text.isEmpty()) return;
  // The cell keeps the side the window's direction gives it.
  option->displayAlignment = QStyle::visualAlignment(option->direction, option->displayAlignment) | Qt::AlignAbsolute;
  option->direction = option->text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}
