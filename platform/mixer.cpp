/*
 * Presents a sound card's mixer elements as destination lines, source lines and controls with
 * numeric ids, in the shape of the Win32 mixer API. A MixerSystem opens a MixerCard, backed by
 * ALSA or by a table in memory; MixerDevice::build() then walks the card's elements and records
 * which element each control reads and writes. Later reads and writes go through those records,
 * with volumes rescaled on the way. Changes come back as card signals, which MixerDevice turns
 * into line and control notices carrying its handle. The layers name an element by its index, so
 * an index must keep its meaning while the card is open.
 */
#include "platform/mixer.h"

#include "platform/audio.h"

#include <QSocketNotifier>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <poll.h>
#include <tuple>

namespace platform {

// Clamps raw first, so the result stays within 0..kMixerVolumeMax; an empty or inverted range
// gives 0. In a range of -10..30 a raw 10 is 20 steps of 40 and gives half of kMixerVolumeMax. The
// product is formed in double, so it cannot overflow an integer.
std::uint32_t toMixerVolume(long raw, long minimum, long maximum) {
  if (maximum <= minimum) return 0;
  raw = std::clamp(raw, minimum, maximum);
  return static_cast<std::uint32_t>(
      std::lround(static_cast<double>(raw - minimum) * kMixerVolumeMax / static_cast<double>(maximum - minimum)));
}

// The inverse of toMixerVolume, rounded to the nearest step. A raw value taken there and back
// comes out the same as long as the range has fewer steps than kMixerVolumeMax.
long toElementVolume(std::uint32_t volume, long minimum, long maximum) {
  if (maximum <= minimum) return minimum;
  volume = std::min(volume, kMixerVolumeMax);
  return minimum + std::lround(static_cast<double>(volume) * static_cast<double>(maximum - minimum) / kMixerVolumeMax);
}

namespace {

// --- ALSA ---------------------------------------------------------------------

snd_mixer_selem_channel_id_t alsaChannel(int channel) {
  // Anything but 1 means front left, -1 included; setValue handles a negative channel as "all
  // channels" before this choice matters.
  return channel == 1 ? SND_MIXER_SCHN_FRONT_RIGHT : SND_MIXER_SCHN_FRONT_LEFT;
}

// One open ALSA mixer handle with the elements found on it. ALSA's callbacks hold a bare pointer
// to this object, so the handle has to be closed no later than the object goes, which the
// destructor sees to.
class AlsaMixerCard : public MixerCard {
 public:
  static std::unique_ptr<MixerCard> open(const AlsaCard& card, bool notify) {
    snd_mixer_t* mixer = nullptr;
    if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
    const std::string ctl = "hw:" + std::to_string(card.index);
    // The order counts: loading creates the elements from the attached card through the registered
    // simple-element class. Nothing owns the handle until the constructor takes it, so a failed
    // step has to close it here.
    if (snd_mixer_attach(mixer, ctl.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(mixer) < 0) {
      snd_mixer_close(mixer);
      return nullptr;
    }
    return std::unique_ptr<MixerCard>(new AlsaMixerCard(mixer, card.name.toStdString(), notify));
  }

  ~AlsaMixerCard() override {
    // The notifiers watch descriptors that belong to the mixer, so they go before snd_mixer_close
    // closes those.
    notifiers_.clear();
    snd_mixer_close(mixer_);
  }

  std::string name() const override { return name_; }
  // The version of the headers this was built with, not of the library loaded at run time.
  std::uint32_t driverVersion() const override { return SND_LIB_VERSION; }
  const std::vector<MixerElement>& elements() const override { return info_; }

  // Gives the raw value: a volume in the element's own range, a switch as nonzero for on, a
  // capture source as its item number. An index past the end or a removed element gives 0.
  long value(std::size_t element, MixerValue what, int channel) override {
    // Handling events can run elementEvent, which may set this very entry of elems_ to nullptr, so
    // it has to come before the lookup below.
    if (notifiers_.empty()) snd_mixer_handle_events(mixer_);  // nothing else keeps the values fresh
    snd_mixer_elem_t* e = element < elems_.size() ? elems_[element] : nullptr;
    if (!e) return 0;
    const auto ch = alsaChannel(channel);
    long v = 0;
    int on = 0;
    unsigned item = 0;
    switch (what) {
      case MixerValue::PlaybackVolume: snd_mixer_selem_get_playback_volume(e, ch, &v); return v;
      case MixerValue::CaptureVolume: snd_mixer_selem_get_capture_volume(e, ch, &v); return v;
      case MixerValue::PlaybackSwitch: snd_mixer_selem_get_playback_switch(e, ch, &on); return on;
      case MixerValue::CaptureSwitch: snd_mixer_selem_get_capture_switch(e, ch, &on); return on;
      case MixerValue::CaptureSource: snd_mixer_selem_get_enum_item(e, ch, &item); return item;
    }
    return 0;
  }

  // A negative channel writes every channel of the element at once; otherwise alsaChannel picks
  // one. An index past the end or a removed element is passed over.
  void setValue(std::size_t element, MixerValue what, int channel, long value) override {
    snd_mixer_elem_t* e = element < elems_.size() ? elems_[element] : nullptr;
    if (!e) return;
    const auto ch = alsaChannel(channel);
    const bool all = channel < 0;
    switch (what) {
      case MixerValue::PlaybackVolume:
        all ? snd_mixer_selem_set_playback_volume_all(e, value) : snd_mixer_selem_set_playback_volume(e, ch, value);
        break;
      case MixerValue::CaptureVolume:
        all ? snd_mixer_selem_set_capture_volume_all(e, value) : snd_mixer_selem_set_capture_volume(e, ch, value);
        break;
      case MixerValue::PlaybackSwitch:
        all ? snd_mixer_selem_set_playback_switch_all(e, value != 0)
            : snd_mixer_selem_set_playback_switch(e, ch, value != 0);
        break;
      case MixerValue::CaptureSwitch:
        all ? snd_mixer_selem_set_capture_switch_all(e, value != 0)
            : snd_mixer_selem_set_capture_switch(e, ch, value != 0);
        break;
      case MixerValue::CaptureSource:
        // Enumerated elements have no "set all" call, so this loop stands in for it: left first,
        // then right where the element has a right capture channel. For a single channel it runs
        // once, on ch.
        for (int c = 0; c <= (all ? 1 : 0); ++c)
          if (c == 0 || snd_mixer_selem_has_capture_channel(e, SND_MIXER_SCHN_FRONT_RIGHT))
            snd_mixer_selem_set_enum_item(e, all ? alsaChannel(c) : ch, static_cast<unsigned>(value));
        break;
    }
  }

 private:
  // Runs after snd_mixer_load, so the walk finds the loaded elements; their order here fixes the
  // indices for the life of the card. The callback gets `this` as its private data, the way back
  // from ALSA's C call to the object.
  AlsaMixerCard(snd_mixer_t* mixer, std::string name, bool notify) : mixer_(mixer), name_(std::move(name)) {
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer_); e; e = snd_mixer_elem_next(e)) {
      snd_mixer_elem_set_callback(e, &AlsaMixerCard::elementEvent);
      snd_mixer_elem_set_callback_private(e, this);
      elems_.push_back(e);
      info_.push_back(describe(e));
    }
    if (!notify) return;
    const int count = snd_mixer_poll_descriptors_count(mixer_);
    // A negative count is an error code; cast to an unsigned size without the max it would ask for
    // a huge vector.
    std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 0)));
    // Leaving here keeps notifiers_ empty, and value() then handles the pending events itself, as
    // it does for a card opened without notify.
    if (count <= 0 || snd_mixer_poll_descriptors(mixer_, fds.data(), static_cast<unsigned>(count)) < 0) return;
    for (const pollfd& fd : fds) {
      auto notifier = std::make_unique<QSocketNotifier>(fd.fd, QSocketNotifier::Read);
      // snd_mixer_handle_events reads what is waiting and calls elementEvent for it; the signals
      // are emitted from there.
      connect(notifier.get(), &QSocketNotifier::activated, this, [this] { snd_mixer_handle_events(mixer_); });
      notifiers_.push_back(std::move(notifier));
    }
  }

  static MixerElement describe(snd_mixer_elem_t* e) {
    MixerElement m;
    m.name = snd_mixer_selem_get_name(e);
    // The index tells elements of one name apart: "PCM" with index 1 becomes "PCM 1", while index
    // 0 keeps the bare name that build() looks up.
    if (const unsigned index = snd_mixer_selem_get_index(e); index > 0) m.name.append(" ").append(std::to_string(index));
    m.active = snd_mixer_selem_is_active(e);
    m.playback.volume = snd_mixer_selem_has_playback_volume(e);
    m.playback.switched = snd_mixer_selem_has_playback_switch(e);
    m.playback.channels = snd_mixer_selem_is_playback_mono(e) ? 1 : 2;
    // One joined setting, volume or switch, marks the whole part as joined, and addControl then
    // flags both of its controls as uniform.
    m.playback.joined = snd_mixer_selem_has_playback_volume_joined(e) || snd_mixer_selem_has_playback_switch_joined(e);
    snd_mixer_selem_get_playback_volume_range(e, &m.playback.minimum, &m.playback.maximum);
    m.capture.volume = snd_mixer_selem_has_capture_volume(e);
    m.capture.switched = snd_mixer_selem_has_capture_switch(e);
    m.capture.channels = snd_mixer_selem_is_capture_mono(e) ? 1 : 2;
    m.capture.joined = snd_mixer_selem_has_capture_volume_joined(e) || snd_mixer_selem_has_capture_switch_joined(e);
    snd_mixer_selem_get_capture_volume_range(e, &m.capture.minimum, &m.capture.maximum);
    // Only an enumerated element on the capture side gets a captureSource list; build() takes a
    // non-empty list as the sign of a source selector.
    if (snd_mixer_selem_is_enumerated(e) && snd_mixer_selem_is_enum_capture(e)) {
      const int items = snd_mixer_selem_get_enum_items(e);
      for (int i = 0; i < items; ++i) {
        char text[64] = {};
        // The size given is one less than the zeroed buffer, so the text ends in a zero even when
        // the name fills it.
        snd_mixer_selem_get_enum_item_name(e, static_cast<unsigned>(i), sizeof text - 1, text);
        m.captureSource.emplace_back(text);
      }
    }
    return m;
  }

  // Called by ALSA from within snd_mixer_handle_events. It turns the element pointer back into its
  // index and emits the matching signal; the 0 returned tells ALSA that the event was dealt with.
  static int elementEvent(snd_mixer_elem_t* e, unsigned int mask) {
    auto* self = static_cast<AlsaMixerCard*>(snd_mixer_elem_get_callback_private(e));
    const auto at = std::find(self->elems_.begin(), self->elems_.end(), e);
    if (at == self->elems_.end()) return 0;
    const auto index = static_cast<std::size_t>(at - self->elems_.begin());
    // REMOVE has all bits set, so it is compared whole and before the bit tests below, which it
    // would pass as well.
    if (mask == SND_CTL_EVENT_MASK_REMOVE) {
      *at = nullptr;  // gone with its card; reads give 0 from here on
      // The description stays in place so that later indices do not shift; inactive makes
      // MixerDevice report the element's controls as disabled.
      self->info_[index].active = false;
      emit self->elementChanged(index);
      return 0;
    }
    if (mask & SND_CTL_EVENT_MASK_INFO) {
      self->info_[index].active = snd_mixer_selem_is_active(e);
      emit self->elementChanged(index);
    }
    // Not an else: one event can carry both INFO and VALUE, and then both signals are emitted.
    if (mask & SND_CTL_EVENT_MASK_VALUE) emit self->valueChanged(index);
    return 0;
  }

  snd_mixer_t* mixer_;
  std::string name_;
  // Runs parallel to info_: one index names an element in both. An entry turns nullptr when ALSA
  // removes the element, but is not erased.
  std::vector<snd_mixer_elem_t*> elems_;
  std::vector<MixerElement> info_;
  // Empty also means that value() must handle events before it reads.
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers_;
};

