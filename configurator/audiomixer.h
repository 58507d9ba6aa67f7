#pragma once

#include "platform/mixer.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace configurator {

class TAudioMixer;

// A list of the line tree that owns its items. A position outside the list,
// negative ones too, gives no item.
template <typename T>
class TPointerList {
 public:
  int Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  T* Get(int index) const { return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr; }
  int Count() const { return static_cast<int>(items_.size()); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<T>> items_;
};

// The controls of one line, read when the line tree is built.
class TMixerControls {
 public:
  TMixerControls(platform::MixerDevice& device, const platform::MIXERLINE& line);
  int Count() const { return static_cast<int>(controls_.size()); }
  const platform::MIXERCONTROL* Get(int index) const {
    return index >= 0 && index < Count() ? &controls_[static_cast<std::size_t>(index)] : nullptr;
  }

 private:
  std::vector<platform::MIXERCONTROL> controls_;
};

// A source line of a destination.
struct TMixerConnection {
  TAudioMixer* Mixer;
  platform::MIXERLINE Data;
  TMixerControls Controls;
};
using TMixerConnections = TPointerList<TMixerConnection>;

struct TMixerDestination {
  TAudioMixer* Mixer;
  platform::MIXERLINE Data;
  TMixerControls Controls;
  TMixerConnections Connections;
};
using TMixerDestinations = TPointerList<TMixerDestination>;

// The sound-card mixer of the device windows: one device open at a time, its
// tree of destination lines, their source lines and the controls of each, the
// volumes and the mute or recording-select states, and the device's change
// notifications as two events. Main thread only; no operation raises.
class TAudioMixer : public QObject {
  Q_OBJECT

 public:
  using TMixerChange = std::function<void(TAudioMixer* Sender, int MixerH, int ID)>;

  explicit TAudioMixer(QObject* owner = nullptr, platform::MixerSystem& system = platform::mixerSystem());
  ~TAudioMixer() override;

  int MixerCount() const { return mixerCount_; }
  int MixerId() const { return mixerId_; }
  // Opens that device and builds its line tree anew; a value outside
  // 0..MixerCount - 1 is ignored and the open device stays.
  void SetMixerId(int value);
  int MixerHandle() const { return device_ ? device_->handle() : 0; }
  const platform::MIXERCAPS& MixerCaps() const { return caps_; }
  // Absent once CloseMixer ran; empty when no device could be opened.
  TMixerDestinations* Destinations() const { return destinations_.get(); }

  std::uint32_t DriverVersion() const { return caps_.vDriverVersion; }
  std::uint16_t ProductId() const { return caps_.wPid; }
  int NumberOfLine() const { return static_cast<int>(caps_.cDestinations); }
  QString Manufacturer() const { return manufacturer_; }
  QString ProductName() const { return QString::fromStdString(caps_.szPname); }

  void CloseMixer();

  // Connection -1 is the destination line itself. False only when the
  // destination or connection does not exist.
  bool GetVolume(int destination, int connection, int& left, int& right, int& mute, bool& stereo,
                 bool& volumeDisabled, bool& muteDisabled, bool& isSelect);
  // -1 in left leaves the volume, in right means left, in mute leaves the
  // mute or selection; mute 1 on a line reached through a recording selector
  // selects it.
  bool SetVolume(int destination, int connection, int left, int right, int mute);

  TMixerChange OnLineChange;
  TMixerChange OnControlChange;

 private:
  bool openDevice(int id);
  // The line of that destination and connection; nullptr when missing.
  const platform::MIXERLINE* line(int destination, int connection, const TMixerControls** controls) const;
  std::uint32_t channelsOf(const platform::MIXERCONTROL& control, const platform::MIXERLINE& line) const;
  // The position of the connection in the selector's items, or -1.
  int selectorItem(const platform::MIXERCONTROL& control, std::uint32_t channels, std::uint32_t items,
                   std::uint32_t lineId) const;

  platform::MixerSystem& system_;
  int mixerCount_ = 0;
  int mixerId_ = -1;
  std::unique_ptr<platform::MixerDevice> device_;
  platform::MIXERCAPS caps_;
  QString manufacturer_;
  std::unique_ptr<TMixerDestinations> destinations_;
};

}  // namespace configurator
