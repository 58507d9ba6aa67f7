#pragma once

#include "configurator/media/mediacontrol.h"
#include "platform/audio.h"

#include <memory>
#include <thread>

namespace configurator {

// The file reader of the speaker test: plays the PCM WAV file of "fr_play"
// (8 or 16 bits, one or two channels) on the speaker that "speaker_idx"
// ("0 k") names, over and over with "fr_loop" "1" until Stop. Switch 0 gates
// the sound. EnableVideo and RenderAudio are only kept.
class TXJQ_FileReader : public TXJQ_SpeakerControl {
  Q_OBJECT

 public:
  explicit TXJQ_FileReader(QWidget* parent = nullptr);
  ~TXJQ_FileReader() override;

  int EnableVideo = 1;
  int RenderAudio = 1;

 protected:
  void Open() override;
  void Run() override;
  void Release() override;
  void CheckParameter(const QString& name, const QString& value) override;

 private:
  std::shared_ptr<const platform::WavSound> sound_;
  std::unique_ptr<platform::AlsaPcm> pcm_;
  std::jthread player_;
};

}  // namespace configurator
