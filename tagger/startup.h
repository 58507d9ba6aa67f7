#pragma once

#include "tagger/mttagger.h"

#include <QStringList>

#include <memory>

namespace tagger {

// The tagger as its program starts: what killed taggers of this user left in
// the temporary folder removed, the window shown and, as a desktop opens a
// file with its program, the presentation the command line names (the first
// argument after the program's own name) opened once the window shows. None
// when another tagger or the media client runs.
std::unique_ptr<TMtTagger> startTagger(const QStringList& arguments);

}  // namespace tagger
