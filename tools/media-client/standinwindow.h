#pragma once

#include "tools/media-client/commandline.h"

#include <QWidget>

#include <memory>

// For a person watching the demo: a small window that says which conference
// the stand-in runs; its button ends the stand-in as the real client's hang-up
// would.
namespace mediaclient {

std::unique_ptr<QWidget> showStandInWindow(const Command& command);

}  // namespace mediaclient
