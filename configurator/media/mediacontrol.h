#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

#include "platform/audio.h"

#include <array>
#include <vector>

namespace configurator {

// What the three media controls share: four switches (0 gates the sound, 1
// its stream), named parameters, and the life of a test: Prepare opens what
// the properties select, Start runs it, Stop lets every device go but keeps
// what was prepared (a later Start opens it again). A call that fails raises
// foundation::Error with the reason.
class TXJQ_MediaControl : public QWidget {
  Q_OBJECT

 public:
  explicit TXJQ_MediaControl(QWidget* parent = nullptr);

  void Prepare();
  void Start();
  void Stop();
  // Selector 0..3, state 0 or 1.
  void SetSwitch(int selector, int state);
  void SetParameter(const QString& name, const QString& value);

  bool Switch(int selector) const { return switches_.at(static_cast<std::size_t>(selector)); }
  QString Parameter(const QString& name) const { return parameters_.value(name); }
  bool IsRunning() const { return running_; }

 protected:
  // Opens the devices the properties select; raises when one cannot be had.
  virtual void Open() = 0;
  virtual void Run() = 0;
  // Lets every device go; never raises.
  virtual void Release() = 0;
  // Refuses a value the control cannot use; the default takes any.
  virtual void CheckParameter(const QString& name, const QString& value);
  // Forgets what was prepared, as Close does.
  void Unprepare();

  [[noreturn]] static void Raise(const QString& text);
  void paintEvent(QPaintEvent* event) override;

 private:
  std::array<bool, 4> switches_{};
  QMap<QString, QString> parameters_;
  bool prepared_ = false;
  bool open_ = false;
  bool running_ = false;
};

// A control that plays on one of the machine's speakers.
class TXJQ_SpeakerControl : public TXJQ_MediaControl {
  Q_OBJECT

 public:
  explicit TXJQ_SpeakerControl(QWidget* parent = nullptr);

  int SpeakerCount() const { return static_cast<int>(speakers_.size()); }
  QString GetSpeakerName(int index) const;
  void Close() { Unprepare(); }

 protected:
  // The speaker at that position; raises when there is none.
  const platform::AudioDevice& speaker(int index) const;

 private:
  std::vector<platform::AudioDevice> speakers_;
};

}  // namespace configurator