class AlsaMixerSystem : public MixerSystem {
 public:
  int deviceCount() override { return static_cast<int>(alsaCards().size()); }
  std::unique_ptr<MixerCard> openCard(int id, bool notify) override {
    // The id is a position in this list, not ALSA's card number: if the list holds the cards 0 and
    // 2, id 1 opens "hw:2". The list is read anew on each call, so an id that was in range may no
    // longer be.
    const auto cards = alsaCards();
    if (id < 0 || id >= static_cast<int>(cards.size())) return nullptr;
    return AlsaMixerCard::open(cards[static_cast<std::size_t>(id)], notify);
  }
};

// nullptr stands for the ALSA system. The pointer is not owned: whoever sets it must keep the
// system alive for as long as it is chosen.
std::atomic<MixerSystem*> chosenSystem{nullptr};

// --- what a line is made of ---------------------------------------------------------

std::uint32_t componentOf(const std::string& name) {
  // The first match wins. "PCM" must be the whole name, so "PCM 1" does not count as wave output;
  // "Mic" may stand anywhere and is tested before the "Line" prefix, so "Line Mic" is a
  // microphone.
  const auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (name == "PCM" || starts("Wave")) return MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  if (name.find("Mic") != std::string::npos) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  if (starts("Line")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
  if (starts("CD")) return MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
  return MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED;
}

bool hasPart(const MixerElement::Part& part) { return part.volume || part.switched; }

std::uint32_t lineChannels(const MixerElement::Part& part) { return part.channels >= 2 ? 2 : 1; }

// The low 16 bits of a line id hold the destination, the high 16 bits the source, with 0xFFFF
// there for the destination itself. Destination 1 is 0xFFFF0001 and its source 2 is 0x00020001, so
// the two kinds cannot collide below 0xFFFF sources.
constexpr std::uint32_t destinationLineId(std::uint32_t d) { return 0xFFFF0000u | d; }
constexpr std::uint32_t sourceLineId(std::uint32_t d, std::uint32_t s) { return (s << 16) | d; }

// Counts for the whole process, from 1, so that notices of two open devices can be told apart,
// even devices of the same card.
int nextHandle() {
  static std::atomic<int> handle{0};
  return ++handle;
}

}  // namespace

