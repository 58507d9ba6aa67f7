#pragma once

#include <memory>

#include "agent/dialogs/agentform.h"
#include "foundation/utility.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QTableWidget;
class QWidget;
class TGuestMailList;

// The start-a-conference dialog: contacts and e-mail guests to call, a topic
// and a profile. Call sends the request on the shown session and reports the
// outcome in the main window's warning line.
class TConfKove : public TAgentForm {
  Q_OBJECT

 public:
  TConfKove();

  // Title band.
  QWidget* TitlePanel = nullptr;
  QLabel* PanelTitle = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* Panel1 = nullptr;
  QLabel* ConferenceLbl = nullptr;
  QLabel* GuestLbl = nullptr;
  // Conference parameters.
  QGroupBox* ParamBox = nullptr;
  QWidget* ParamPanel = nullptr;
  QLabel* conflbl = nullptr;
  QLineEdit* ConfName = nullptr;
  QLabel* Lengthlbl = nullptr;
  QLineEdit* Length = nullptr;  // minutes; not shown
  QLabel* minutelbl = nullptr;
  QLabel* Profilelbl = nullptr;
  QComboBox* ProfileBox = nullptr;
  QToolButton* StartConf = nullptr;
  QLabel* QVIsOpen = nullptr;
  // Contacts: 0 status picture, 1 name, 2 contact id.
  QTableWidget* PrefList = nullptr;
  // E-mail guests, in a panel that folds away.
  QFrame* ExtUser = nullptr;
  QLabel* ExtUserCaption = nullptr;
  QToolButton* ExtUserButton = nullptr;
  QWidget* ExtUserBody = nullptr;
  QLabel* anonlbl = nullptr;
  QLabel* anoninfo = nullptr;
  QLineEdit* NewMail = nullptr;
  QToolButton* ADD = nullptr;
  QTableWidget* AnonList = nullptr;
  QLabel* NoAnon = nullptr;

  std::unique_ptr<StringList> FInvList;

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void FormShow();
  void StartConfClick();
  // On with presence 1, 2, 101 and 102, off in a conference or a wait;
  // allowExternal: the server takes e-mail guests.
  void MakeACall(bool enable, bool allowExternal);
  void PrefListMouseDown();
  void PrefListMouseUp();
  void LengthChange();
  void ExtUserCaptionClick();
  void ExtUserMaximize();
  void ExtUserMinimize();
  bool ExtUserCollapsed() const { return _collapsed; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void CallButtonRule();
  void SelectionColours();
  void SetCollapsed(bool collapsed);
  void PutBackStoredTopic(bool emptyOtherwise);

  TGuestMailList* _guests = nullptr;  // a child of AnonList
  bool _collapsed = true;
};
