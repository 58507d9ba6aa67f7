#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The sound-card mixer as the configurator's device windows know it: devices
// with destination lines, their source lines and the controls of each line,
// read and written as the Windows mixer calls do. Underneath, one device is one
// sound card's simple mixer: destination 0 "Playback" holds the master volume
// and switch and has the other playback elements as sources; the next
// destination "Capture" holds the capture volume and switch and the recording
// selector, and has the capture elements (or the items of an enumerated capture
// source) as sources. Volumes run from 0 to 65535 over each element's range.

inline constexpr std::uint32_t MIXERLINE_TARGETTYPE_UNDEFINED = 0;
inline constexpr std::uint32_t MIXERLINE_TARGETTYPE_WAVEOUT = 1;
inline constexpr std::uint32_t MIXERLINE_TARGETTYPE_WAVEIN = 2;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 0x4;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_DST_WAVEIN = 0x7;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED = 0x1000;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_LINE = 0x1002;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE = 0x1003;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
inline constexpr std::uint32_t MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUTE = 0x20010002;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MIXER = 0x71010001;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLTYPE_MUX = 0x70010001;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_MASK = 0xF0000000;
inline constexpr std::uint32_t MIXERCONTROL_CT_CLASS_LIST = 0x70000000;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_UNIFORM = 0x1;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_MULTIPLE = 0x2;
inline constexpr std::uint32_t MIXERCONTROL_CONTROLF_DISABLED = 0x80000000;
inline constexpr std::uint32_t kMixerVolumeMax = 65535;

struct MIXERCAPS {
  std::uint16_t wMid = 0;  // no maker is named on Linux
  std::uint16_t wPid = 0;
  std::uint32_t vDriverVersion = 0;
  std::string szPname;  // the card's name
  std::uint32_t cDestinations = 0;
};

struct MIXERLINE {
  std::uint32_t dwDestination = 0;
  std::uint32_t dwSource = 0;
  std::uint32_t dwLineID = 0;
  std::uint32_t fdwLine = 0;
  std::uint32_t dwComponentType = 0;
  std::uint32_t cChannels = 0;
  std::uint32_t cConnections = 0;
  std::uint32_t cControls = 0;
  std::string szShortName;
  std::string szName;
  struct {
    std::uint32_t dwType = MIXERLINE_TARGETTYPE_UNDEFINED;
    std::string szPname;
  } Target;
};

struct MIXERCONTROL {
  std::uint32_t dwControlID = 0;
  std::uint32_t dwControlType = 0;
  std::uint32_t fdwControl = 0;
  std::uint32_t cMultipleItems = 0;
  std::string szShortName;
  std::string szName;
  std::uint32_t dwMinimum = 0;
  std::uint32_t dwMaximum = 0;
  std::uint32_t cSteps = 0;
};

struct MIXERCONTROLDETAILS_LISTTEXT {
  std::uint32_t dwParam1 = 0;  // the line id of the source the item selects
  std::uint32_t dwParam2 = 0;
  std::string szName;
};

// Linear between an element's range and 0..65535; every step of a range of
// up to 65536 steps reads back as the step it was written from.
std::uint32_t toMixerVolume(long raw, long minimum, long maximum);
long toElementVolume(std::uint32_t volume, long minimum, long maximum);

// --- one sound card's simple mixer -------------------------------------------

struct MixerElement {
  struct Part {
    bool volume = false;
    bool switched = false;  // has an on/off switch
    int channels = 0;       // 1 mono, 2 stereo
    bool joined = false;    // all channels move together
    long minimum = 0;
    long maximum = 0;
  };
  std::string name;
  bool active = true;
  Part playback;
  Part capture;
  std::vector<std::string> captureSource;  // items of an enumerated capture source
};

enum class MixerValue { PlaybackVolume, PlaybackSwitch, CaptureVolume, CaptureSwitch, CaptureSource };

// A card's elements, in a fixed order while it is open; values are raw (a
// switch 1 on, a source the item's position).
class MixerCard : public QObject {
  Q_OBJECT

 public:
  virtual std::string name() const = 0;
  virtual std::uint16_t manufacturerId() const { return 0; }
  virtual std::uint32_t driverVersion() const = 0;
  virtual const std::vector<MixerElement>& elements() const = 0;
  virtual long value(std::size_t element, MixerValue what, int channel) = 0;
  // A negative channel sets every channel.
  virtual void setValue(std::size_t element, MixerValue what, int channel, long value) = 0;

