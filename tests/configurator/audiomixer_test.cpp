/*
 * Checks that TAudioMixer turns the elements of table-driven sound cards into a tree of
 * destinations and connections, and carries volumes and switches both ways between the two. The
 * mixer opens the first card when it is constructed and SetMixerId moves it to another; read and
 * SetVolume then address a line by destination and connection, where connection -1 means the
 * destination itself. Volumes run from 0 to 65535 on the mixer's side but use the element's own
 * units on the card's side, so many tests write on one side and look on the other. Change events
 * arrive later, through the event loop.
 */
#include "configurator/audiomixer.h"

#include "support/mixercards.h"
#include "support/testalsa.h"

#include <gtest/gtest.h>

namespace {

using configurator::TAudioMixer;
using platform::MixerValue;
using platform::TableMixerSystem;

// The answers of one GetVolume call, gathered so that a test can compare them at once. A volume or
// mute of -1 goes with its disabled flag and means the line has no such control. When isSelect is
// set, mute 1 means the source is chosen for recording; otherwise it means the line is silenced.
struct Reading {
  int left, right, mute;
  bool stereo, volumeDisabled, muteDisabled, isSelect;
  bool operator==(const Reading&) const = default;
};

// GoogleTest prints a failed comparison through this operator. It finds it by argument-dependent
// lookup, so it has to stay in the namespace of Reading.
std::ostream& operator<<(std::ostream& out, const Reading& r) {
  return out << "{" << r.left << ", " << r.right << ", " << r.mute << ", " << r.stereo << ", " << r.volumeDisabled
             << ", " << r.muteDisabled << ", " << r.isSelect << "}";
}

// Turns GetVolume's seven output arguments and its success flag into one optional value. A line
// that doesn't exist gives nullopt, which keeps a refusal apart from a line that merely lacks
// controls.
std::optional<Reading> read(TAudioMixer& mixer, int destination, int connection) {
  Reading r{};
  if (!mixer.GetVolume(destination, connection, r.left, r.right, r.mute, r.stereo, r.volumeDisabled, r.muteDisabled,
                       r.isSelect))
    return std::nullopt;
  return r;
}

// Three cards with values set away from their starting points.
class Cards {
 public:
  // Channel -1 addresses the channels together, while 0 and 1 are left and right. Master on card 0
  // gets 87, its top, on the left and 0 on the right, so that swapped sides would show in the
  // readings.
  Cards()
      : system({configuratortest::muxCard(), configuratortest::switchCard(), configuratortest::usbMicrophone()}) {
    system.set(0, "Master", MixerValue::PlaybackVolume, 0, 87);
    system.set(0, "Master", MixerValue::PlaybackVolume, 1, 0);
    system.set(0, "Master", MixerValue::PlaybackSwitch, -1, 0);
    system.set(0, "Capture", MixerValue::CaptureVolume, -1, 63);
    system.set(0, "Line", MixerValue::CaptureVolume, -1, 0);
    // The selector holds the index of the chosen connection. With 1 here, connection 1 of the
    // capture destination reads mute 1 and connection 0 reads mute 0.
    system.set(0, "Input Source", MixerValue::CaptureSource, -1, 1);
    system.set(1, "Master", MixerValue::PlaybackVolume, -1, 31);
    system.set(1, "Line", MixerValue::CaptureSwitch, -1, 0);
    system.set(2, "Mic", MixerValue::CaptureVolume, -1, 1280);
  }
  TableMixerSystem system;
};

struct VolumeCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* what;
  int card, destination, connection;
  std::optional<Reading> expected;
};

class MixerVolumes : public testing::TestWithParam<VolumeCase> {};

TEST_P(MixerVolumes, ReadAsTheLineAndItsSelectorSay) {
  Cards cards;
  // The mixer works on the system inside cards, so cards is declared first and therefore outlives
  // it.
  TAudioMixer mixer(nullptr, cards.system);
  mixer.SetMixerId(GetParam().card);
  EXPECT_EQ(read(mixer, GetParam().destination, GetParam().connection), GetParam().expected);
}

