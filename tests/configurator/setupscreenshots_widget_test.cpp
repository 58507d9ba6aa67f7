/*
 * Takes pictures of the setup windows and wizards, page by page, and expects no problem to be
 * reported for them. A test starts a configurator in one language, writes the settings the pages
 * should show and has them loaded, then builds the window and steps through its tabs or named
 * pages. The order matters: the settings must be loaded before the window that shows them is
 * built.
 */
#include "configurator/advancedsetup.h"
#include "configurator/communicationwizard.h"
#include "configurator/hub.h"
#include "configurator/interfaceoptions.h"
#include "configurator/mainwindow.h"
#include "configurator/typicalsetup.h"
#include "platform/sysinfo.h"
#include "support/boxwatcher.h"
#include "support/screenshot.h"
#include "support/setupdriving.h"
#include "support/windowmanager.h"

#include <QDir>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using testsupport::child;
using testsupport::click;
using testsupport::screenshotProblems;
using testsupport::StartedConfigurator;

std::string joined(const QStringList& problems) { return problems.join('\n').toStdString(); }

// Each window in English and French, the longest of the four.
constexpr int kLanguages[] = {0, 3};

// Returns the preparation step for a configurator to be started. The language is captured by
// value, because the step runs after this function has returned.
auto inLanguage(int language) {
  return [language](testsupport::ConfiguratorInstallation& install) {
    install.setKey("LANGUAGE", "INDEX", std::to_string(language));
    // mkpath makes missing parent folders too and also succeeds when the folder is already there.
    for (const char* skin : {"Standard", "Blue"})
      ASSERT_TRUE(QDir().mkpath(QString::fromStdString(install.dataFolder() + "med/" + skin)));
  };
}

TEST(SetupScreenshots, BasicSetupTabs) {
  if (!testsupport::runsUnderXvfb()) return;
  testsupport::WindowManager openbox;
  ASSERT_TRUE(openbox.runs()) << openbox.problem();
  for (const int language : kLanguages) {
    StartedConfigurator started(inLanguage(language));
    started.install.setKey("COMMUNICATION", "Type", "0");
    started.install.setKey("COMMUNICATION", "Mode", "1");
    started.install.setKey("FERROLINKTUNNEL", "USE_PROXY", "1");
    // As the agent stores it.
    started.install.setKey("FERROLINKTUNNEL", "PROXY_ADDR", "proxy.quorvane.com");
    // The keys were written after the configurator had started, so the settings are loaded again
    // to take them in.
    started.main->FIniManager->Load();
    Ttypical_config window(*started.main);
    auto* tabs = child<QTabWidget>(window, "main");
    // The count comes from the window itself, so a tab added later gets its picture without a
    // change here.
    for (int tab = 0; tab < tabs->count(); ++tab) {
      tabs->setCurrentIndex(tab);
      EXPECT_EQ(joined(screenshotProblems(window, QStringLiteral("basic-%1-tab%2").arg(language).arg(tab), {"Image1"})), "")
          << "language " << language << ", tab " << tab;
    }
  }
}

TEST(SetupScreenshots, BasicSetupLockedByTheTunnel) {
  if (!testsupport::runsUnderXvfb()) return;
  StartedConfigurator started(inLanguage(0));
  started.install.setKey("COMMUNICATION", "DGRAMTUNNEL", "1");
  // Without this the window would be built on the settings loaded at the start, before the tunnel
  // key was written.
  started.main->FIniManager->Load();
  Ttypical_config window(*started.main);
  EXPECT_EQ(joined(screenshotProblems(window, QStringLiteral("basic-tunnel"), {"Image1"})), "");
}

TEST(SetupScreenshots, CommunicationWizardQuestionAndReport) {
  if (!testsupport::runsUnderXvfb()) return;
  for (const int language : kLanguages) {
    StartedConfigurator started(inLanguage(language));
    // The wizard is built on the hub and the hub on the main window; declared in this order, each
    // goes before the one it was built on.
    Tadvsetup hub(*started.main);
    Tcommunication_form wizard(hub);
    auto* pages = child<QStackedWidget>(wizard, "comm_Pages");
    for (const char* page : {"welcome_page", "connection_mode_auto", "connection_type_xjq", "change_proxy",
                             "RP_http_proxy"}) {
      // The page is put in front directly, so no question has to be answered to reach the report.
      pages->setCurrentWidget(child<QWidget>(wizard, page));
      EXPECT_EQ(joined(screenshotProblems(wizard, QStringLiteral("comm-%1-%2").arg(language).arg(page), {"Image1"})), "")
          << "language " << language << ", " << page;
    }
  }
}

TEST(SetupScreenshots, InterfaceOptionsQuestionAndReport) {
  if (!testsupport::runsUnderXvfb()) return;
  for (const int language : kLanguages) {
    StartedConfigurator started(inLanguage(language));
    Tadvsetup hub(*started.main);
    TGenOption_form wizard(hub);
    auto* pages = child<QStackedWidget>(wizard, "GenOpt_Pages");
    // Two questions, the skin page and the report are picked by their object names, independent of
    // their order in the stack.
    for (const char* page : {"language_page", "change_lang_page", "skin_page", "final_report"}) {
      pages->setCurrentWidget(child<QWidget>(wizard, page));
      EXPECT_EQ(joined(screenshotProblems(wizard, QStringLiteral("options-%1-%2").arg(language).arg(page), {"Image1"})), "")
          << "language " << language << ", " << page;
    }
  }
}

TEST(SetupScreenshots, ExpertSetupPages) {
  if (!testsupport::runsUnderXvfb()) return;
  // A fixed table with a loopback and a private address replaces the machine's own, so the
  // pictures do not depend on where the test runs.
  platform::setAddressTableSource([] {
    platform::AddressTableRead table;
    table.rows = {{{127, 0, 0, 1}, 1, {255, 0, 0, 0}}, {{192, 168, 1, 20}, 2, {255, 255, 255, 0}}};
    return table;
  });
  for (const int language : kLanguages) {
    StartedConfigurator started(inLanguage(language));
    platform::Profile routes(started.install.dataFile("RouteZT.ini"));
    // The lists end in a comma, just as the routing page saves them, and hold two routes matched
    // by position.
    routes.writeString("ROUTING", "host", "10.1.0.0,10.2.0.0,");
    routes.writeString("ROUTING", "mask", "255.255.0.0,255.255.255.0,");
    routes.writeString("ROUTING", "gateway", "192.168.1.1,192.168.1.2,");
    // The routes must be in the file before this call, and the window is built only after it.
    started.main->FIniManager->Load();
    TNon_typical_config window(*started.main);
    auto* tabs = child<QTabWidget>(window, "main");
    for (int tab = 0; tab < tabs->count(); ++tab) {
      tabs->setCurrentIndex(tab);
      // The picture is named after the page's object name and not its number, so the name still
      // fits when the tabs change places.
      EXPECT_EQ(joined(screenshotProblems(window, QStringLiteral("expert-%1-%2").arg(language).arg(tabs->currentWidget()->objectName()), {"Image1"})), "")
          << "language " << language << ", tab " << tab;
    }
  }
  // The source is set for the whole process and would outlive this test, so the fixed table is
  // taken out again for the tests that follow.
  platform::setAddressTableSource({});
}

}  // namespace
