#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The tagger's own modal boxes: a coloured title by kind, the message, and an
// OK button or a YES/NO pair; TMSGBOX_ adds a memo of technical details. A box
// is made for one message and freed once it has closed.
namespace tagger {

class TaggerBox : public QDialog {
  Q_OBJECT

 public:
  // kind: 1 error, 2 information, 3 warning (any other: "Error" in the plain
  // title font). buttons: 1 OK only, 2 YES and NO.
  TaggerBox(QWidget* owner, int kind, const QString& message, int buttons, QSize minimum);

  int clickType = 0;  // 1 YES or OK, 0 NO or closed any other way

  // The caption of every box.
  static QString caption();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // What a box adds below the message.
  virtual void FormShow();

  QFrame* Bevel1;
  QLabel* Image1;
  QLabel* mType_;
  QLabel* mMsg_;
  QPushButton* ConYes;
  QPushButton* ConNo;

  QString FMsg;
  int FType;
  int FButton;
  QWidget* FOwner;

 private:
  void ConYesClick();
  void ConNoClick();
  void growToFit();

  QSize minimum_;
};

class TMSGBOX : public TaggerBox {
  Q_OBJECT

 public:
  TMSGBOX(QWidget* owner, int kind, const QString& message, int buttons);
};

class TMSGBOX_ : public TaggerBox {
  Q_OBJECT

 public:
  TMSGBOX_(QWidget* owner, int kind, const QString& message, int buttons, const QString& details);

 protected:
  void FormShow() override;

 private:
  QString FMsg_tech_detail;
  QLabel* ed_lbl;
  QPlainTextEdit* tech_details;
};

// Shows one box modally and answers its clickType, or -1 when the box could
// not be shown (the reason then in the toolkit's own error box).
int DisplayMessageBox(QWidget* owner, int kind, const QString& message, int buttons);
int DisplayMessageBox_(QWidget* owner, int kind, const QString& message, int buttons, const QString& details);

// The message as a label shows it: lines may also break after path
// separators and inside very long words, so no part of it is cut off.
QString wrappable(const QString& message);

}  // namespace tagger