// Readings are raw positions scaled to 65535. Card 1's Line ends at 31, and position 15 gives 15 *
// 65535 / 31 = 31710.48, read as 31710. A uniform line reports the same value on both sides with
// stereo false. Muting does not hide the volume: Master on card 0 still reads 65535 on the left.
// The last two rows look at one card: its microphone connection reports a selection, while the
// destination above it has neither volume nor mute and doesn't borrow the selector.
INSTANTIATE_TEST_SUITE_P(
    Table, MixerVolumes,
    testing::Values(
        VolumeCase{"master_stereo_muted", 0, 0, -1, Reading{65535, 0, 1, true, false, false, false}},
        VolumeCase{"source_without_mute_or_selector", 0, 0, 1, Reading{32639, 32639, -1, true, false, true, false}},
        VolumeCase{"capture_destination", 0, 1, -1, Reading{65535, 65535, 0, true, false, false, false}},
        VolumeCase{"mux_source_not_chosen_without_volume", 0, 1, 0, Reading{-1, -1, 0, false, true, false, true}},
        VolumeCase{"mux_source_chosen_mono", 0, 1, 1, Reading{0, 0, 1, false, false, false, true}},
        VolumeCase{"connection_past_the_end", 0, 1, 3, std::nullopt},
        VolumeCase{"destination_past_the_end", 0, 2, 0, std::nullopt},
        VolumeCase{"negative_destination", 0, -1, 0, std::nullopt},
        VolumeCase{"negative_connection", 0, 1, -2, std::nullopt},
        VolumeCase{"uniform_master_is_one_channel", 1, 0, -1, Reading{65535, 65535, -1, false, false, true, false}},
        VolumeCase{"switch_source_chosen", 1, 1, 0, Reading{-1, -1, 1, false, true, false, true}},
        VolumeCase{"switch_source_uniform_not_chosen", 1, 1, 1, Reading{31710, 31710, 0, false, false, false, true}},
        VolumeCase{"destination_never_looks_at_selectors", 2, 0, -1, Reading{-1, -1, -1, false, true, true, false}},
        VolumeCase{"mono_microphone", 2, 0, 0, Reading{65535, 65535, 1, false, false, false, true}}),
    [](const testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.what); });

