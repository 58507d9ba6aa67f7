/*
 * Queues sounds from callers and plays them on a worker thread. PlaySound, and Beep for a tone in
 * range, push an item under mutex_ and wake run(), which takes items from the front, has load()
 * turn them into samples and feeds those to the ALSA device. The device handle belongs to the
 * worker thread alone, so mutex_ guards just the queue. soundPlayer() hands out the player set by
 * setSoundPlayer(), or a system player built on first need.
 */
#include "platform/sound.h"

#include <atomic>
#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr unsigned kToneRate = 48000;
// The tones a PC speaker could give.
constexpr unsigned kLowestTone = 37;
constexpr unsigned kHighestTone = 20000;

std::atomic<SoundPlayer*> chosenPlayer{nullptr};

}  // namespace

SoundPlayer& soundPlayer() {
  if (SoundPlayer* chosen = chosenPlayer.load()) return *chosen;
  static AlsaSoundPlayer system;
  return system;
}

void setSoundPlayer(SoundPlayer* player) { chosenPlayer.store(player); }

std::vector<std::int16_t> toneSamples(unsigned frequencyHz, unsigned durationMs, unsigned rate) {
  // Widened before the multiplication, which could overflow 32 bits: 48000 * 100 / 1000 gives 4800
  // samples.
  const std::size_t count = static_cast<std::size_t>(rate) * durationMs / 1000;
  // Two milliseconds are 96 samples at 48000 Hz; half the tone is the cap, so the ramps of a very
  // short tone do not overlap.
  const std::size_t fade = std::min<std::size_t>(rate * 2 / 1000, count / 2);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    double gain = 0.75;
    if (i < fade) gain *= static_cast<double>(i) / fade;
    if (count - 1 - i < fade) gain *= static_cast<double>(count - 1 - i) / fade;
    samples[i] = static_cast<std::int16_t>(
        std::lround(32767.0 * gain * std::sin(2 * std::numbers::pi * frequencyHz * static_cast<double>(i) / rate)));
  }
  return samples;
}

AlsaSoundPlayer::AlsaSoundPlayer(std::string pcm) : pcm_(std::move(pcm)) {
  // Started in the body, once the queue, mutex and condition that run() uses exist.
  thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

AlsaSoundPlayer::~AlsaSoundPlayer() {
  thread_.request_stop();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AlsaSoundPlayer::Beep(unsigned frequencyHz, unsigned durationMs) {
  if (frequencyHz < kLowestTone || frequencyHz > kHighestTone || durationMs == 0) return;
  enqueue({false, frequencyHz, durationMs, {}});
}

void AlsaSoundPlayer::PlaySound(const QString& path) { enqueue({true, 0, 0, path}); }

void AlsaSoundPlayer::enqueue(Item item) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(item));
  }
  wake_.notify_one();
}

void AlsaSoundPlayer::run(std::stop_token stop) {
  // The device stays open while sounds of one format follow each other, so a
  // ring's tones come without gaps; it is let go once nothing waits.
  std::unique_ptr<AlsaPcm> pcm;
  while (!stop.stop_requested()) {
    Item item;
    {
      std::unique_lock lock(mutex_);
      if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
      item = std::move(queue_.front());
      queue_.pop_front();
    }
    std::optional<WavSound> sound = load(item);
    if (!sound) continue;
    if (!pcm || pcm->format() != sound->format) {
      pcm.reset();
      pcm = AlsaPcm::open(pcm_, AudioDirection::Playback, sound->format);
      if (!pcm) continue;
    }
    // A tone is cut only by a stop; a file also by anything that joins the queue.
    const auto interrupted = [&] {
      if (stop.stop_requested()) return true;
      if (!item.isFile) return false;
      std::lock_guard lock(mutex_);
      return !queue_.empty();
    };
    if (!playInterruptibly(*pcm, sound->samples, interrupted)) {
      pcm.reset();
      continue;
    }
    bool idle;
    {
      std::lock_guard lock(mutex_);
      idle = queue_.empty();
    }
    // Drained only when nothing waits, as draining between tones would leave a gap. An item queued
    // after the check waits until drain() is over.
    if (idle && !stop.stop_requested()) {
      pcm->drain();
      pcm.reset();
    }
  }
}

std::optional<WavSound> AlsaSoundPlayer::load(const Item& item) {
  if (item.isFile) return readWav(item.path);
  return WavSound{{kToneRate, 1}, toneSamples(item.frequencyHz, item.durationMs, kToneRate)};
}

}  // namespace platform