MixerSystem& mixerSystem() {
  if (MixerSystem* chosen = chosenSystem.load()) return *chosen;
  static AlsaMixerSystem alsa;
  return alsa;
}

// nullptr goes back to ALSA. A device already open keeps the card it was opened with.
void setMixerSystem(MixerSystem* system) { chosenSystem.store(system); }

// --- the device -----------------------------------------------------------------

std::unique_ptr<MixerDevice> MixerDevice::open(MixerSystem& system, int id, bool notify) {
  std::unique_ptr<MixerCard> card = system.openCard(id, notify);
  if (!card) return nullptr;
  return std::unique_ptr<MixerDevice>(new MixerDevice(std::move(card)));
}

MixerDevice::MixerDevice(std::unique_ptr<MixerCard> card) : card_(std::move(card)), handle_(nextHandle()) {
  caps_.szPname = card_->name();
  caps_.vDriverVersion = card_->driverVersion();
  caps_.wMid = card_->manufacturerId();
  // build() copies caps_.szPname into the target of each line, so the name must be set before it;
  // the number of destinations is known only after it.
  build();
  caps_.cDestinations = static_cast<std::uint32_t>(destinations_.size());
  // Queued, so no listener runs inside ALSA's callback or inside the setValue call that raised the
  // signal. A value change reports controls alone; the element change below reports lines too.
  connect(card_.get(), &MixerCard::valueChanged, this, [this](std::size_t e) { onElementChanged(e, false); },
          Qt::QueuedConnection);
  connect(card_.get(), &MixerCard::elementChanged, this, [this](std::size_t e) { onElementChanged(e, true); },
          Qt::QueuedConnection);
}

