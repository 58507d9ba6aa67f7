/*
 * Creates the media controls for the device windows, or throws if that kind is marked missing. The
 * marks are shared by the whole process and start out clear, so a change affects later creations
 * but not controls that already exist.
 */
#include "configurator/mediafactory.h"

#include "configurator/media/filereader.h"
#include "configurator/media/mediareceiver.h"
#include "configurator/media/mediasender.h"
#include "foundation/error.h"

#include <array>

namespace configurator {

namespace {

// Indexed by MediaControlKind, Sender 0 to FileReader 2; a new kind needs another element.
std::array<bool, 3> missing{};

template <typename Control>
Control* create(MediaControlKind kind, const char* name, QWidget* owner) {
  if (missing[static_cast<std::size_t>(kind)])
    throw foundation::Error(std::string("Class not registered: ") + name);
  // The owner becomes the Qt parent and deletes the control with itself.
  return new Control(owner);
}

}  // namespace

TXJQ_MediaSender* CreateMediaSender(QWidget* owner) {
  return create<TXJQ_MediaSender>(MediaControlKind::Sender, "TXJQ_MediaSender", owner);
}

TXJQ_MediaReceiver* CreateMediaReceiver(QWidget* owner) {
  return create<TXJQ_MediaReceiver>(MediaControlKind::Receiver, "TXJQ_MediaReceiver", owner);
}

TXJQ_FileReader* CreateFileReader(QWidget* owner) {
  return create<TXJQ_FileReader>(MediaControlKind::FileReader, "TXJQ_FileReader", owner);
}

void SetMediaControlMissing(MediaControlKind kind, bool isMissing) {
  missing[static_cast<std::size_t>(kind)] = isMissing;
}

}  // namespace configurator
