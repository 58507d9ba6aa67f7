#pragma once

#include <functional>

class QDialog;
class TClient_Configuator;
class Tadvsetup;

// The setup windows the main window and the hub open. Each factory makes a
// new window owned by its opener; a window whose own creation fails reports
// it itself and raises its failure flag on the opener (the main window's
// FConfigFailed, FTypicalFailed, FNonTypicalFailed; the hub's flags), and is
// then not shown. A window this build does not have yet has no factory, and
// its button opens nothing.
struct ConfiguratorWindows {
  std::function<QDialog*(TClient_Configuator& opener)> devicePage;     // TConfig
  std::function<QDialog*(TClient_Configuator& opener)> typicalSetup;   // Ttypical_config
  std::function<QDialog*(TClient_Configuator& opener)> advancedSetup;  // TNon_typical_config
  std::function<QDialog*(Tadvsetup& opener)> deviceWizard;             // Twizard
  std::function<QDialog*(Tadvsetup& opener)> interfaceOptions;         // TGenOption_form
  std::function<QDialog*(Tadvsetup& opener)> communicationWizard;      // Tcommunication_form
};

// The windows of this build.
ConfiguratorWindows builtWindows();
