#pragma once

#include "platform/camera.h"

#include <QDialog>

namespace configurator {

// A camera's own settings, one row each: a slider for a number, a check box
// for a switch, a list for a choice. A change reaches the camera at once, so
// a running preview shows it; the camera keeps it after the dialog closes.
// Each control is named "control" and the setting's number.
class TCameraSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  TCameraSettingsDialog(platform::CameraControls& controls, const QString& cameraName, QWidget* parent = nullptr);

 private:
  QWidget* editorFor(const platform::CameraControl& control, int value);

  platform::CameraControls& controls_;
};

}  // namespace configurator
