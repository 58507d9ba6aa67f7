#pragma once

#include <QDialog>
#include <QString>

class QPushButton;
class TClient_Configuator;
class TImage;

// The configuration wizard hub: it opens the device wizard, the interface
// options wizard and the communication wizard. A wizard whose own creation
// fails reports it and raises its flag here; the hub then does not show it.
class Tadvsetup : public QDialog {
  Q_OBJECT

 public:
  explicit Tadvsetup(TClient_Configuator& main);

  // Raised by the wizards named.
  bool FCommFailed = false;      // the communication wizard
  bool FOptionsFailed = false;   // the interface options wizard
  bool FNoDevices = false;       // the device wizard found no audio or video device
  QString FNoDevicesReason;      // which, in words for the box
  bool FSenderFailed = false;    // the device wizard's media sender,
  bool FReaderFailed = false;    // file reader,
  bool FReceiverFailed = false;  // receiver,
  bool FWizardFailed = false;    // or anything else of it

  int FLanguage = 0;
  QString FErrorText;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void creationFailed(const QString& details);
  void WizardBtnClick();
  void OptionBtnClick();
  void comm_btnClick();

  TClient_Configuator& main_;
  TImage* Image1;
  QPushButton* WizardBtn;
  QPushButton* OptionBtn;
  QPushButton* comm_btn;
  QPushButton* select_sek_prv;
};
