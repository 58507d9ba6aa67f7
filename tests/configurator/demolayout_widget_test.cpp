// Setuvia's "Register components" in the demo's installation, as the README
// sends a newcomer to it: the component files makedemo lays out.
#include "configurator/advancedsetup.h"
#include "configurator/componentnames.h"
#include "configurator/mainwindow.h"
#include "platform/profile.h"
#include "support/boxwatcher.h"
#include "support/demolayout.h"
#include "support/setupdriving.h"
#include "support/tempfolder.h"

#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::ScopedEnv;

// The demo laid out in a folder of the test, with the environment the demo's
// env.sh gives the programs.
struct Demo {
  testsupport::TempFolder root;
  testsupport::DemoLayout layout{root.file("demo")};
  ScopedEnv data{"QUORVANE_DATA_ROOT", layout.dataRoot()};
  ScopedEnv registry{"QUORVANE_REGISTRY", layout.registryPath()};
  ScopedEnv components{"QUORVANE_COMPONENTS", ""};
};

TEST(DemoLayout, RegisterComponentsRegistersEveryComponentWithoutABox) {
  Demo demo;
  ASSERT_TRUE(demo.layout.laidOut());
  TClient_Configuator main(demo.layout.clientFolder());
  TNon_typical_config window(main);
  window.show();
  testsupport::child<QTabWidget>(window, "main")->setCurrentWidget(testsupport::child<QWidget>(window, "component"));
  const auto registered = [&](const char* name) {
    return platform::Profile(demo.layout.dataRoot() + "/quorvane/components.ini").readString("Components", name, "(none)");
  };

  for (const bool unregister : {false, true}) {
    SCOPED_TRACE(unregister ? "unregister" : "register");
    testsupport::BoxWatcher boxes;
    testsupport::click(window, unregister ? "UnReg_comp_btn" : "Reg_comp_btn");
    EXPECT_TRUE(boxes.messages().isEmpty()) << boxes.messages().join('\n').toStdString();
    for (const char* name : configurator::kComponentNames)
      EXPECT_EQ(registered(name), unregister ? "(none)" : demo.layout.clientFolder() + "Components/" + name) << name;
  }
}

}  // namespace