 signals:
  // Something outside changed an element: a value, or whether it is active.
  void valueChanged(std::size_t element);
  void elementChanged(std::size_t element);
};

// The cards of the machine.
class MixerSystem {
 public:
  virtual ~MixerSystem() = default;
  virtual int deviceCount() = 0;
  // nullptr when the card cannot be opened; `notify` asks for change signals.
  virtual std::unique_ptr<MixerCard> openCard(int id, bool notify) = 0;
};

// The system every module uses: ALSA's unless a test has set another.
MixerSystem& mixerSystem();
// nullptr puts ALSA's back. The system set must outlive its use.
void setMixerSystem(MixerSystem* system);

// --- an open device as the mixer calls see it --------------------------------

class MixerDevice : public QObject {
  Q_OBJECT

 public:
  // nullptr when the card cannot be opened (mixerOpen failed).
  static std::unique_ptr<MixerDevice> open(MixerSystem& system, int id, bool notify);
  ~MixerDevice() override;

  int handle() const { return handle_; }
  const MIXERCAPS& caps() const { return caps_; }
  bool destinationLine(std::uint32_t destination, MIXERLINE& line) const;
  bool sourceLine(std::uint32_t destination, std::uint32_t source, MIXERLINE& line) const;
  bool lineControls(std::uint32_t lineId, std::vector<MIXERCONTROL>& controls) const;
  // Values are channels x items (items 0 counts as 1), channel by channel.
  bool controlValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                     std::vector<std::uint32_t>& values);
  bool listTexts(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                 std::vector<MIXERCONTROLDETAILS_LISTTEXT>& texts) const;
  bool setControlValues(std::uint32_t controlId, std::uint32_t channels, std::uint32_t items,
                        const std::vector<std::uint32_t>& values);

 signals:
  // Queued to the event loop, as the mixer's window messages are.
  void lineChanged(int handle, int lineId);
  void controlChanged(int handle, int controlId);

 private:
  enum class Kind { Volume, Mute, Mux, Mixer };
  struct Control {
    MIXERCONTROL info;
    Kind kind;
    std::size_t element = 0;
    MixerValue value = MixerValue::PlaybackVolume;
    long minimum = 0;
    long maximum = 0;
    std::vector<std::size_t> itemElements;  // Mixer: the element each item switches
    std::uint32_t destination = 0;          // selectors: whose sources the items are
  };
  static constexpr std::size_t kNoElement = static_cast<std::size_t>(-1);
  struct Line {
    MIXERLINE info;
    std::vector<std::size_t> controls;  // positions in controls_
    std::vector<std::size_t> elements;  // the elements it stands for
  };

  explicit MixerDevice(std::unique_ptr<MixerCard> card);
  void build();
  Line& addLine(std::vector<Line>& into, const MIXERLINE& info);
  void addControl(Line& line, Kind kind, std::size_t element, MixerValue value);
  const Line* findLine(std::uint32_t lineId) const;
  Control* findControl(std::uint32_t controlId);
  void onElementChanged(std::size_t element, bool lines);

  std::unique_ptr<MixerCard> card_;
  int handle_;
  MIXERCAPS caps_;
  std::vector<Line> destinations_;
  std::vector<std::vector<Line>> sources_;
  std::vector<Control> controls_;
};

// --- a machine of cards from a table, for tests ------------------------------

// Its cards keep their values between opens, as a real card does; a test
// changes a value from outside with set(), which signals the open cards.
class TableMixerSystem : public MixerSystem {
 public:
  struct Card {
    std::string name;
    std::vector<MixerElement> elements;
    int refusedOpens = 0;  // this many opens fail first
    std::uint16_t manufacturerId = 0;
  };
  explicit TableMixerSystem(std::vector<Card> cards);
  ~TableMixerSystem() override;

  int deviceCount() override { return static_cast<int>(cards_.size()); }
  std::unique_ptr<MixerCard> openCard(int id, bool notify) override;

  // Raw values; volumes start at their middle, switches on, sources at item 0.
  long get(int card, const std::string& element, MixerValue what, int channel = 0) const;
  void set(int card, const std::string& element, MixerValue what, int channel, long value);
  void setActive(int card, const std::string& element, bool active);
  int opens(int card) const;

  struct State;

 private:
  std::vector<std::shared_ptr<State>> cards_;
};

}  // namespace platform