MixerDevice::~MixerDevice() = default;

void MixerDevice::addControl(Line& line, Kind kind, std::size_t element, MixerValue value) {
  Control c;
  c.kind = kind;
  c.element = element;
  c.value = value;
  // Ids are the index in controls_ plus 1: with four controls stored, the next gets id 5 and lands
  // at index 4. findControl relies on this, so controls_ may be appended to but not reordered.
  c.info.dwControlID = static_cast<std::uint32_t>(controls_.size() + 1);
  const MixerElement& el = card_->elements()[element];
  const bool capture = value == MixerValue::CaptureVolume || value == MixerValue::CaptureSwitch;
  const MixerElement::Part& part = capture ? el.capture : el.playback;
  if (kind == Kind::Volume) {
    c.info.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    c.info.szName = c.info.szShortName = "Volume";
    // The element's raw range is kept beside the published one of 0..kMixerVolumeMax; reads and
    // writes are scaled between the two.
    c.minimum = part.minimum;
    c.maximum = part.maximum;
    c.info.dwMaximum = kMixerVolumeMax;
    // A range of -10..30 has 40 steps. The max keeps an inverted range at 0, where the cast would
    // otherwise turn a negative count into a huge one.
    c.info.cSteps = static_cast<std::uint32_t>(std::max(part.maximum - part.minimum, 0L));
  } else {
    c.info.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    c.info.szName = c.info.szShortName = "Mute";
    c.info.dwMaximum = 1;
    c.info.cSteps = 1;
  }
  if (part.joined && part.channels >= 2) c.info.fdwControl |= MIXERCONTROL_CONTROLF_UNIFORM;
  // Taken before the push_back, when the size is still the index the new control is about to get.
  line.controls.push_back(controls_.size());
  controls_.push_back(std::move(c));
}

