#include "configurator/windows.h"

#include "configurator/advancedsetup.h"
#include "configurator/communicationwizard.h"
#include "configurator/devicepage.h"
#include "configurator/devicewizard.h"
#include "configurator/interfaceoptions.h"
#include "configurator/typicalsetup.h"

ConfiguratorWindows builtWindows() {
  ConfiguratorWindows w;
  w.typicalSetup = [](TClient_Configuator& o) { return new Ttypical_config(o); };
  w.advancedSetup = [](TClient_Configuator& o) { return new TNon_typical_config(o); };
  w.devicePage = [](TClient_Configuator& o) { return new TConfig(o); };
  w.interfaceOptions = [](Tadvsetup& o) { return new TGenOption_form(o); };
  w.communicationWizard = [](Tadvsetup& o) { return new Tcommunication_form(o); };
  w.deviceWizard = [](Tadvsetup& o) { return new Twizard(o); };
  return w;
}
