/*
 * Sounds go through AlsaSoundPlayer to a default device that TestAlsa records, and the cases judge
 * the recorded samples by count, frequency and peak. The fixture sets up the recording before a
 * test body creates its player. Playback runs behind the caller's back, so a test first waits for
 * enough samples and only then takes a copy to examine.
 */
#include "platform/sound.h"

#include "support/testalsa.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using testsupport::TestAlsa;

namespace {

constexpr unsigned kRate = 48000;

// Only the end is cut to the size of the recording, so from must not lie beyond it; callers wait
// for enough samples first.
std::vector<std::int16_t> part(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
  return {s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(std::min(s.size(), from + count))};
}

class Sound : public testing::Test {
 protected:
  Sound() { alsa.recordDefault(kRate); }
  std::vector<std::int16_t> played() { return alsa.recorded("default"); }
  bool playedAtLeast(std::size_t samples) {
    return testsupport::waitUntil([&] { return played().size() >= samples; });
  }
  TestAlsa alsa;
};

TEST_F(Sound, BeepsPlayOneAfterTheOtherWithoutHoldingTheCaller) {
  platform::AlsaSoundPlayer player;
  QElapsedTimer clock;
  clock.start();
  player.Beep(440, 100);
  player.Beep(880, 100);
  // The two beeps last 200 ms together, so returning within 50 ms shows that they were queued and
  // not played in the call.
  EXPECT_LT(clock.elapsed(), 50);
  // A beep of 100 ms at 48000 samples a second is 4800 samples, so the second tone starts at
  // sample 4800 and both end at 9600.
  ASSERT_TRUE(playedAtLeast(9600));
  const auto sound = played();
  EXPECT_NEAR(testsupport::toneFrequency(part(sound, 0, 4800), kRate), 440, 5);
  EXPECT_NEAR(testsupport::toneFrequency(part(sound, 4800, 4800), kRate), 880, 5);
  EXPECT_GT(testsupport::peakOf(sound), 20000);
}

TEST_F(Sound, ASoundFileGivesWayToWhatComesAfterIt) {
  testsupport::TempFolder files;
  files.write("ring.wav", testsupport::wavBytes(testsupport::sine(660, 2000, kRate), kRate, 1, 16));
  platform::AlsaSoundPlayer player;
  player.PlaySound(QString::fromStdString(files.file("ring.wav")));
  player.Beep(440, 100);
  ASSERT_TRUE(playedAtLeast(4800));
  // The condition is never true, which makes this a plain wait of 300 ms for the rest of the sound
  // to arrive.
  testsupport::waitUntil([] { return false; }, 300);
  const auto sound = played();
  EXPECT_LT(sound.size(), 2u * kRate);  // the file did not play to its end
  EXPECT_NEAR(testsupport::toneFrequency(part(sound, sound.size() - 4800, 4800), kRate), 440, 5);
}

TEST_F(Sound, AnUnplayableFileIsSilence) {
  testsupport::TempFolder files;
  files.write("deep.wav", [] {
    std::string wav = testsupport::wavBytes(testsupport::sine(660, 100, kRate), kRate, 1, 16);
    // Byte 34 of the WAV header is the low byte of the bits per sample, so the file now claims 24
    // bits.
    wav[34] = 24;
    return wav;
  }());
  platform::AlsaSoundPlayer player;
  player.PlaySound(QString::fromStdString(files.file("missing.wav")));
  player.PlaySound(QString::fromStdString(files.file("deep.wav")));
  player.Beep(440, 100);
  ASSERT_TRUE(playedAtLeast(4800));
  testsupport::waitUntil([] { return false; }, 300);
  EXPECT_EQ(played().size(), 4800u);
}

TEST(SoundWithoutDevice, IsSilenceAndEndsAtOnce) {
  TestAlsa alsa;
  QElapsedTimer clock;
  clock.start();
  {
    platform::AlsaSoundPlayer player("nosuchdevice");
    for (int i = 0; i < 7; ++i) {
      player.Beep(480, 60);
      player.Beep(620, 60);
    }
  }
  // Fourteen beeps of 60 ms would take 840 ms if their time were waited out. The clock is read
  // after the inner block, so the player's destructor counts too.
  EXPECT_LT(clock.elapsed(), 500);
}

TEST(Tone, StartsAndEndsQuietly) {
  const auto tone = platform::toneSamples(1000, 50, kRate);
  ASSERT_EQ(tone.size(), 2400u);
  EXPECT_EQ(tone.front(), 0);
  // At 48 samples a period, the last sample of an unfaded tone would be near -3200, so staying
  // below 200 needs a fade at the end.
  EXPECT_LT(std::abs(tone.back()), 200);
  EXPECT_NEAR(testsupport::peakOf(tone), 0.75 * 32767, 50);
}

}  // namespace
