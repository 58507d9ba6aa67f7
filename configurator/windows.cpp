/*
 * Supplies the set of window factories, all of them left empty.
 */
#include "configurator/windows.h"

ConfiguratorWindows builtWindows() {
  ConfiguratorWindows windows;
  return windows;
}
