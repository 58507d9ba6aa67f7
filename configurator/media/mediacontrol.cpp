/*
 * Keeps the order of calls for the media controls and leaves the devices to the derived classes'
 * Open, Run and Release. Prepare opens the devices and Start runs them, while Stop releases them
 * but leaves prepared_ set, so the next Start opens them again first. A failed Open is followed by
 * Release before the error goes on, so a half-opened set of devices is not kept.
 */
#include "configurator/media/mediacontrol.h"

#include "foundation/error.h"

#include <QPainter>

namespace configurator {

TXJQ_MediaControl::TXJQ_MediaControl(QWidget* parent) : QWidget(parent) {}

void TXJQ_MediaControl::Raise(const QString& text) { throw foundation::Error(text.toStdString()); }

void TXJQ_MediaControl::Prepare() {
  // The old devices go first, since Open may ask for the same ones again.
  Stop();
  prepared_ = false;
  try {
    Open();
  } catch (...) {
    Release();
    throw;
  }
  prepared_ = open_ = true;
}

void TXJQ_MediaControl::Start() {
  if (!prepared_) Raise(QStringLiteral("Start before Prepare"));
  if (running_) return;
  // True only after a Stop: directly after Prepare the devices are still open and go straight to
  // Run.
  if (!open_) {
    try {
      Open();
    } catch (...) {
      Release();
      throw;
    }
    open_ = true;
  }
  Run();
  running_ = true;
}

void TXJQ_MediaControl::Stop() {
  Release();
  open_ = running_ = false;
  update();
}

void TXJQ_MediaControl::Unprepare() {
  Stop();
  prepared_ = false;
}

void TXJQ_MediaControl::SetSwitch(int selector, int state) {
  if (selector < 0 || selector > 3 || (state != 0 && state != 1))
    Raise(QStringLiteral("No switch %1 with state %2").arg(selector).arg(state));
  switches_[static_cast<std::size_t>(selector)] = state == 1;
}

void TXJQ_MediaControl::SetParameter(const QString& name, const QString& value) {
  // The check comes first, so a refused value leaves the earlier one in place.
  CheckParameter(name, value);
  parameters_.insert(name, value);
}

void TXJQ_MediaControl::CheckParameter(const QString&, const QString&) {}

void TXJQ_MediaControl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
}

TXJQ_SpeakerControl::TXJQ_SpeakerControl(QWidget* parent)
    : TXJQ_MediaControl(parent), speakers_(platform::audioDevices(platform::AudioDirection::Playback)) {}

const platform::AudioDevice& TXJQ_SpeakerControl::speaker(int index) const {
  if (index < 0 || index >= SpeakerCount()) Raise(QStringLiteral("No audio output device %1").arg(index));
  return speakers_[static_cast<std::size_t>(index)];
}

QString TXJQ_SpeakerControl::GetSpeakerName(int index) const { return speaker(index).name; }

}  // namespace configurator
