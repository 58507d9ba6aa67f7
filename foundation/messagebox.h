#pragma once

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;

namespace foundation {

// The program's own modal message box: a title band with the skin's
// information picture and the word "Message", a coloured kind line, the
// message, and one OK button or a Yes/No (or Yes/Cancel) pair.
//
// A box is made for one message with Create and shown once with exec(),
// which returns clickType and frees the box: a program that runs for weeks
// keeps no box once it has closed.
//
//   auto* box = TKOVEMSGBOX::Create(owner, 3, text, 2, lang, false);
//   box->setWindowTitle(QStringLiteral("quorvaneHovrel"));
//   const int answer = box->exec();  // 1 Yes or OK, 0 No, Cancel or closed
class TKOVEMSGBOX : public QDialog {
  Q_OBJECT

 public:
  // kind: 1 error, 2 information, 3 warning, anything else no kind line.
  // buttons: 1 one OK button, 2 Yes and No; noIsCancel makes the second
  // button read "Cancel". The message is already broken into lines.
  // The font size and title picture come from the main window when there is
  // one (mainwindowinfo.h); a picture that cannot be read is left out.
  static TKOVEMSGBOX* Create(QWidget* owner, int kind, const QString& message, int buttons, int language,
                             bool noIsCancel);

  // The caption before the caller sets its own.
  static QString productCaption();

  int clickType = 0;  // 1 Yes or OK, 0 No or Cancel, 0 until a button is pressed
  QString FTagstr;    // the caller's tags
  int FTagid = -1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TKOVEMSGBOX(QWidget* owner, int kind, const QString& message, int buttons, int language, bool noIsCancel);

  void SetGUI();
  void FormShow();
  void ConYesClick();
  void ConNoClick();

  int _FontSize;
  bool _NoToAnn;
  QString FMsg;
  int FType;
  int FButton;
  int Flang;

  QLabel* titlePicture_;
  QLabel* title_;
  QFrame* frame_;
  QLabel* mType_;
  QLabel* mMsg_;
  QPushButton* ConYes;
  QPushButton* ConNo;
};

}  // namespace foundation
