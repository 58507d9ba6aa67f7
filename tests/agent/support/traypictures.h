#pragma once

#include <QColor>
#include <QIcon>

#include <string>

namespace agenttest {

// The tray's six pictures, each a square of a colour of its own, written into
// a skin folder (a copy: AgentFixture::CopySkin), so a test tells by the
// icon's colour which presence the tray shows.
void WriteTrayPictures(const std::string& skinFolder);
QColor TrayColour(int presence);
// The colour in the middle of an icon; invalid for an icon without a picture.
QColor ColourOf(const QIcon& icon);

}  // namespace agenttest
