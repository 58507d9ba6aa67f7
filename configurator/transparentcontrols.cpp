/*
 * Check boxes, radio buttons and group boxes that can leave their background unfilled, and a radio
 * group that makes and places its own buttons. The group keeps its button list as long as its item
 * list, and itemIndex_ names the checked button, or is -1. User clicks arrive through ButtonClick
 * and raise OnClick, while changes by the program set updating_ and stay silent.
 */
#include "configurator/transparentcontrols.h"

#include <QEvent>

#include <algorithm>

TTrRadioButton::TTrRadioButton(QWidget* parent) : QRadioButton(parent) { SetTransparent(true); }

void TTrRadioButton::SetTransparent(bool transparent) {
  setAutoFillBackground(!transparent);
  update();
}

TCustomTrCheckBox::TCustomTrCheckBox(QWidget* parent) : QCheckBox(parent) { SetTransparent(true); }

void TCustomTrCheckBox::SetTransparent(bool transparent) {
  setAutoFillBackground(!transparent);
  update();
}

TCustomTrGroupBox::TCustomTrGroupBox(QWidget* parent) : QGroupBox(parent) { setAutoFillBackground(false); }

TTrGroupButton::TTrGroupButton(TCustomTrRadioGroup& group) : TTrRadioButton(&group) {
  hide();
  // It listens to clicked and not toggled, because setChecked emits toggled but not clicked.
  connect(this, &QAbstractButton::clicked, &group, [this, &group] { group.ButtonClick(this); });
}

TCustomTrRadioGroup::TCustomTrRadioGroup(QWidget* parent) : TCustomTrGroupBox(parent) {}

void TCustomTrRadioGroup::SetItems(const QStringList& items) {
  items_ = items;
  // A shorter list pulls the choice back to its last item: index 4 with three items becomes 2, and
  // an empty list gives -1.
  if (itemIndex_ >= items_.size()) itemIndex_ = static_cast<int>(items_.size()) - 1;
  UpdateButtons();
}

void TCustomTrRadioGroup::SetItemIndex(int index) {
  // The limit comes from the buttons, so items must be set before an index can be chosen; without
  // buttons the result is -1.
  index = std::clamp(index, -1, static_cast<int>(buttons_.size()) - 1);
  if (index == itemIndex_) return;
  updating_ = true;
  if (itemIndex_ >= 0) {
    // A checked button of an exclusive set cannot be unchecked directly.
    TTrGroupButton* old = buttons_[itemIndex_];
    old->setAutoExclusive(false);
    old->setChecked(false);
    old->setAutoExclusive(true);
  }
  itemIndex_ = index;
  if (itemIndex_ >= 0) buttons_[itemIndex_]->setChecked(true);
  updating_ = false;
}

void TCustomTrRadioGroup::SetColumns(int columns) {
  // The lower limit also keeps ArrangeButtons from dividing by zero.
  columns = std::clamp(columns, 1, 16);
  if (columns == columns_) return;
  columns_ = columns;
  ArrangeButtons();
  update();
}

void TCustomTrRadioGroup::ButtonClick(TTrGroupButton* button) {
  if (updating_) return;
  itemIndex_ = static_cast<int>(buttons_.indexOf(button));
  emit OnClick();
}

void TCustomTrRadioGroup::UpdateButtons() {
  updating_ = true;
  while (buttons_.size() < items_.size()) buttons_.append(new TTrGroupButton(*this));
  while (buttons_.size() > items_.size()) delete buttons_.takeLast();
  for (int i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setText(items_[i]);
    // Exclusivity is off while the state is set, so that a button can be unchecked even when no
    // item is chosen.
    buttons_[i]->setAutoExclusive(false);
    buttons_[i]->setChecked(i == itemIndex_);
    buttons_[i]->setAutoExclusive(true);
  }
  updating_ = false;
  ArrangeButtons();
  update();
}

// Rows fill the group's height below its caption; the rows left over by the
// division go half above and half below.
void TCustomTrRadioGroup::ArrangeButtons() {
  if (buttons_.isEmpty()) return;
  const int count = static_cast<int>(buttons_.size());
  const int h = fontMetrics().height();
  // Rounds up: five items in two columns need (5 + 2 - 1) / 2 = 3 rows, and item 3 then starts the
  // second column.
  const int rows = (count + columns_ - 1) / columns_;
  const int buttonWidth = std::max(0, (width() - 10) / columns_);
  const int freeHeight = std::max(0, height() - h - 5);
  // With a height of 101 and a font height of 16, 80 pixels are free. Three rows take 26 each, and
  // half of the 2 left over moves the top from 17 to 18.
  const int buttonHeight = freeHeight / rows;
  const int topMargin = h + 1 + (freeHeight % rows) / 2;
  for (int i = 0; i < count; ++i) {
    buttons_[i]->setGeometry((i / rows) * buttonWidth + 8, (i % rows) * buttonHeight + topMargin, buttonWidth,
                             buttonHeight);
    // Buttons are created hidden and appear once they have a place.
    buttons_[i]->show();
  }
}

void TCustomTrRadioGroup::resizeEvent(QResizeEvent* event) {
  TCustomTrGroupBox::resizeEvent(event);
  ArrangeButtons();
}

void TCustomTrRadioGroup::changeEvent(QEvent* event) {
  TCustomTrGroupBox::changeEvent(event);
  // The font height sets the room kept for the caption, so a new font moves the buttons.
  if (event->type() == QEvent::FontChange) ArrangeButtons();
}
