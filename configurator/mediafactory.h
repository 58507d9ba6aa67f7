#pragma once

class QWidget;

namespace configurator {

class TXJQ_FileReader;
class TXJQ_MediaReceiver;
class TXJQ_MediaSender;

enum class MediaControlKind { Sender, Receiver, FileReader };

// Where the device windows get the media client's controls. Each creation
// makes a new control owned by `owner`, or raises foundation::Error when the
// installation lacks that control.
TXJQ_MediaSender* CreateMediaSender(QWidget* owner);
TXJQ_MediaReceiver* CreateMediaReceiver(QWidget* owner);
TXJQ_FileReader* CreateFileReader(QWidget* owner);

// Makes that kind of control missing (or present again): an installation
// whose components were never registered.
void SetMediaControlMissing(MediaControlKind kind, bool missing);

}  // namespace configurator
