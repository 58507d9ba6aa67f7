/*
 * Points the registry variable at a nonexistent path before it initialises the scrambler.
 */
#include "support/developmentkeys.h"

#include "foundation/scrambler.h"

#include <cstdlib>

namespace fuzzsupport {

void useDevelopmentKeys() {
  setenv("QUORVANE_REGISTRY", "/nonexistent/quorvane-fuzz-registry.ini", 1);
  OPAQUE_InitTF();
}

}  // namespace fuzzsupport
