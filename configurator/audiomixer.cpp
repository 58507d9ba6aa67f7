/*
 * Opens one sound-card mixer device at a time, reads its destination lines, their source lines and
 * controls into a tree, and gets or sets volume and mute through that tree. SetMixerId builds the
 * tree; GetVolume and SetVolume find a line in it by position and use the control ids stored there
 * to talk to the open device. A source line without a mute of its own is handled through a
 * selector list of its destination. Tree and device are replaced together, so pointers taken from
 * the tree end when a device is opened or closed.
 */
#include "configurator/audiomixer.h"

namespace configurator {

using namespace platform;

TMixerControls::TMixerControls(MixerDevice& device, const MIXERLINE& line) {
  // A line whose controls cannot be read has none.
  if (!device.lineControls(line.dwLineID, controls_)) controls_.clear();
}

TAudioMixer::TAudioMixer(QObject* owner, MixerSystem& system) : QObject(owner), system_(system) {
  mixerCount_ = system_.deviceCount();
  // With no device present an empty tree still stands in, so Destinations() gives a list with
  // Count() 0 instead of a null pointer.
  if (mixerCount_ > 0)
    SetMixerId(0);
  else
    destinations_ = std::make_unique<TMixerDestinations>();
}

TAudioMixer::~TAudioMixer() { CloseMixer(); }

void TAudioMixer::CloseMixer() {
  if (mixerId_ >= 0) {
    device_.reset();
    mixerId_ = -1;
  }
  // Dropped even when no device was open. GetVolume and SetVolume then return false before they
  // touch device_.
  destinations_.reset();
}

void TAudioMixer::SetMixerId(int value) {
  if (value < 0 || value >= mixerCount_) return;
  CloseMixer();
  // The empty tree goes in before the open is tried. If the open fails it stays empty, so line()
  // finds nothing and device_ is not used while null.
  destinations_ = std::make_unique<TMixerDestinations>();
  if (!openDevice(value)) return;
  mixerId_ = value;
  caps_ = device_->caps();
  // Id 1 gives the name, any other id its number: 42 becomes "42 = Unknown".
  manufacturer_ = caps_.wMid == 1 ? QStringLiteral("Microsoft") : QString::number(caps_.wMid) + " = Unknown";
  for (std::uint32_t d = 0; d < caps_.cDestinations; ++d) {
    MIXERLINE data;
    // A line that cannot be read is left out, so positions can differ from
    // destination numbers.
    if (!device_->destinationLine(d, data)) continue;
    // Connections starts empty and is filled below, before the destination moves into the tree.
    auto destination = std::make_unique<TMixerDestination>(
        TMixerDestination{this, data, TMixerControls(*device_, data), {}});
    for (std::uint32_t s = 0; s < data.cConnections; ++s) {
      MIXERLINE source;
      // An unreadable source line is left out as well, so a connection index is a position in this
      // list and not the source number s.
      if (device_->sourceLine(d, s, source))
        destination->Connections.Add(
            std::make_unique<TMixerConnection>(TMixerConnection{this, source, TMixerControls(*device_, source)}));
    }
    destinations_->Add(std::move(destination));
  }
}

bool TAudioMixer::openDevice(int id) {
  // Twice with notifications, then once without.
  for (bool notify : {true, true, false}) {
    device_ = MixerDevice::open(system_, id, notify);
    if (device_) break;
  }
  if (!device_) return false;
  // The event is tested when the signal arrives, not here, because the constructor already opens a
  // device before a caller can assign OnLineChange.
  connect(device_.get(), &MixerDevice::lineChanged, this, [this](int handle, int id) {
    if (OnLineChange) OnLineChange(this, handle, id);
  });
  connect(device_.get(), &MixerDevice::controlChanged, this, [this](int handle, int id) {
    if (OnControlChange) OnControlChange(this, handle, id);
  });
  return true;
}

// Sets controls only when it returns a line; on nullptr the caller's pointer is left as it was.
const MIXERLINE* TAudioMixer::line(int destination, int connection, const TMixerControls** controls) const {
  if (!destinations_) return nullptr;
  const TMixerDestination* d = destinations_->Get(destination);
  if (!d) return nullptr;
  if (connection == -1) {
    *controls = &d->Controls;
    return &d->Data;
  }
  const TMixerConnection* c = d->Connections.Get(connection);
  if (!c) return nullptr;
  *controls = &c->Controls;
  return &c->Data;
}

// A uniform control holds one value for the whole line. Otherwise there is one per channel, and a
// line reporting 0 channels counts as 1, so value lists have at least one entry to ask for.
std::uint32_t TAudioMixer::channelsOf(const MIXERCONTROL& control, const MIXERLINE& line) const {
  return (control.fdwControl & MIXERCONTROL_CONTROLF_UNIFORM) ? 1 : std::max<std::uint32_t>(line.cChannels, 1);
}

int TAudioMixer::selectorItem(const MIXERCONTROL& control, std::uint32_t channels, std::uint32_t items,
                              std::uint32_t lineId) const {
  // Items are matched by line id, not by name. With one channel and items whose dwParam1 are 5, 9
  // and 7, line id 9 gives position 1.
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> texts;
  if (!device_->listTexts(control.dwControlID, channels, items, texts)) return -1;
  for (std::uint32_t at = channels - 1; at < items && at < texts.size(); at += channels)
    if (texts[at].dwParam1 == lineId) return static_cast<int>(at);
  return -1;
}

bool TAudioMixer::GetVolume(int destination, int connection, int& left, int& right, int& mute, bool& stereo,
                            bool& volumeDisabled, bool& muteDisabled, bool& isSelect) {
  if (!destinations_) return false;
  // These defaults stay for whatever is not found: -1 marks a missing value, and a missing control
  // counts as disabled.
  left = right = mute = -1;
  stereo = false;
  volumeDisabled = muteDisabled = true;
  isSelect = false;
  const TMixerControls* controls = nullptr;
  const MIXERLINE* data = line(destination, connection, &controls);
  if (!data) return false;

  // The first readable control of each kind wins. One that cannot be read is skipped and the next
  // of its kind gets a chance.
  for (int i = 0; i < controls->Count() && (left == -1 || mute == -1); ++i) {
    const MIXERCONTROL& c = *controls->Get(i);
    const bool volume = c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME;
    if ((!volume && c.dwControlType != MIXERCONTROL_CONTROLTYPE_MUTE) || (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE))
      continue;
    if ((volume && left != -1) || (!volume && mute != -1)) continue;
    const std::uint32_t channels = channelsOf(c, *data);
    std::vector<std::uint32_t> values;
    if (!device_->controlValues(c.dwControlID, channels, 0, values)) continue;
    const bool disabled = c.fdwControl & MIXERCONTROL_CONTROLF_DISABLED;
    if (volume) {
      volumeDisabled = disabled;
      left = static_cast<int>(values[0]);
      stereo = channels > 1;
      // Only the first two channels are reported; a single value serves as both left and right.
      right = stereo ? static_cast<int>(values[1]) : left;
    } else {
      muteDisabled = disabled;
      mute = values[0] != 0 ? 1 : 0;
    }
  }

  // No mute was read on this source line, so its entry in a list control of the destination takes
  // that place. Here mute 1 means selected, which isSelect tells the caller.
  if (mute == -1 && connection != -1) {
    const TMixerDestination& d = *destinations_->Get(destination);
    for (int i = 0; i < d.Controls.Count() && mute == -1; ++i) {
      const MIXERCONTROL& c = *d.Controls.Get(i);
      if ((c.dwControlType & MIXERCONTROL_CT_CLASS_MASK) != MIXERCONTROL_CT_CLASS_LIST) continue;
      const std::uint32_t channels = channelsOf(c, d.Data);
      const std::uint32_t items = (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.cMultipleItems : 0;
      std::vector<std::uint32_t> values;
      if (!device_->controlValues(c.dwControlID, channels, items, values)) continue;
      const int at = selectorItem(c, channels, items, data->dwLineID);
      if (at < 0) continue;
      mute = values[static_cast<std::size_t>(at)] != 0 ? 1 : 0;
      muteDisabled = c.fdwControl & MIXERCONTROL_CONTROLF_DISABLED;
      isSelect = true;
    }
  }
  return true;
}

bool TAudioMixer::SetVolume(int destination, int connection, int left, int right, int mute) {
  const TMixerControls* controls = nullptr;
  const MIXERLINE* data = line(destination, connection, &controls);
  if (!data) return false;
  const auto level = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, static_cast<int>(kMixerVolumeMax))); };
  // A value of -1 counts as done from the start, so that part is never written.
  bool volumeDone = left == -1;
  bool muteDone = mute == -1;

  for (int i = 0; i < controls->Count() && (!volumeDone || !muteDone); ++i) {
    const MIXERCONTROL& c = *controls->Get(i);
    if (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) continue;
    const std::uint32_t channels = channelsOf(c, *data);
    if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME && !volumeDone) {
      std::vector<std::uint32_t> values(channels, level(left));
      // Channels past the second take the left level: left 100 and right 200 on four channels
      // write 100, 200, 100, 100.
      if (channels > 1) values[1] = level(right == -1 ? left : right);
      device_->setControlValues(c.dwControlID, channels, 0, values);
      volumeDone = true;
    } else if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE && !muteDone) {
      device_->setControlValues(c.dwControlID, channels, 0, std::vector<std::uint32_t>(channels, mute != 0 ? 1 : 0));
      muteDone = true;
    }
  }

  // Reached only when a mute was asked for and the source line offered no mute control.
  if (!muteDone && connection != -1) {
    const TMixerDestination& d = *destinations_->Get(destination);
    for (int i = 0; i < d.Controls.Count(); ++i) {
      const MIXERCONTROL& c = *d.Controls.Get(i);
      const bool mux = c.dwControlType == MIXERCONTROL_CONTROLTYPE_MUX;
      if (!mux && c.dwControlType != MIXERCONTROL_CONTROLTYPE_MIXER) continue;
      // Only the first selector is tried.
      const std::uint32_t channels = channelsOf(c, d.Data);
      const std::uint32_t items = (c.fdwControl & MIXERCONTROL_CONTROLF_MULTIPLE) ? c.cMultipleItems : 0;
      std::vector<std::uint32_t> values;
      if (device_->controlValues(c.dwControlID, channels, items, values)) {
        // A mux is cleared first so that one item at most stays selected; a mixer keeps its other
        // items. Selecting the third item of 1, 0, 0 writes 0, 0, 1 for a mux and 1, 0, 1 for a
        // mixer.
        if (mux) std::fill(values.begin(), values.end(), 0);
        const int at = selectorItem(c, channels, items, data->dwLineID);
        if (at >= 0) {
          values[static_cast<std::size_t>(at)] = mute != 0 ? 1 : 0;
          device_->setControlValues(c.dwControlID, channels, items, values);
        }
      }
      break;
    }
  }
  return true;
}

}  // namespace configurator
