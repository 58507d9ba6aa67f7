#pragma once

namespace fuzzsupport {

// Initialises the scrambler with the development keys: no installation file
// decides what a run sees.
void useDevelopmentKeys();

}  // namespace fuzzsupport
