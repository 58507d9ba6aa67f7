#pragma once

#include "agent/chathistoryformat.h"

#include <memory>
#include <string>

namespace chathistory {

// A history file read as this program writes it (what serialize() makes of a
// document), a buffer at a time whatever its size; a message longer than
// kReplayedLength keeps its start and where it lies in the file.
struct Scanned {
  enum How {
    Whole,        // the file, as this program writes it
    Damaged,      // cut short or followed by what is no XML: the messages read whole
    OtherLayout,  // for the XML reader
  } how = OtherLayout;
  Document document;
  std::string error;     // Damaged: why
  bool written = false;  // Whole: byte for byte what serialize() makes of it
};

Scanned scanOwnLayout(const std::shared_ptr<const OpenFile>& file);

}  // namespace chathistory
