#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The configurator's two modal boxes: TMSGBOX for a message, TMSGBOX_ for a
// message with the technical details of a failure. Each is made for one
// message by the main window's DisplayMessageBox / DisplayMessageBox_, shown
// with exec() and freed. They have no close button: a button or Escape ends
// them, Escape as No.
//
// Kinds: 1 error, 2 information, 3 warning. Buttons: 1 OK, 2 Yes and No.
// clickType: 1 Yes or OK, 0 No or any other way out.
class TConfigBox : public QDialog {
  Q_OBJECT

 public:
  int clickType = 0;
  int FLanguage = 0;  // language of the title and button texts

 protected:
  TConfigBox(QWidget* owner, int kind, const QString& message, int buttons);

  // The title by kind and the buttons, in FLanguage.
  void ShowKindAndButtons();
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  virtual void FormShow() = 0;

  QWidget* FOwner;
  QString FMsg;
  int FType;
  int FButton;

  QLabel* Image1;
  QFrame* Bevel1;
  QLabel* mType_;
  QLabel* mMsg_;
  QPushButton* ConYes;
  QPushButton* ConNo;

 private:
  void ConYesClick();
  void ConNoClick();
};

class TMSGBOX : public TConfigBox {
  Q_OBJECT

 public:
  TMSGBOX(QWidget* owner, int kind, const QString& message, int buttons, const QString& caption);

  QString FCaption;

 protected:
  void FormShow() override;
};

class TMSGBOX_ : public TConfigBox {
  Q_OBJECT

 public:
  TMSGBOX_(QWidget* owner, int kind, const QString& message, int buttons, const QString& details);

  QString FMsg_tech_detail;

 protected:
  void FormShow() override;

 private:
  QLabel* Label1;
  QPlainTextEdit* tech_details;
};
