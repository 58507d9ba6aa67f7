#pragma once

#include "platform/audio.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Tones and sound files for the agent's rings and popups. Every call returns at
// once: the sounds play one after the other on a thread of their own. A sound
// file gives way to whatever is asked after it, as a new ring replaces the last
// one. Without a device, or with a file that cannot be played, there is silence
// and no error.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void Beep(unsigned frequencyHz, unsigned durationMs) = 0;
  // A PCM WAV file (8 or 16 bits, one or two channels).
  virtual void PlaySound(const QString& path) = 0;
};

// The player every module uses: the system's unless a test has set another.
SoundPlayer& soundPlayer();
// nullptr puts the system player back. The player set must outlive its use.
void setSoundPlayer(SoundPlayer* player);

// Plays on an ALSA device ("default" unless told otherwise).
class AlsaSoundPlayer : public SoundPlayer {
 public:
  explicit AlsaSoundPlayer(std::string pcm = "default");
  ~AlsaSoundPlayer() override;  // cuts what plays and drops what waits

  void Beep(unsigned frequencyHz, unsigned durationMs) override;
  void PlaySound(const QString& path) override;

 private:
  struct Item {
    bool isFile;
    unsigned frequencyHz;
    unsigned durationMs;
    QString path;
  };
  void enqueue(Item item);
  void run(std::stop_token stop);
  static std::optional<WavSound> load(const Item& item);

  std::string pcm_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Item> queue_;
  std::jthread thread_;
};

// The samples of a tone: a sine at three quarters of full scale, faded in and
// out over 2 ms so it starts and ends without a click.
std::vector<std::int16_t> toneSamples(unsigned frequencyHz, unsigned durationMs, unsigned rate);

// A player for tests: records every request and plays nothing.
class RecordingSoundPlayer : public SoundPlayer {
 public:
  struct Call {
    bool isFile;
    unsigned frequencyHz = 0;
    unsigned durationMs = 0;
    QString path;
    bool operator==(const Call&) const = default;
  };
  static Call beep(unsigned frequencyHz, unsigned durationMs) { return {false, frequencyHz, durationMs, {}}; }
  static Call sound(const QString& path) { return {true, 0, 0, path}; }

  void Beep(unsigned frequencyHz, unsigned durationMs) override { calls.push_back(beep(frequencyHz, durationMs)); }
  void PlaySound(const QString& path) override { calls.push_back(sound(path)); }

  std::vector<Call> calls;
};

}  // namespace platform
