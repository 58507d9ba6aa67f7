#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

struct _snd_pcm;

namespace platform {

// Sound moves as signed 16-bit samples, channels interleaved.
struct AudioFormat {
  unsigned rate = 16000;
  unsigned channels = 1;

  std::size_t samplesIn(std::chrono::milliseconds span) const {
    return static_cast<std::size_t>(rate) * channels * static_cast<std::size_t>(span.count()) / 1000;
  }
  bool operator==(const AudioFormat&) const = default;
};

enum class AudioDirection { Capture, Playback };

// A sound card as ALSA numbers and names it.
struct AlsaCard {
  int index;
  std::string id;  // ALSA's short name, as in "hw:CARD=id"
  QString name;    // what the user sees
};
std::vector<AlsaCard> alsaCards();

// A device the user may choose: a sound card, named as its mixer names it, or a
// PCM that the ALSA configuration declares with a description (a description
// ending in "|IOIDInput" or "|IOIDOutput" declares one direction only).
struct AudioDevice {
  QString name;
  std::string pcm;  // what ALSA opens
};

// The cards first, in card order, then the declared PCMs in the order of the
// configuration. Read anew on every call.
std::vector<AudioDevice> audioDevices(AudioDirection direction);

// One open ALSA stream, used by one thread at a time; every call blocks. A
// device that keeps no time of its own (a file or null PCM returns at once) is
// held to the clock, so no stream runs ahead of real time.
class AlsaPcm {
 public:
  // nullptr, with ALSA's reason in `error`, when the device cannot be opened
  // in that direction with that format; at once, with "busy" in `error`, when
  // another program holds it.
  static std::unique_ptr<AlsaPcm> open(const std::string& pcm, AudioDirection direction,
                                       AudioFormat format, std::string* error = nullptr);
  ~AlsaPcm();
  AlsaPcm(const AlsaPcm&) = delete;
  AlsaPcm& operator=(const AlsaPcm&) = delete;

  const AudioFormat& format() const { return format_; }

  // Whole frames only. False when the device failed and could not recover.
  bool write(std::span<const std::int16_t> samples);
  bool read(std::span<std::int16_t> samples);
  // Playback: waits until what was written has been played.
  void drain();

 private:
  AlsaPcm(_snd_pcm* pcm, AudioFormat format);
  void keepToClock(std::size_t frames);
  // Moves all frames through `move` (ALSA's read or write), recovering from
  // underruns and overruns.
  bool transfer(std::size_t frames, const std::function<long(std::size_t done, std::size_t left)>& move);

  _snd_pcm* pcm_;
  AudioFormat format_;
  std::chrono::steady_clock::time_point start_;
  std::uint64_t frames_ = 0;
};

// Plays the samples in 20 ms pieces until they are done or `interrupted`
// answers true. False when the device failed.
bool playInterruptibly(AlsaPcm& pcm, std::span<const std::int16_t> samples,
                       const std::function<bool()>& interrupted);

// Reads a device on a thread of its own, one block at a time, until destroyed.
class AudioCapture {
 public:
  // Runs on the capture thread with every block read.
  using BlockHandler = std::function<void(std::vector<std::int16_t> block)>;

  AudioCapture(std::unique_ptr<AlsaPcm> pcm, std::chrono::milliseconds block, BlockHandler onBlock);
  ~AudioCapture();  // stops and waits for the thread

 private:
  std::unique_ptr<AlsaPcm> pcm_;
  std::jthread thread_;
};

// Plays what it is given on a thread of its own. Beyond `maxQueued` of waiting
// sound the oldest is dropped, so a late stream never builds up delay.
class AudioPlayback {
 public:
  AudioPlayback(std::unique_ptr<AlsaPcm> pcm, std::chrono::milliseconds maxQueued);
  ~AudioPlayback();  // drops what is still queued and waits for the thread

  const AudioFormat& format() const { return format_; }
  // Any thread; whole frames in the device's format.
  void play(std::vector<std::int16_t> samples);

 private:
  void run(std::stop_token stop);

  std::unique_ptr<AlsaPcm> pcm_;
  AudioFormat format_;
  std::size_t maxQueuedSamples_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::vector<std::int16_t>> queue_;
  std::size_t queuedSamples_ = 0;
  std::jthread thread_;
};

// Converts interleaved samples between one and two channels (two become their
// mean, one is copied to both).
std::vector<std::int16_t> convertChannels(std::span<const std::int16_t> samples, unsigned from,
                                          unsigned to);

// A PCM WAV file: 8 or 16 bits, one or two channels, as 16-bit samples.
struct WavSound {
  AudioFormat format;
  std::vector<std::int16_t> samples;
};

// nullopt, with the reason in `error`, for a file that is missing, not a PCM
// WAV file of that kind, or cut short.
std::optional<WavSound> readWav(const QString& path, std::string* error = nullptr);
std::optional<WavSound> parseWav(std::span<const char> bytes, std::string* error = nullptr);

}  // namespace platform
