#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>

// Check and radio controls that show their parent's picture around them. Qt
// already paints a child over its parent's background, so being transparent
// only means not filling one's own background; switched off, the control
// fills it with its own background colour.
class TTrRadioButton : public QRadioButton {
  Q_OBJECT
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

 public:
  explicit TTrRadioButton(QWidget* parent = nullptr);
  bool Transparent() const { return !autoFillBackground(); }
  void SetTransparent(bool transparent);
};

class TCustomTrCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

 public:
  explicit TCustomTrCheckBox(QWidget* parent = nullptr);
  bool Transparent() const { return !autoFillBackground(); }
  void SetTransparent(bool transparent);
};

class TTrCheckBox : public TCustomTrCheckBox {
  Q_OBJECT

 public:
  using TCustomTrCheckBox::TCustomTrCheckBox;
};

// Always transparent.
class TCustomTrGroupBox : public QGroupBox {
  Q_OBJECT

 public:
  explicit TCustomTrGroupBox(QWidget* parent = nullptr);
};

class TTrGroupBox : public TCustomTrGroupBox {
  Q_OBJECT

 public:
  using TCustomTrGroupBox::TCustomTrGroupBox;
};

class TCustomTrRadioGroup;

// One button of a radio group; the group places it and hears its clicks.
// All of its cell answers a click, not only its circle and text.
class TTrGroupButton : public TTrRadioButton {
  Q_OBJECT

 public:
  explicit TTrGroupButton(TCustomTrRadioGroup& group);

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// A group box holding one radio button per item, laid out in Columns
// columns, filled top to bottom then left to right. OnClick fires once for
// each button the user clicks, never when the program changes ItemIndex.
class TCustomTrRadioGroup : public TCustomTrGroupBox {
  Q_OBJECT

 public:
  explicit TCustomTrRadioGroup(QWidget* parent = nullptr);

  QStringList Items() const { return items_; }
  void SetItems(const QStringList& items);
  // -1 for none; clamped to the items there are.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // 1 to 16.
  int Columns() const { return columns_; }
  void SetColumns(int columns);

  const QList<TTrGroupButton*>& Buttons() const { return buttons_; }

 signals:
  void OnClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  friend class TTrGroupButton;
  void ButtonClick(TTrGroupButton* button);
  void UpdateButtons();
  void ArrangeButtons();

  QStringList items_;
  QList<TTrGroupButton*> buttons_;
  int itemIndex_ = -1;
  int columns_ = 1;
  bool updating_ = false;
};

class TTrRadioGroup : public TCustomTrRadioGroup {
  Q_OBJECT

 public:
  using TCustomTrRadioGroup::TCustomTrRadioGroup;
};
