#pragma once

#include "support/sessionowner.h"

namespace testsupport {

// Writes down, beside the events the owner records, the search, profile,
// group, contact-group, contact-request and update-offer events, one line
// each.
void NoteDirectoryEvents(SessionOwner& owner);

}  // namespace testsupport