// Makes at most two destinations, playback first and then recording. For each, destination()
// starts the line, sources_ gets a new empty list, the sources are added to it and finish() stores
// the line. That order keeps sources_[d] the list that belongs to destinations_[d], which every
// lookup below depends on.
void MixerDevice::build() {
  const std::vector<MixerElement>& els = card_->elements();
  // The first element of that name that has the wanted side: a "Capture" with nothing but a
  // playback part is passed over.
  const auto named = [&](const char* name, bool capture) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < els.size(); ++i)
      if (els[i].name == name && hasPart(capture ? els[i].capture : els[i].playback)) return i;
    return std::nullopt;
  };
  // The new line is numbered by the current size of destinations_ but is not stored until
  // finish(), so one destination must be finished before the next is begun. Without a master
  // element the line has one channel and no volume or mute.
  const auto destination = [&](const char* name, std::uint32_t component, std::uint32_t target,
                               std::optional<std::size_t> master, bool capture) {
    Line line;
    line.info.dwDestination = static_cast<std::uint32_t>(destinations_.size());
    line.info.dwLineID = destinationLineId(line.info.dwDestination);
    line.info.szName = line.info.szShortName = name;
    line.info.dwComponentType = component;
    line.info.Target.dwType = target;
    line.info.Target.szPname = caps_.szPname;
    line.info.cChannels = 1;
    if (master) {
      const MixerElement& m = els[*master];
      const MixerElement::Part& part = capture ? m.capture : m.playback;
      line.info.cChannels = lineChannels(part);
      line.elements.push_back(*master);
      if (part.volume) addControl(line, Kind::Volume, *master, capture ? MixerValue::CaptureVolume : MixerValue::PlaybackVolume);
      if (part.switched) addControl(line, Kind::Mute, *master, capture ? MixerValue::CaptureSwitch : MixerValue::PlaybackSwitch);
    }
    return line;
  };
  // Numbers the source by the size of the newest list in sources_. That list must already belong
  // to `dest`, and each source must be pushed before the next is made, or two would get the same
  // id.
  const auto source = [&](const Line& dest, const std::string& name, std::uint32_t target) {
    Line line;
    line.info.dwDestination = dest.info.dwDestination;
    line.info.dwSource = static_cast<std::uint32_t>(sources_.back().size());
    line.info.dwLineID = sourceLineId(line.info.dwDestination, line.info.dwSource);
    line.info.szName = line.info.szShortName = name;
    line.info.dwComponentType = componentOf(name);
    line.info.Target.dwType = target;
    line.info.Target.szPname = caps_.szPname;
    line.info.cChannels = 1;
    return line;
  };
  // A source that is one element, with the element's volume.
  const auto elementSource = [&](const Line& dest, std::size_t i, bool capture) {
    Line line = source(dest, els[i].name, capture ? MIXERLINE_TARGETTYPE_WAVEIN : MIXERLINE_TARGETTYPE_WAVEOUT);
    const MixerElement::Part& part = capture ? els[i].capture : els[i].playback;
    line.info.cChannels = lineChannels(part);
    line.elements.push_back(i);
    // Only the volume is added here: a playback source gets its mute from the caller, while a
    // capture switch becomes an item of the recording selector.
    if (part.volume) addControl(line, Kind::Volume, i, capture ? MixerValue::CaptureVolume : MixerValue::PlaybackVolume);
    return line;
  };
  // The counts are taken here because the selector and the sources join the lines after these were
  // made.
  const auto finish = [&](Line dest) {
    dest.info.cConnections = static_cast<std::uint32_t>(sources_.back().size());
    dest.info.cControls = static_cast<std::uint32_t>(dest.controls.size());
    for (Line& s : sources_.back()) s.info.cControls = static_cast<std::uint32_t>(s.controls.size());
    destinations_.push_back(std::move(dest));
  };

  if (std::any_of(els.begin(), els.end(), [](const MixerElement& e) { return hasPart(e.playback); })) {
    const auto master = named("Master", false);
    Line dest = destination("Playback", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, MIXERLINE_TARGETTYPE_WAVEOUT, master, false);
    sources_.emplace_back();
    for (std::size_t i = 0; i < els.size(); ++i) {
      // master is an optional, so with no master the comparison is false for each index and every
      // playback element becomes a source.
      if (i == master || !hasPart(els[i].playback)) continue;
      Line line = elementSource(dest, i, false);
      if (els[i].playback.switched) addControl(line, Kind::Mute, i, MixerValue::PlaybackSwitch);
      sources_.back().push_back(std::move(line));
    }
    finish(std::move(dest));
  }

  // The first element with a list of capture sources decides the form of the recording side. Only
  // when there is none are the capture elements themselves the sources.
  const auto enumerated = std::find_if(els.begin(), els.end(), [](const MixerElement& e) { return !e.captureSource.empty(); });
  if (enumerated != els.end() ||
      std::any_of(els.begin(), els.end(), [](const MixerElement& e) { return hasPart(e.capture); })) {
    const auto master = named("Capture", true);
    Line dest = destination(card_->captureLineName().c_str(), MIXERLINE_COMPONENTTYPE_DST_WAVEIN, MIXERLINE_TARGETTYPE_WAVEIN, master, true);
    sources_.emplace_back();
    Control selector;
    selector.destination = dest.info.dwDestination;
    // A Mixer selector keeps kNoElement, since it covers the several elements in itemElements; the
    // Mux branch puts its one element here.
    selector.element = kNoElement;
    selector.info.fdwControl = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
    selector.info.dwMaximum = 1;
    if (enumerated != els.end()) {
      // One source per item of the capture source; an element of the same name
      // gives it its volume.
      const auto e = static_cast<std::size_t>(enumerated - els.begin());
      // Each item gets a line, with a volume or without, so the position of a source equals the
      // item number that is read from and written to the element.
      for (const std::string& item : enumerated->captureSource) {
        Line line = source(dest, item, MIXERLINE_TARGETTYPE_WAVEIN);
        // The enumerated element belongs to every one of these lines, so a change of its state is
        // reported for all of them.
        line.elements.push_back(e);
        const auto volume = named(item.c_str(), true);
        // The master's volume already sits on the destination line and is not offered twice.
        // named() also accepts an element with just a switch, hence the test for a volume.
        if (volume && volume != master && els[*volume].capture.volume) {
          line.info.cChannels = lineChannels(els[*volume].capture);
          line.elements.push_back(*volume);
          addControl(line, Kind::Volume, *volume, MixerValue::CaptureVolume);
        }
        sources_.back().push_back(std::move(line));
      }
      selector.kind = Kind::Mux;
      selector.element = e;
      selector.value = MixerValue::CaptureSource;
      selector.info.dwControlType = MIXERCONTROL_CONTROLTYPE_MUX;
      selector.info.szName = selector.info.szShortName = enumerated->name;
      selector.info.cMultipleItems = static_cast<std::uint32_t>(enumerated->captureSource.size());
    } else {
      // Every capture element is a source; those with a capture switch are
      // chosen for recording through the selector.
      for (std::size_t i = 0; i < els.size(); ++i) {
        if (i == master || !hasPart(els[i].capture)) continue;
        Line line = elementSource(dest, i, true);
        // Items follow the order of the sources but skip those without a switch: for Mic (switch),
        // Line (none) and CD (switch), item 0 is Mic and item 1 is CD. listTexts walks the sources
        // in the same order, so its texts line up with the values.
        if (els[i].capture.switched) selector.itemElements.push_back(i);
        sources_.back().push_back(std::move(line));
      }
      // Unlike a Mux, where one item is chosen, each item here is a switch of its own and several
      // may be on together.
      selector.kind = Kind::Mixer;
      selector.value = MixerValue::CaptureSwitch;
      selector.info.dwControlType = MIXERCONTROL_CONTROLTYPE_MIXER;
      selector.info.szName = selector.info.szShortName = "Recording Source";
      selector.info.cMultipleItems = static_cast<std::uint32_t>(selector.itemElements.size());
    }
    // With no switch on any capture element there is nothing to choose, and the line goes without
    // a selector.
    if (selector.info.cMultipleItems > 0) {
      selector.info.dwControlID = static_cast<std::uint32_t>(controls_.size() + 1);
      dest.controls.push_back(controls_.size());
      controls_.push_back(std::move(selector));
    }
    finish(std::move(dest));
  }
}

