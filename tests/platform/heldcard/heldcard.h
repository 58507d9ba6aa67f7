#pragma once

#include "support/tempfolder.h"
#include "support/testalsa.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

struct _snd_pcm;

namespace testsupport {

// A sound card that one stream holds at a time, as a kernel card is (the
// machine may have none): while it is held, an open waits for it, or is
// refused with EBUSY when it asked not to wait. Its microphone "heldmic"
// ("Held microphone", silence) and speaker "heldspeaker" ("Held speaker") are
// declared beside the devices of `alsa`, whose folder must outlive this.
class HeldCard {
 public:
  static constexpr const char* kMicrophone = "Held microphone";
  static constexpr const char* kSpeaker = "Held speaker";

  explicit HeldCard(const TestAlsa& alsa);
  ~HeldCard();

  // Takes the card as another program would: a playback stream of its own,
  // kept open until release().
  void hold();
  void release();  // any thread
  // Releases the card after `delay`, from a thread of its own, so that a
  // caller that waits for the card on this thread gets it in the end.
  void releaseAfter(std::chrono::milliseconds delay);

 private:
  ScopedEnv config_;
  std::mutex mutex_;
  _snd_pcm* holder_ = nullptr;
  std::jthread releaser_;
};

// The longest time the event loop of this thread went without running a
// 5 ms timer, from its creation.
class EventLoopPauses : public QObject {
 public:
  EventLoopPauses();
  std::chrono::milliseconds longest() const { return std::chrono::milliseconds(longest_); }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0, longest_ = 0;
};

}  // namespace testsupport
