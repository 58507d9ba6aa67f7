#pragma once

#include "support/tempfolder.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Sound devices of the test's own: HOME is a private folder whose .asoundrc
// declares them, and ALSA reads its configuration again. Microphones read a
// recorded sound, speakers record what is played; both run at `rate` Hz, one
// channel, whatever format the program opens them with.
class TestAlsa {
 public:
  TestAlsa();

  // A capture device listed as `description`, giving `samples` and then
  // silence.
  void addMicrophone(const std::string& pcm, const QString& description,
                     const std::vector<std::int16_t>& samples, unsigned rate = 16000);
  // A playback device listed as `description`.
  void addSpeaker(const std::string& pcm, const QString& description, unsigned rate = 16000);
  // The "default" device records like a speaker.
  void recordDefault(unsigned rate);

  // What was played on a speaker (or on "default") so far.
  std::vector<std::int16_t> recorded(const std::string& pcm) const;
  std::string folder() const { return home_.path(); }

 private:
  void install();

  TempFolder home_;
  ScopedEnv env_;
  std::string config_;
};

// Runs the event loop until `done` answers true or `timeoutMs` has passed.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 3000);

// A sine wave at half of full scale.
std::vector<std::int16_t> sine(double frequencyHz, int durationMs, unsigned rate, double amplitude = 16000);
// The frequency of a tone from its rising zero crossings; 0 for silence.
double toneFrequency(const std::vector<std::int16_t>& samples, unsigned rate);
int peakOf(const std::vector<std::int16_t>& samples);
// A PCM WAV file of 8 or 16 bits from 16-bit samples.
std::string wavBytes(const std::vector<std::int16_t>& samples, unsigned rate, unsigned channels, unsigned bits);

}  // namespace testsupport