const MixerDevice::Line* MixerDevice::findLine(std::uint32_t lineId) const {
  for (std::size_t d = 0; d < destinations_.size(); ++d) {
    if (destinations_[d].info.dwLineID == lineId) return &destinations_[d];
    for (const Line& s : sources_[d])
      if (s.info.dwLineID == lineId) return &s;
  }
  return nullptr;
}

// Ids begin at 1, so 0 finds nothing.
MixerDevice::Control* MixerDevice::findControl(std::uint32_t controlId) {
  if (controlId < 1 || controlId > controls_.size()) return nullptr;
  return &controls_[controlId - 1];
}

bool MixerDevice::destinationLine(std::uint32_t destination, MIXERLINE& line) const {
  if (destination >= destinations_.size()) return false;
  line = destinations_[destination].info;
  return true;
}

bool MixerDevice::sourceLine(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) const {
  if (destination >= destinations_.size() || source >= sources_[destination].size()) return false;
  line = sources_[destination][source].info;
  return true;
}

bool MixerDevice::lineControls(std::uint32_t lineId, std::vector<MIXERCONTROL>& controls) const {
  const Line* line = findLine(lineId);
  if (!line) return false;
  controls.clear();
  for (std::size_t c : line->controls) {
    // Works on a copy: the disabled flag follows the element's present state and must not stick to
    // the stored control.
    MIXERCONTROL info = controls_[c].info;
    const std::size_t e = controls_[c].element;
    // The bounds test comes first because a Mixer selector holds kNoElement rather than an index.
    if (e < card_->elements().size() && !card_->elements()[e].active) info.fdwControl |= MIXERCONTROL_CONTROLF_DISABLED;
    controls.push_back(info);
  }
  return true;
}

// Fills values channel by channel: with two channels and three items, item 2 of channel 1 is at 1
// * 3 + 2 = 5. An unknown id, no channels or, for a selector, a wrong item count gives false and
// leaves values as they were. Volume and mute ignore items and have one value per channel.
bool MixerDevice::controlValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                std::vector<std::uint32_t>& values) {
  Control* c = findControl(controlId);
  if (!c || channels < 1) return false;
  const bool list = c->kind == Kind::Mux || c->kind == Kind::Mixer;
  if (list && items != c->info.cMultipleItems) return false;
  const std::uint32_t count = list ? items : 1;
  values.assign(static_cast<std::size_t>(channels) * count, 0);
  // The chosen item is read once, from the left channel, and reported alike for every channel
  // asked for.
  const long current = c->kind == Kind::Mux ? card_->value(c->element, c->value, 0) : 0;
  for (std::uint32_t ch = 0; ch < channels; ++ch) {
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t& v = values[ch * count + i];
      switch (c->kind) {
        case Kind::Volume: v = toMixerVolume(card_->value(c->element, c->value, static_cast<int>(ch)), c->minimum, c->maximum); break;
        // Mute is the reverse of the element's switch: a switch that is on gives 0.
        case Kind::Mute: v = card_->value(c->element, c->value, static_cast<int>(ch)) ? 0 : 1; break;
        case Kind::Mux: v = current == static_cast<long>(i) ? 1 : 0; break;
        case Kind::Mixer: v = card_->value(c->itemElements[i], MixerValue::CaptureSwitch, 0) ? 1 : 0; break;
      }
    }
  }
  return true;
}

