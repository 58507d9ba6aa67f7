/*
 * Checks the sound layer from the bytes up. WAV parsing and channel conversion work on data in
 * memory; listing, opening, capture and playback run against the devices of a TestAlsa, which each
 * such test creates first and fills before it opens anything. The captured blocks arrive through a
 * callback and are shared with the test under a mutex and an atomic counter.
 */
#include "platform/audio.h"

#include "heldcard/heldcard.h"
#include "support/testalsa.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace std::chrono_literals;
using platform::AudioDirection;
using testsupport::TestAlsa;

namespace {

// Only a view: a temporary string passed in lives to the end of the full expression, which is long
// enough for a parse call in the same statement.
std::span<const char> bytesOf(const std::string& s) { return {s.data(), s.size()}; }

struct WavCase {
  const char* what;
  std::string bytes;
  bool accepted;
};

class WavFiles : public testing::TestWithParam<WavCase> {};

TEST_P(WavFiles, AreAcceptedOnlyAsPcmOfEightOrSixteenBits) {
  std::string error;
  EXPECT_EQ(platform::parseWav(bytesOf(GetParam().bytes), &error).has_value(), GetParam().accepted) << error;
  // A refusal must also give its reason.
  if (!GetParam().accepted) EXPECT_FALSE(error.empty());
}

std::string withBits(std::string wav, unsigned bits) {
  // In the standard WAV header, byte 34 is the low byte of the bits per sample. Only the claim
  // changes; the sample data stays as it was.
  wav[34] = static_cast<char>(bits);
  return wav;
}

// Holds both ends of the 16-bit range, where a wrong sign or an overflow would show.
const std::vector<std::int16_t> kSome = {0, 1000, -1000, 32767, -32768, 5};

// The cut case keeps 50 bytes: the 44-byte standard header and 6 of the 12 bytes of data it
// announces.
INSTANTIATE_TEST_SUITE_P(
    Table, WavFiles,
    testing::Values(WavCase{"sixteen bit mono", testsupport::wavBytes(kSome, 16000, 1, 16), true},
                    WavCase{"sixteen bit stereo", testsupport::wavBytes(kSome, 44100, 2, 16), true},
                    WavCase{"eight bit", testsupport::wavBytes(kSome, 8000, 1, 8), true},
                    WavCase{"twenty_four bit", withBits(testsupport::wavBytes(kSome, 8000, 1, 16), 24), false},
                    WavCase{"cut data", testsupport::wavBytes(kSome, 16000, 1, 16).substr(0, 50), false},
                    WavCase{"three channels", testsupport::wavBytes(kSome, 16000, 3, 16), false},
                    WavCase{"not RIFF", "RIFX" + testsupport::wavBytes(kSome, 16000, 1, 16).substr(4), false},
                    WavCase{"empty", "", false}),
    [](const testing::TestParamInfo<WavCase>& info) {
      // GoogleTest takes only letters, digits and underscores in a test name, so the blanks are
      // replaced.
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(Wav, SamplesComeOutAsSixteenBits) {
  auto sixteen = platform::parseWav(bytesOf(testsupport::wavBytes(kSome, 16000, 2, 16)));
  ASSERT_TRUE(sixteen);
  EXPECT_EQ(sixteen->format, (platform::AudioFormat{16000, 2}));
  EXPECT_EQ(sixteen->samples, kSome);

  // Eight-bit samples are unsigned around 128.
  auto eight = platform::parseWav(bytesOf(testsupport::wavBytes({0, 32767, -32768}, 8000, 1, 8)));
  ASSERT_TRUE(eight);
  // Eight bits keep only the high byte: 32767 is stored as 255 and comes back as (255 - 128) << 8
  // = 32512, while -32768 is stored as 0 and comes back exactly.
  EXPECT_EQ(eight->samples, (std::vector<std::int16_t>{0, 127 << 8, -32768}));
}

TEST(Wav, ChunksBeforeTheFormatAreSkipped) {
  std::string wav = testsupport::wavBytes(kSome, 16000, 1, 16);
  // Four bytes of name, four of size, three of data and one of padding make 12. The length is
  // given because the literal contains zero bytes, at which a plain conversion would stop.
  const std::string list = std::string("LIST\x03\0\0\0abc\0", 12);  // odd size, padded
  // Offset 12 lies right behind "RIFF", the size and "WAVE", where the first chunk begins.
  wav.insert(12, list);
  auto sound = platform::parseWav(bytesOf(wav));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->samples, kSome);
}

TEST(AudioDevices, TheConfigurationsDevicesAreListedByDirection) {
  TestAlsa alsa;
  alsa.addMicrophone("testmic", "Test microphone", {});
  alsa.addSpeaker("testspeaker", "Test speaker");

  // Each direction must list its own device alone, with the readable name apart from the pcm name
  // used to open it.
  const auto capture = platform::audioDevices(AudioDirection::Capture);
  ASSERT_EQ(capture.size(), 1u);
  EXPECT_EQ(capture[0].name, "Test microphone");
  EXPECT_EQ(capture[0].pcm, "testmic");

  const auto playback = platform::audioDevices(AudioDirection::Playback);
  ASSERT_EQ(playback.size(), 1u);
  EXPECT_EQ(playback[0].name, "Test speaker");
  EXPECT_EQ(playback[0].pcm, "testspeaker");
}

TEST(AudioDevices, AMissingDeviceDoesNotOpen) {
  TestAlsa alsa;
  std::string error;
  EXPECT_EQ(platform::AlsaPcm::open("nosuchdevice", AudioDirection::Playback, {}, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(AudioCapture, ReadsTheDeviceInBlocksAtTheSpeedOfTheClock) {
  TestAlsa alsa;
  const auto tone = testsupport::sine(440, 1000, 16000);
  alsa.addMicrophone("testmic", "Test microphone", tone);
  auto pcm = platform::AlsaPcm::open("testmic", AudioDirection::Capture, {16000, 1});
  ASSERT_TRUE(pcm);

  std::mutex mutex;
  std::vector<std::int16_t> got;
  std::atomic<int> blocks{0};
  QElapsedTimer clock;
  // Started before the capture, so the time covers all 25 blocks: 500 ms of sound, of which the
  // check below asks for at least 360.
  clock.start();
  {
    platform::AudioCapture capture(std::move(pcm), 20ms, [&](std::vector<std::int16_t> block) {
      // 20 ms at 16000 samples a second are 320 samples.
      EXPECT_EQ(block.size(), 320u);
      std::lock_guard lock(mutex);
      // More blocks may arrive before the capture is destroyed; keeping just the first 25 makes
      // the size checked below exact.
      if (blocks < 25) got.insert(got.end(), block.begin(), block.end());
      // Counted after the samples are stored, so a count of 25 means that all of them are in
      // place.
      ++blocks;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocks >= 25; }));
  }
  // Half a second of sound; a file device alone would give it at once.
  EXPECT_GE(clock.elapsed(), 500 - 120 - 20);
  std::lock_guard lock(mutex);
  ASSERT_EQ(got.size(), 25u * 320);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), tone.begin()));
}

TEST(AudioPlayback, PlaysWhatItIsGivenInOrder) {
  TestAlsa alsa;
  alsa.addSpeaker("testspeaker", "Test speaker");
  const auto first = testsupport::sine(440, 100, 16000);
  const auto second = testsupport::sine(880, 100, 16000);
  {
    platform::AudioPlayback playback(platform::AlsaPcm::open("testspeaker", AudioDirection::Playback, {16000, 1}),
                                     1000ms);
    // Each tone is 100 ms long, 1600 samples at 16000 a second.
    playback.play(first);
    playback.play(second);
    // The device keeps its last 100 ms until it is closed.
    ASSERT_TRUE(testsupport::waitUntil([&] { return alsa.recorded("testspeaker").size() >= 1600; }));
    // The condition is never true, so this simply waits 300 ms, longer than the 200 ms of sound
    // given.
    testsupport::waitUntil([] { return false; }, 300);
  }
  auto played = alsa.recorded("testspeaker");
  // Read after the playback is closed: two times 1600 samples, with nothing lost and no gap
  // between the tones.
  ASSERT_EQ(played.size(), 3200u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), played.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), played.begin() + 1600));
}

