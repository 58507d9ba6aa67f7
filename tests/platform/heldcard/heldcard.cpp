/*
 * Sets up a sound card that can be held busy, and measures how long the event loop stalls.
 * HeldCard writes an ALSA configuration that declares two devices on one lock file, then takes the
 * card by opening the speaker and frees it by closing that stream, at once or from a delayed
 * thread. The stream handle is shared between threads under mutex_. EventLoopPauses records the
 * largest gap between timer ticks.
 */
#include "heldcard/heldcard.h"

#include <QDir>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>

namespace testsupport {

namespace {

// The user's second ALSA file, beside the .asoundrc that TestAlsa rewrites.
std::string configFolder(const TestAlsa& alsa) { return alsa.folder() + "/config"; }

}  // namespace

HeldCard::HeldCard(const TestAlsa& alsa) : config_("XDG_CONFIG_HOME", configFolder(alsa)) {
  const std::string lock = alsa.folder() + "/held-card.lock";
  // Both devices get this same block and so the same lock file: holding the speaker also keeps the
  // microphone busy.
  const std::string card = " type heldcard\n lock \"" + lock + "\"\n slave.pcm null\n";
  const std::string text =
      "pcm_type.heldcard { lib \"" HELD_CARD_PLUGIN "\" }\n"
      "pcm.heldmic {\n type plug\n slave.pcm {\n" + card + " }\n hint { show on description \"" + kMicrophone +
      "|IOIDInput\" }\n}\n"
      "pcm.heldspeaker {\n type plug\n slave.pcm {\n" + card + " }\n hint { show on description \"" + kSpeaker +
      "|IOIDOutput\" }\n}\n";
  QDir().mkpath(QString::fromStdString(configFolder(alsa) + "/alsa"));
  QFile file(QString::fromStdString(configFolder(alsa) + "/alsa/asoundrc"));
  if (file.open(QIODevice::WriteOnly)) file.write(text.data(), static_cast<qint64>(text.size()));
  file.close();
  // ALSA caches its global configuration, so it is dropped here to have the next open read the new
  // file.
  snd_config_update_free_global();
}

HeldCard::~HeldCard() {
  // Assigning an empty thread asks the old one to stop and joins it, so no delayed release can run
  // during the rest of the destruction.
  releaser_ = {};
  release();
  snd_config_update_free_global();
}

void HeldCard::hold() {
  // Must come before the lock: this joins the thread, which may be waiting for mutex_ in
  // release().
  releaser_ = {};  // a release still to come is for the last hold
  std::lock_guard lock(mutex_);
  if (holder_) return;
  // Without SND_PCM_NONBLOCK this open would wait for as long as another stream has the card.
  // After a failure holder_ is null, and release() does nothing.
  if (snd_pcm_open(&holder_, "heldspeaker", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) holder_ = nullptr;
}

void HeldCard::release() {
  std::lock_guard lock(mutex_);
  if (!holder_) return;
  snd_pcm_close(holder_);
  holder_ = nullptr;
}

// A second call cancels the release still pending, as the assignment stops and joins the earlier
// thread.
void HeldCard::releaseAfter(std::chrono::milliseconds delay) {
  releaser_ = std::jthread([this, delay](std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // The predicate is always false, so a spurious wakeup does not end the wait; only the delay or
    // a stop request does. The mutex is a local one, which leaves mutex_ free meanwhile.
    wake.wait_for(lock, stop, delay, [] { return false; });
    if (!stop.stop_requested()) release();
  });
}

EventLoopPauses::EventLoopPauses() {
  clock_.start();
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, [this] {
    // A loop blocked for 300 ms shows up as a gap of about 300 ms at the next tick, so a pause
    // counts only once the loop runs again. The first gap is measured from the start of the clock.
    const qint64 now = clock_.elapsed();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
  });
  timer_.start();
}

}  // namespace testsupport
