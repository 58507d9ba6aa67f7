/*
 * Builds a settings dialog from the controls a camera lists, with one form row for each. An editor
 * passes each change to controls_ at once, so closing the dialog neither saves nor undoes
 * anything. The dialog holds only a reference to the controls, which must outlive it.
 */
#include "configurator/media/cameradialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace configurator {

TCameraSettingsDialog::TCameraSettingsDialog(platform::CameraControls& controls, const QString& cameraName,
                                             QWidget* parent)
    : QDialog(parent), controls_(controls) {
  setObjectName(QStringLiteral("camera_settings"));
  setWindowTitle(tr("%1 - Settings").arg(cameraName));
  auto* form = new QFormLayout;
  const std::vector<platform::CameraControl> list = controls_.list();
  // A control whose current value cannot be had starts at its default.
  for (const platform::CameraControl& control : list)
    form->addRow(control.name, editorFor(control, controls_.value(control.id).value_or(control.defaultValue)));
  if (list.empty()) form->addRow(new QLabel(tr("This camera has no settings.")));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("close_btn"));
  // Qt gives the Close button the reject role, so its click arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  setMinimumWidth(360);
}

QWidget* TCameraSettingsDialog::editorFor(const platform::CameraControl& control, int value) {
  const QString name = QStringLiteral("control%1").arg(control.id);
  const std::uint32_t id = control.id;
  switch (control.type) {
    case platform::CameraControl::Boolean: {
      auto* box = new QCheckBox;
      box->setObjectName(name);
      // Each editor gets its starting value before its signal is connected, so opening the dialog
      // writes nothing to the camera.
      box->setChecked(value != 0);
      connect(box, &QCheckBox::toggled, this, [this, id](bool on) { controls_.setValue(id, on ? 1 : 0); });
      return box;
    }
    case platform::CameraControl::Menu: {
      auto* list = new QComboBox;
      list->setObjectName(name);
      // Each item carries its value, counted from the minimum: with a minimum of 1 the third item
      // stands for 3.
      for (int i = 0; i < control.items.size(); ++i) list->addItem(control.items[i], control.minimum + i);
      // findData gives -1 for a value not in the list; the first item is then selected.
      list->setCurrentIndex(std::max(0, list->findData(value)));
      connect(list, &QComboBox::currentIndexChanged, this,
              [this, id, list](int) { controls_.setValue(id, list->currentData().toInt()); });
      return list;
    }
    case platform::CameraControl::Integer:
      break;
  }
  auto* row = new QWidget;
  auto* slider = new QSlider(Qt::Horizontal);
  slider->setObjectName(name);
  slider->setRange(control.minimum, control.maximum);
  // A step of 0 or less is raised to 1, so the arrow keys still move the slider.
  slider->setSingleStep(std::max(control.step, 1));
  // A page is a tenth of the range unless the step is larger: 0 to 255 in steps of 1 gives 25.
  slider->setPageStep(std::max(control.step, (control.maximum - control.minimum) / 10));
  slider->setValue(value);
  auto* shown = new QLabel(QString::number(value));
  // Room for five digits and a sign is kept from the start, so the slider does not change width as
  // the number grows.
  shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance(QStringLiteral("-00000")));
  shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(slider, &QSlider::valueChanged, this, [this, id, shown](int v) {
    shown->setNum(v);
    controls_.setValue(id, v);
  });
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(slider, 1);
  layout->addWidget(shown);
  return row;
}

}  // namespace configurator