bool MixerDevice::listTexts(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                            std::vector<MIXERCONTROLDETAILS_LISTTEXT>& texts) const {
  if (controlId < 1 || controlId > controls_.size() || channels < 1) return false;
  const Control& c = controls_[controlId - 1];
  if ((c.kind != Kind::Mux && c.kind != Kind::Mixer) || items != c.info.cMultipleItems) return false;
  const std::vector<Line>& sources = sources_[c.destination];
  std::vector<MIXERCONTROLDETAILS_LISTTEXT> one;
  for (const Line& s : sources) {
    // Every source of a Mux is an item. For a Mixer the source's first element decides, which
    // elementSource put there.
    const bool item = c.kind == Kind::Mux ||
                      std::find(c.itemElements.begin(), c.itemElements.end(), s.elements.front()) != c.itemElements.end();
    if (item) one.push_back({s.info.dwLineID, 0, s.info.szName});
  }
  texts.clear();
  // The same texts are repeated for each channel, matching the layout of controlValues: three
  // items and two channels give six entries.
  for (std::uint32_t ch = 0; ch < channels; ++ch) texts.insert(texts.end(), one.begin(), one.end());
  return true;
}

// All checks come before the first write, so a false return means that nothing was changed. More
// values than needed are accepted and the rest ignored.
bool MixerDevice::setControlValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                                   const std::vector<std::uint32_t>& values) {
  Control* c = findControl(controlId);
  if (!c || channels < 1) return false;
  const bool list = c->kind == Kind::Mux || c->kind == Kind::Mixer;
  if (list && items != c->info.cMultipleItems) return false;
  if (values.size() < static_cast<std::size_t>(channels) * (list ? items : 1)) return false;
  switch (c->kind) {
    case Kind::Volume:
    case Kind::Mute:
      for (std::uint32_t ch = 0; ch < channels; ++ch) {
        const long raw = c->kind == Kind::Volume ? toElementVolume(values[ch], c->minimum, c->maximum) : (values[ch] ? 0 : 1);
        // A single value is meant for the whole control and goes to all channels through -1; with
        // more, each channel gets its own.
        card_->setValue(c->element, c->value, channels == 1 ? -1 : static_cast<int>(ch), raw);
      }
      break;
    case Kind::Mux:
      // One source can be chosen, so the first nonzero item wins: 0, 1, 1 selects item 1. With no
      // item set the choice stays as it is. Only the first channel's values are looked at.
      for (std::uint32_t i = 0; i < items; ++i) {
        if (values[i]) {
          card_->setValue(c->element, c->value, -1, i);
          break;
        }
      }
      break;
    case Kind::Mixer:
      // Takes the first channel's values and writes each switch on all channels of its element.
      for (std::uint32_t i = 0; i < items; ++i) card_->setValue(c->itemElements[i], MixerValue::CaptureSwitch, -1, values[i] ? 1 : 0);
      break;
  }
  return true;
}

// One change can give several notices: an element with volume and switch has two controls, and a
// capture switch also touches the selector. Line notices go out before control notices.
void MixerDevice::onElementChanged(std::size_t element, bool lines) {
  if (lines) {
    for (std::size_t d = 0; d < destinations_.size(); ++d) {
      const auto uses = [&](const Line& l) {
        return std::find(l.elements.begin(), l.elements.end(), element) != l.elements.end();
      };
      if (uses(destinations_[d])) emit lineChanged(handle_, static_cast<int>(destinations_[d].info.dwLineID));
      for (const Line& s : sources_[d])
        if (uses(s)) emit lineChanged(handle_, static_cast<int>(s.info.dwLineID));
    }
  }
  for (const Control& c : controls_) {
    if (c.element == element || std::find(c.itemElements.begin(), c.itemElements.end(), element) != c.itemElements.end())
      emit controlChanged(handle_, static_cast<int>(c.info.dwControlID));
  }
}

// --- cards from a table ----------------------------------------------------------

struct TableMixerSystem::State {
  Card card;
  // Holds just what was set; get() supplies a default for the rest.
  std::map<std::tuple<std::size_t, MixerValue, int>, long> values;
  int opens = 0;
  // The cards opened with notify. A QPointer turns null when its card is destroyed, so a card need
  // not sign off.
  std::vector<QPointer<MixerCard>> open;

