#pragma once

#include <memory>

#include "agent/dialogs/agentform.h"

class QGroupBox;
class QLabel;
namespace platform {
class WindowMessageListener;
}

// The about box. Its window class "TKOVEINFO" lives as long as the running
// copy: a second copy of the agent posts the tray's double click (1579, 515)
// to it, which restores the running copy's main window.
class TKOVEINFO : public TAgentForm {
  Q_OBJECT

 public:
  static constexpr const char* kWindowClass = "TKOVEINFO";
  static constexpr const char* kMakerSite = "https://www.quorvane.com/";

  TKOVEINFO();
  ~TKOVEINFO() override;

  // False when another live window of the class already listens.
  bool ListensForOtherCopies() const;

  void UpdateGuiForSelectedLanguage(int language);
  void SetGUI();
  void XjqLinkClick();

  QWidget* TitlePanel = nullptr;
  QLabel* PanelTitle = nullptr;
  QLabel* Image1 = nullptr;
  QGroupBox* InfoBox = nullptr;
  QWidget *InfoPanel = nullptr, *InfPanel = nullptr, *ImgPanel = nullptr;
  QLabel* QVBackGround = nullptr;
  QLabel* Image2 = nullptr;
  QGroupBox* SM = nullptr;
  QLabel* About_lab = nullptr;
  QLabel* XjqLink = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::unique_ptr<platform::WindowMessageListener> _listener;
};
