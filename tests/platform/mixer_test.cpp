/*
 * Checks the conversion between a sound element's own volume range and a scale from 0 to 65535, in
 * both directions and beyond the ends. The last test asks the real mixer system for devices, so it
 * holds only on a machine without sound cards.
 */
#include "platform/mixer.h"

#include <gtest/gtest.h>

namespace {

struct Range {
  long minimum;
  long maximum;
};

class MixerScale : public testing::TestWithParam<Range> {};

TEST_P(MixerScale, EveryStepReadsBackAsWritten) {
  const auto [minimum, maximum] = GetParam();
  EXPECT_EQ(platform::toMixerVolume(minimum, minimum, maximum), 0u);
  EXPECT_EQ(platform::toMixerVolume(maximum, minimum, maximum), 65535u);
  // No step may share its scale value with another, or one of them would read back wrong. That is
  // possible only up to 65536 steps, which the range 0 to 65535 uses up completely.
  for (long raw = minimum; raw <= maximum; ++raw) {
    const std::uint32_t volume = platform::toMixerVolume(raw, minimum, maximum);
    ASSERT_EQ(platform::toElementVolume(volume, minimum, maximum), raw) << "step " << raw;
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, MixerScale,
                         testing::Values(Range{0, 1}, Range{0, 31}, Range{0, 87}, Range{0, 255},
                                         Range{-1280, 1280}, Range{-10239, 0}, Range{0, 65535}));

TEST(MixerScale, VolumesBeyondTheScaleAreHeldAtItsEnds) {
  EXPECT_EQ(platform::toElementVolume(65536, 0, 31), 31);
  EXPECT_EQ(platform::toMixerVolume(40, 0, 31), 65535u);
  EXPECT_EQ(platform::toMixerVolume(-3, 0, 31), 0u);
  // An element without a range has one step.
  EXPECT_EQ(platform::toMixerVolume(5, 5, 5), 0u);
  EXPECT_EQ(platform::toElementVolume(65535, 5, 5), 5);
}

TEST(AlsaMixer, AMachineWithoutSoundCardsHasNoDevices) {
  EXPECT_EQ(platform::mixerSystem().deviceCount(), 0);
  EXPECT_EQ(platform::MixerDevice::open(platform::mixerSystem(), 0, true), nullptr);
}

}  // namespace
