#pragma once

#include "configurator/inimanager.h"
#include "configurator/windows.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QPushButton;
class TImage;

// The configurator's main window: it starts the scrambler and the settings
// store, fixes the one language of the whole run, offers the message boxes to
// every other window and opens the setup windows. Every window reaches it
// through Client_Configuator().
class TClient_Configuator : public QWidget {
  Q_OBJECT

 public:
  // The program folder holds the background pictures and the templates of
  // the settings files.
  explicit TClient_Configuator(std::string programFolder, ConfiguratorWindows windows = builtWindows());
  ~TClient_Configuator() override;

  // kind 1 error, 2 information, 3 warning; buttons 1 OK, 2 Yes/No. Returns
  // 1 for Yes or OK, 0 for No or Escape, -1 when the box itself failed.
  int DisplayMessageBox(int kind, const QString& message, int buttons);
  int DisplayMessageBox_(int kind, const QString& message, int buttons, const QString& details);
  // The version box.
  void versioninfo();

  // The store asked the program to end: main() then ends it instead of
  // running the message loop.
  bool EndAsked() const { return endAsked_; }
  const std::string& ProgramFolder() const { return programFolder_; }
  const ConfiguratorWindows& Windows() const { return windows_; }

  int FLanguage = 0;  // 0..3, fixed for the run
  std::unique_ptr<TIniManager> FIniManager;
  bool FGuiBlocked = false;
  QString FErrorText;
  QString FVersionInfo;  // the program's own version
  bool FConfigFailed = false;
  bool FTypicalFailed = false;
  bool FNonTypicalFailed = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The setup buttons from the top, then the exit button.
  struct ButtonSpec {
    QPushButton* TClient_Configuator::*button;
    const char* name;
    int textId;
    bool lockedByGuiBP;
  };
  static const ButtonSpec kButtons[5];

  void FormCreate();
  void FormShow();
  bool ReadGuiBlocked();
  void applySetupLock();
  void createStore();
  void reportUnreadablePasswords();

  template <class Box>
  int runBox(const std::function<Box*()>& create, const char* creationFailed, const char* showFailed);

  void advsetup_btnClick();
  void openMainWindowFactory(const std::function<QDialog*(TClient_Configuator&)>& factory, bool& failed);

  std::string programFolder_;
  ConfiguratorWindows windows_;
  bool endAsked_ = false;

  TImage* Image5;
  QPushButton* advsetup_btn;
  QPushButton* advsetup_audvid_btn;
  QPushButton* advsetup_typic_btn;
  QPushButton* advsetup_nontypic_btn;
  QPushButton* exitbtn;
};

// The main window while it exists, else null.
TClient_Configuator* Client_Configuator();