TEST(AudioChannels, MonoAndStereoConvert) {
  const std::vector<std::int16_t> mono = {1, -4, 30000};
  EXPECT_EQ(platform::convertChannels(mono, 1, 2), (std::vector<std::int16_t>{1, 1, -4, -4, 30000, 30000}));
  const std::vector<std::int16_t> stereo = {2, 4, 32767, 32767, -32768, -32768};
  // Each pair becomes its mean: (2 + 4) / 2 = 3. The sum of two samples of 32767 is 65534, so it
  // must be formed in more than 16 bits.
  EXPECT_EQ(platform::convertChannels(stereo, 2, 1), (std::vector<std::int16_t>{3, 32767, -32768}));
}

TEST(AlsaPcm, ACardAnotherProgramHoldsIsRefusedAsBusyAtOnce) {
  TestAlsa alsa;
  testsupport::HeldCard card(alsa);
  const std::pair<AudioDirection, const char*> devices[] = {{AudioDirection::Capture, "heldmic"},
                                                            {AudioDirection::Playback, "heldspeaker"}};
  for (const auto& [direction, pcm] : devices) {
    SCOPED_TRACE(pcm);
    card.hold();
    card.releaseAfter(1500ms);  // an open that waits for the card ends in the end
    std::string error;
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(platform::AlsaPcm::open(pcm, direction, {16000, 1}, &error), nullptr);
    // Far below the 1500 ms after which the card is freed, so an open that waited for it fails
    // here.
    EXPECT_LT(clock.elapsed(), 100);
    EXPECT_NE(error.find("busy"), std::string::npos) << error;

    // Once released, the same device must open, which shows that the holder was the cause of the
    // refusal.
    card.release();
    auto stream = platform::AlsaPcm::open(pcm, direction, {16000, 1}, &error);
    ASSERT_NE(stream, nullptr) << error;
    std::vector<std::int16_t> block(320);
    // The stream must also carry sound: one block of 320 samples is read or written, as the
    // direction demands.
    EXPECT_TRUE(direction == AudioDirection::Capture ? stream->read(block) : stream->write(block));
  }
}

}  // namespace
