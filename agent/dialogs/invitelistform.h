#pragma once

#include <QString>

#include <string>

#include "agent/dialogs/agentform.h"
#include "agent/invitelist.h"

class QLabel;
class QPushButton;
class QTableWidget;

// What the windows of sent and received contact requests share: the grid
// that ends with one empty row, the panel shown instead of an empty grid, the
// message balloon and the hand over the cells that act. A click answers the
// server; rows change only with the server's contact-request events.
class TInviteListForm : public TAgentForm {
  Q_OBJECT

 public:
  // The number of listed requests as text, "0" when none.
  QString GetRowNumber() const;
  void ClearAll();
  bool IsPresent(int dbId) const { return _rows.find(dbId) != -1; }
  void grid_inviteClickCell(int row, int column);
  // The cursor and the hint over a cell, as the pointer over it would get them.
  void grid_inviteMouseMove(int row, int column);
  void Image1Click();
  void SetGUI();

  QLabel* IntroLbl = nullptr;
  QTableWidget* grid_invite = nullptr;
  QWidget* NoUserPnl = nullptr;
  QLabel* EmptyLbl = nullptr;  // named by the window
  QWidget* MsgPanel = nullptr;
  QLabel* MsgShape = nullptr;
  QLabel* Image1 = nullptr;
  QString _hintmsg;

 protected:
  TInviteListForm(const char* objectName, const char* emptyLabelName, int idColumn, QSize clientSize);

  // Writes the grid's row from its record (the trailing empty row excluded).
  void ShowRow(int row);
  // The empty grid gives way to its panel, and the balloon goes.
  void FormShow();
  // A button cell; its click reaches grid_inviteClickCell with its current row.
  void PutButton(int row, int column, const QString& caption, const QColor& text);
  // The balloon's picture, the message picture with the skin's key colour
  // transparent, as a source its rich text can name.
  static QString BalloonPicture();
  // The reduced message of a server event.
  static std::string Reduced(const std::string& message) { return invitelist::ReducedMessage(message); }

  virtual void AnswerCell(int row, int column) = 0;
  virtual QString BalloonOf(const invitelist::TInviteRow& row) const = 0;
  // The hint of an acting cell other than the message picture; empty elsewhere.
  virtual QString ButtonHint(const invitelist::TInviteRow& row, int column) const = 0;
  virtual void ShowButtons(int row) = 0;

  bool eventFilter(QObject* watched, QEvent* event) override;

  invitelist::TInviteRows _rows;
  const int _idColumn;

 private:
  void AppendEmptyRow();
  void ShowBalloon(int row);
};
