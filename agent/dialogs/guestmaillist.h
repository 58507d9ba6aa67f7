#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/utility.h"

class QAbstractButton;
class QLineEdit;
class QTableWidget;

// The e-mail guests of a conference dialog: the address edit, its Add button
// and the two-column list (address, remove picture) whose last row is always
// empty, so N guests take N+1 rows. An address goes in when it is valid and
// not listed yet, in any letter case.
class TGuestMailList : public QObject {
 public:
  // `focusEdits`: the edits that get the focus back after a removal when
  // they had it as the mouse entered the list.
  TGuestMailList(QLineEdit* newMail, QAbstractButton* add, QTableWidget* list, std::vector<QLineEdit*> focusEdits,
                 std::function<void()> changed);

  void SetRemovePicture(const QPixmap& picture) { _remove = picture; }
  void SetRemoveHint(const QString& hint) { _hint = hint; }

  void NewMailChange();
  void ADDClick();
  void AnonListClickCell(int row, int column);
  void AnonListMouseEnter();
  void AnonListMouseMove(const QPoint& position);

  // Two or more rows: at least one guest.
  bool GuestListed() const;
  // The listed addresses, in row order.
  std::unique_ptr<StringList> Addresses() const;
  // Back to the one empty row.
  void Clear();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool HoldsGuest(int row) const;

  QLineEdit* _newMail;
  QAbstractButton* _add;
  QTableWidget* _list;
  std::vector<QLineEdit*> _focusEdits;
  std::function<void()> _changed;
  QPointer<QLineEdit> _FocusLabel;
  QPixmap _remove;
  QString _hint;
};