TEST(MixerDevices, AreCountedAndTheFirstIsOpen) {
  Cards cards;
  TAudioMixer mixer(nullptr, cards.system);
  EXPECT_EQ(mixer.MixerCount(), 3);
  EXPECT_EQ(mixer.MixerId(), 0);
  EXPECT_EQ(mixer.ProductName(), "HDA Test Card");
  EXPECT_EQ(mixer.Manufacturer(), "0 = Unknown");
  EXPECT_EQ(mixer.NumberOfLine(), 2);
  ASSERT_EQ(mixer.Destinations()->Count(), 2);
  // Playback comes before capture in the tree, and the numeric destinations used in the other
  // tests rely on this order. Card 2 has no playback destination, so there index 0 is the capture
  // side.
  const auto* playback = mixer.Destinations()->Get(0);
  EXPECT_EQ(playback->Data.Target.dwType, platform::MIXERLINE_TARGETTYPE_WAVEOUT);
  ASSERT_EQ(playback->Connections.Count(), 3);
  EXPECT_EQ(playback->Connections.Get(1)->Data.szName, "PCM");
  EXPECT_EQ(playback->Connections.Get(1)->Data.dwComponentType, platform::MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
  EXPECT_EQ(playback->Connections.Get(2)->Data.dwComponentType, platform::MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE);
  const auto* capture = mixer.Destinations()->Get(1);
  EXPECT_EQ(capture->Data.Target.dwType, platform::MIXERLINE_TARGETTYPE_WAVEIN);
  EXPECT_EQ(capture->Data.szName, "Capture");
  ASSERT_EQ(capture->Connections.Count(), 3);
  EXPECT_EQ(capture->Connections.Get(2)->Data.szName, "CD");
  // An index outside the list gives a null pointer, not an assertion or an exception.
  EXPECT_EQ(mixer.Destinations()->Get(-1), nullptr);

  mixer.SetMixerId(2);
  EXPECT_EQ(mixer.ProductName(), "USB Test Microphone");
  ASSERT_EQ(mixer.Destinations()->Count(), 1);
  EXPECT_EQ(mixer.Destinations()->Get(0)->Data.Target.dwType, platform::MIXERLINE_TARGETTYPE_WAVEIN);
}

TEST(MixerDevices, AnIdOutsideTheDevicesKeepsTheOpenOne) {
  Cards cards;
  TAudioMixer mixer(nullptr, cards.system);
  const auto* tree = mixer.Destinations();
  // One id below the range and one just past its end. The unchanged tree pointer and the open
  // count of 1 further down show that a refused id neither closes nor reopens the card.
  for (int id : {-1, 3}) {
    mixer.SetMixerId(id);
    EXPECT_EQ(mixer.MixerId(), 0);
    EXPECT_EQ(mixer.Destinations(), tree);
  }
  EXPECT_EQ(cards.system.opens(0), 1);
  mixer.SetMixerId(0);  // the same id opens it again
  EXPECT_EQ(cards.system.opens(0), 2);
  mixer.SetMixerId(1);
  EXPECT_EQ(mixer.ProductName(), "AC97 Test Card");
}

// The name comes from manufacturerId alone: the two cards are otherwise the same. A number without
// a known name is shown as the number followed by "= Unknown".
TEST(MixerDevices, TheMakerIsNamedByItsNumber) {
  auto microsoft = configuratortest::muxCard();
  microsoft.manufacturerId = 1;
  auto other = configuratortest::muxCard();
  other.manufacturerId = 2;
  TableMixerSystem system({microsoft, other});
  TAudioMixer mixer(nullptr, system);
  EXPECT_EQ(mixer.Manufacturer(), "Microsoft");
  mixer.SetMixerId(1);
  EXPECT_EQ(mixer.Manufacturer(), "2 = Unknown");
}

TEST(MixerDevices, ADeviceIsOpenedWithoutNotificationsAtTheThirdTry) {
  auto card = configuratortest::muxCard();
  // Refused attempts count as opens too, so two refusals and one success make the 3 expected
  // below.
  card.refusedOpens = 2;
  TableMixerSystem system({card});
  TAudioMixer mixer(nullptr, system);
  EXPECT_EQ(system.opens(0), 3);
  EXPECT_EQ(mixer.MixerId(), 0);
  int changes = 0;
  mixer.OnControlChange = [&](TAudioMixer*, int, int) { ++changes; };
  system.set(0, "Master", MixerValue::PlaybackVolume, -1, 1);
  // The condition can't come true, so this waits the full 100 ms and gives a change event time to
  // arrive if the card had been opened with notifications.
  testsupport::waitUntil([] { return false; }, 100);
  EXPECT_EQ(changes, 0);
}

TEST(MixerDevices, ADeviceThatNeverOpensLeavesAnEmptyTree) {
  auto card = configuratortest::muxCard();
  // One refusal more than in the test above uses up the third and last try. The card is still
  // counted, but no id is open.
  card.refusedOpens = 3;
  TableMixerSystem system({card});
  TAudioMixer mixer(nullptr, system);
  EXPECT_EQ(mixer.MixerCount(), 1);
  EXPECT_EQ(mixer.MixerId(), -1);
  // After a failed open the tree exists and is empty, whereas CloseMixer leaves a null pointer.
  // Callers have to cope with both states.
  ASSERT_NE(mixer.Destinations(), nullptr);
  EXPECT_EQ(mixer.Destinations()->Count(), 0);
  EXPECT_FALSE(read(mixer, 0, -1));
}

TEST(MixerDevices, CloseMixerLeavesNoTree) {
  Cards cards;
  TAudioMixer mixer(nullptr, cards.system);
  mixer.CloseMixer();
  EXPECT_EQ(mixer.MixerId(), -1);
  EXPECT_EQ(mixer.Destinations(), nullptr);
  EXPECT_FALSE(read(mixer, 0, -1));
  // With nothing open a write reports failure through its result, just as a read does.
  EXPECT_FALSE(mixer.SetVolume(0, -1, 0, 0, 0));
}

TEST(MixerDevices, WithoutSoundCardsThereIsNothingToRead) {
  testsupport::TestAlsa alsa;
  // No system is passed here, so the mixer takes its default one, with TestAlsa set up beforehand.
  // Finding no cards ends like a failed open: id -1 and an empty tree.
  TAudioMixer mixer;
  EXPECT_EQ(mixer.MixerCount(), 0);
  EXPECT_EQ(mixer.MixerId(), -1);
  ASSERT_NE(mixer.Destinations(), nullptr);
  EXPECT_EQ(mixer.Destinations()->Count(), 0);
  EXPECT_FALSE(read(mixer, 0, -1));
}

TEST(MixerSetVolume, MovesVolumeAndMuteOfTheLine) {
  Cards cards;
  TAudioMixer mixer(nullptr, cards.system);
  auto& s = cards.system;
  ASSERT_TRUE(mixer.SetVolume(0, -1, 65535, -1, 0));  // right -1 is left; mute 0 un-mutes
  EXPECT_EQ(s.get(0, "Master", MixerValue::PlaybackVolume, 0), 87);
  // The right channel stood at 0 and is now 87, because a right volume of -1 takes over the left
  // one. It does not mean that the channel is kept.
  EXPECT_EQ(s.get(0, "Master", MixerValue::PlaybackVolume, 1), 87);
  EXPECT_EQ(s.get(0, "Master", MixerValue::PlaybackSwitch), 1);

  ASSERT_TRUE(mixer.SetVolume(0, -1, 0, 65536, -1));  // the slider's top is the element's top
  EXPECT_EQ(s.get(0, "Master", MixerValue::PlaybackVolume, 0), 0);
  EXPECT_EQ(s.get(0, "Master", MixerValue::PlaybackVolume, 1), 87);
  // Mute -1 keeps the switch as the first call left it.
  EXPECT_EQ(s.get(0, "Master", MixerValue::PlaybackSwitch), 1);

  // A left volume of -1 leaves both channels alone, so this call only mutes. The switch is the
  // reverse of the mute value: mute 1 stores 0.
  ASSERT_TRUE(mixer.SetVolume(0, -1, -1, -1, 1));
  EXPECT_EQ(s.get(0, "Master", MixerValue::PlaybackVolume, 0), 0);
  EXPECT_EQ(s.get(0, "Master", MixerValue::PlaybackSwitch), 0);

  EXPECT_FALSE(mixer.SetVolume(-1, -1, 0, 0, 0));
  // Destination 0 has three connections, so 5 is past the end and the call is refused.
  EXPECT_FALSE(mixer.SetVolume(0, 5, 0, 0, 0));
}

TEST(MixerSetVolume, MuteOneChoosesAMultiplexedSourceAndClearsTheOthers) {
  Cards cards;
  TAudioMixer mixer(nullptr, cards.system);
  // For a source behind a selector the mute argument chooses. The selector can hold one index, so
  // storing 2 also clears connection 1, which was chosen before.
  ASSERT_TRUE(mixer.SetVolume(1, 2, -1, -1, 1));
  EXPECT_EQ(cards.system.get(0, "Input Source", MixerValue::CaptureSource), 2);
  EXPECT_EQ(read(mixer, 1, 0)->mute, 0);
  EXPECT_EQ(read(mixer, 1, 1)->mute, 0);
  EXPECT_EQ(read(mixer, 1, 2)->mute, 1);
}

TEST(MixerSetVolume, SourcesWithTheirOwnSwitchAreChosenEachAlone) {
  Cards cards;
  TAudioMixer mixer(nullptr, cards.system);
  mixer.SetMixerId(1);
  auto& s = cards.system;
  // The right volume of 0 is ignored on a uniform line: both channels follow the left value up to
  // 31.
  ASSERT_TRUE(mixer.SetVolume(1, 1, 65535, 0, 1));  // uniform: one channel, the left
  EXPECT_EQ(s.get(1, "Line", MixerValue::CaptureVolume, 0), 31);
  EXPECT_EQ(s.get(1, "Line", MixerValue::CaptureVolume, 1), 31);
  EXPECT_EQ(s.get(1, "Line", MixerValue::CaptureSwitch), 1);
  // Mic was already on and stays on. These sources have separate switches, so choosing Line does
  // not clear it, unlike on the card with a selector.
  EXPECT_EQ(s.get(1, "Mic", MixerValue::CaptureSwitch), 1);

  ASSERT_TRUE(mixer.SetVolume(1, 0, -1, -1, 0));
  EXPECT_EQ(s.get(1, "Mic", MixerValue::CaptureSwitch), 0);
  EXPECT_EQ(s.get(1, "Line", MixerValue::CaptureSwitch), 1);
}

TEST(MixerSetVolume, AMonoLineTakesTheLeftVolume) {
  Cards cards;
  TAudioMixer mixer(nullptr, cards.system);
  mixer.SetMixerId(2);
  ASSERT_TRUE(mixer.SetVolume(0, 0, 32768, 0, -1));
  // Half of the travel stores 0, while 1280 reads as 65535. Raw values of this element are
  // therefore not simply a fraction of its top.
  EXPECT_EQ(cards.system.get(2, "Mic", MixerValue::CaptureVolume), 0);
  const auto r = read(mixer, 0, 0);
  EXPECT_EQ(r->left, r->right);
  EXPECT_FALSE(r->stereo);
}

TEST(MixerNotifications, ReachTheEventsThroughTheEventLoop) {
  Cards cards;
  TAudioMixer mixer(nullptr, cards.system);
  std::vector<std::pair<int, int>> controls, lines;
  mixer.OnControlChange = [&](TAudioMixer* sender, int handle, int id) {
    EXPECT_EQ(sender, &mixer);
    controls.emplace_back(handle, id);
  };
  mixer.OnLineChange = [&](TAudioMixer*, int handle, int id) { lines.emplace_back(handle, id); };

  cards.system.set(0, "Capture", MixerValue::CaptureVolume, -1, 10);
  // The change has been made but no event loop has run yet, so the handler must not have been
  // called from inside set.
  EXPECT_TRUE(controls.empty());
  ASSERT_TRUE(testsupport::waitUntil([&] { return !controls.empty(); }));
  const auto* capture = mixer.Destinations()->Get(1);
  // A control event carries the id of the control that changed, while the line event below carries
  // the id of its line. Both come with the handle of the open mixer.
  EXPECT_EQ(controls[0], std::make_pair(mixer.MixerHandle(), static_cast<int>(capture->Controls.Get(0)->dwControlID)));

  cards.system.setActive(0, "Line", false);
  ASSERT_TRUE(testsupport::waitUntil([&] { return !lines.empty(); }));
  EXPECT_EQ(lines[0], std::make_pair(mixer.MixerHandle(), static_cast<int>(capture->Connections.Get(1)->Data.dwLineID)));
  // The tree read at opening keeps what it read; opening again shows the change.
  mixer.SetMixerId(0);
  EXPECT_TRUE(read(mixer, 1, 1)->volumeDisabled);
}

}  // namespace
