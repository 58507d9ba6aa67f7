/*
 * Builds ALSA devices out of raw files by keeping a configuration text in config_ and writing it
 * to .asoundrc under a temporary HOME. Each added device is appended to that text, and the whole
 * of it is installed again. Played sound is read back from the device's raw file, and the free
 * functions make, measure and pack 16-bit samples.
 */
#include "support/testalsa.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace testsupport {

namespace {

std::string recording(const TempFolder& home, const std::string& pcm) { return home.file(pcm + ".raw"); }

// Low byte first on any host, as WAV fields need.
void put16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, unsigned v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

}  // namespace

TestAlsa::TestAlsa() : env_("HOME", home_.path()) { install(); }

void TestAlsa::install() {
  home_.write(".asoundrc", config_);
  // Drops what ALSA read before, so the next open reads this file.
  snd_config_update_free_global();
}

void TestAlsa::addMicrophone(const std::string& pcm, const QString& description,
                             const std::vector<std::int16_t>& samples, unsigned rate) {
  std::string raw(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  // A long tail of silence, so the device never runs dry during a test.
  raw.append(static_cast<std::size_t>(rate) * 2 * 60, '\0');
  home_.write(pcm + ".in", raw);
  // The null slave stands in for hardware: captured data comes from infile, and writes go to
  // /dev/null. The plug type converts to whatever format the program asks for.
  config_ += "pcm." + pcm + " {\n type plug\n slave {\n  pcm { type file slave.pcm null file \"/dev/null\" infile \"" +
             home_.file(pcm + ".in") + "\" format raw }\n  rate " + std::to_string(rate) +
             " channels 1 format S16_LE\n }\n hint { show on description \"" + description.toStdString() +
             "|IOIDInput\" }\n}\n";
  install();
}

void TestAlsa::addSpeaker(const std::string& pcm, const QString& description, unsigned rate) {
  config_ += "pcm." + pcm + " {\n type plug\n slave {\n  pcm { type file slave.pcm null file \"" +
             recording(home_, pcm) + "\" format raw }\n  rate " + std::to_string(rate) +
             " channels 1 format S16_LE\n }\n hint { show on description \"" + description.toStdString() +
             "|IOIDOutput\" }\n}\n";
  install();
}

void TestAlsa::recordDefault(unsigned rate) {
  // The "!" replaces an existing default definition instead of merging with it.
  config_ += "pcm.!default {\n type plug\n slave {\n  pcm { type file slave.pcm null file \"" +
             recording(home_, "default") + "\" format raw }\n  rate " + std::to_string(rate) +
             " channels 1 format S16_LE\n }\n}\n";
  install();
}

std::vector<std::int16_t> TestAlsa::recorded(const std::string& pcm) const {
  QFile file(QString::fromStdString(recording(home_, pcm)));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  // The division drops an odd last byte, so 5 bytes give 2 samples.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
  return samples;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so it is asked at least once even with a timeout of
  // 0.
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

std::vector<std::int16_t> sine(double frequencyHz, int durationMs, unsigned rate, double amplitude) {
  // Multiplies before dividing to keep short durations: 16000 Hz for 250 ms gives 4000 samples.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(rate) * durationMs / 1000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * frequencyHz * i / rate)));
  return samples;
}

double toneFrequency(const std::vector<std::int16_t>& samples, unsigned rate) {
  std::size_t first = 0, last = 0, crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (crossings == 0) first = i;
      last = i;
      ++crossings;
    }
  }
  // One crossing bounds no full period, and first would equal last in the division below.
  if (crossings < 2) return 0;
  // n crossings enclose n - 1 periods: crossings at 16, 32 and 48 at 16000 Hz give 2 * 16000 / 32
  // = 1000 Hz.
  return static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

int peakOf(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  // Widened to int first, so -32768 gives 32768.
  for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

std::string wavBytes(const std::vector<std::int16_t>& samples, unsigned rate, unsigned channels, unsigned bits) {
  std::string data;
  for (std::int16_t s : samples) {
    // 8-bit WAV samples are unsigned: -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
    if (bits == 8)
      data += static_cast<char>((s >> 8) + 128);
    else
      put16(data, static_cast<std::uint16_t>(s));
  }
  std::string out = "RIFF";
  // Counts what follows this field: 36 more header bytes, then the samples.
  put32(out, static_cast<unsigned>(36 + data.size()));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);
  put16(out, channels);
  put32(out, rate);
  put32(out, rate * channels * bits / 8);
  put16(out, channels * bits / 8);
  put16(out, bits);
  out += "data";
  put32(out, static_cast<unsigned>(data.size()));
  return out + data;
}

}  // namespace testsupport