  std::size_t index(const std::string& name) const {
    for (std::size_t i = 0; i < card.elements.size(); ++i)
      if (card.elements[i].name == name) return i;
    // One past the end stands for "not found"; get() answers it with 0 and set() ignores it.
    return card.elements.size();
  }
  long get(std::size_t e, MixerValue what, int channel) const {
    if (e >= card.elements.size()) return 0;
    const MixerElement& el = card.elements[e];
    const MixerElement::Part& part =
        what == MixerValue::PlaybackVolume || what == MixerValue::PlaybackSwitch ? el.playback : el.capture;
    // Joined and mono parts and the capture source have one value, kept under channel 0. Otherwise
    // the channel is held to 0..1, so -1 reads the left one.
    const int ch = part.joined || part.channels < 2 || what == MixerValue::CaptureSource ? 0 : std::clamp(channel, 0, 1);
    if (auto at = values.find({e, what, ch}); at != values.end()) return at->second;
    // Until something is set, switches are on, the capture source is item 0 and a volume is in the
    // middle of its range: 0..31 gives 15.
    if (what == MixerValue::PlaybackSwitch || what == MixerValue::CaptureSwitch) return 1;
    if (what == MixerValue::CaptureSource) return 0;
    return (part.minimum + part.maximum) / 2;
  }
  void set(std::size_t e, MixerValue what, int channel, long value) {
    if (e >= card.elements.size()) return;
    for (int ch = 0; ch < 2; ++ch)
      if (channel < 0 || channel == ch) values[{e, what, ch}] = value;
  }
  // Defined after TableMixerCard, whose raise() it calls.
  void signal(std::size_t e, bool element);
};

namespace {

// A view onto the shared State: a value written through one card is read by all others open on it,
// and the State lives until the last of them is gone.
class TableMixerCard : public MixerCard {
 public:
  explicit TableMixerCard(std::shared_ptr<TableMixerSystem::State> state) : state_(std::move(state)) {}
  std::string name() const override { return state_->card.name; }
  std::uint16_t manufacturerId() const override { return state_->card.manufacturerId; }
  std::string captureLineName() const override { return state_->card.captureLineName; }
  std::uint32_t driverVersion() const override { return 1; }
  const std::vector<MixerElement>& elements() const override { return state_->card.elements; }
  long value(std::size_t element, MixerValue what, int channel) override { return state_->get(element, what, channel); }
  void setValue(std::size_t element, MixerValue what, int channel, long value) override {
    state_->set(element, what, channel, value);
    state_->signal(element, false);  // as ALSA tells every handle, the writer's too
  }
  void raise(std::size_t element, bool changedElement) {
    changedElement ? emit elementChanged(element) : emit valueChanged(element);
  }

 private:
  std::shared_ptr<TableMixerSystem::State> state_;
};

}  // namespace

void TableMixerSystem::State::signal(std::size_t e, bool element) {
  // Drops the cards destroyed since the last signal; the loop below uses the pointers without a
  // test. The cast there holds because openCard puts nothing but TableMixerCards in the list.
  std::erase_if(open, [](const QPointer<MixerCard>& c) { return c.isNull(); });
  for (const QPointer<MixerCard>& c : open) static_cast<TableMixerCard*>(c.data())->raise(e, element);
}

TableMixerSystem::TableMixerSystem(std::vector<Card> cards) {
  for (Card& card : cards) {
    auto state = std::make_shared<State>();
    state->card = std::move(card);
    cards_.push_back(std::move(state));
  }
}

TableMixerSystem::~TableMixerSystem() = default;

std::unique_ptr<MixerCard> TableMixerSystem::openCard(int id, bool notify) {
  if (id < 0 || id >= deviceCount()) return nullptr;
  State& state = *cards_[static_cast<std::size_t>(id)];
  // Counted before the refusal, so refused attempts are included. With refusedOpens at 2, the
  // first two calls fail, the third succeeds and opens is 3.
  ++state.opens;
  if (state.card.refusedOpens > 0) {
    --state.card.refusedOpens;
    return nullptr;
  }
  auto card = std::make_unique<TableMixerCard>(cards_[static_cast<std::size_t>(id)]);
  if (notify) state.open.emplace_back(card.get());
  return card;
}

// A card number out of range throws std::out_of_range from at(), while an unknown element reads as
// 0.
long TableMixerSystem::get(int card, const std::string& element, MixerValue what, int channel) const {
  const State& state = *cards_.at(static_cast<std::size_t>(card));
  return state.get(state.index(element), what, channel);
}

void TableMixerSystem::set(int card, const std::string& element, MixerValue what, int channel, long value) {
  State& state = *cards_.at(static_cast<std::size_t>(card));
  state.set(state.index(element), what, channel, value);
  state.signal(state.index(element), false);
}

// Raises an element change rather than a value change, so a device reports the lines as well as
// the controls. An unknown name changes nothing and raises nothing.
void TableMixerSystem::setActive(int card, const std::string& element, bool active) {
  State& state = *cards_.at(static_cast<std::size_t>(card));
  const std::size_t e = state.index(element);
  if (e >= state.card.elements.size()) return;
  state.card.elements[e].active = active;
  state.signal(e, true);
}

int TableMixerSystem::opens(int card) const { return cards_.at(static_cast<std::size_t>(card))->opens; }

}  // namespace platform
