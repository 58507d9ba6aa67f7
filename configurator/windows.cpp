#include "configurator/windows.h"

#include "configurator/devicepage.h"
#include "configurator/devicewizard.h"

ConfiguratorWindows builtWindows() {
  ConfiguratorWindows windows;
  windows.devicePage = [](TClient_Configuator& o) { return new TConfig(o); };
  windows.deviceWizard = [](Tadvsetup& o) { return new Twizard(o); };
  return windows;
}
