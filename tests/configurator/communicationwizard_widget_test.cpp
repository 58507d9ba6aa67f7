/*
 * Drives the communication wizard through its buttons and compares what it shows and stores with
 * tables of expected pages and settings. Wizard starts the configurator over chosen settings,
 * opens the form and notes which keys of the settings file change afterwards. Server and proxy
 * details are written by the step that asks for them, while the mode and the use of a proxy wait
 * for the finishing button. Other tests cover refused input, a settings file that can't be
 * written, the welcome page's timer, the focus and the way the hub opens the form.
 */
#include "configurator/communicationwizard.h"
#include "configurator/configtexts.h"
#include "configurator/hub.h"
#include "configurator/mainwindow.h"
#include "support/boxwatcher.h"
#include "support/screenshot.h"
#include "support/setupdriving.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::BoxWatcher;
using testsupport::child;
using testsupport::click;
using testsupport::StartedConfigurator;
using Keys = std::map<std::string, std::string>;

// The wizard opened from the hub over stored settings.
class Wizard {
 public:
  explicit Wizard(const Keys& stored)
      : started([&](testsupport::ConfiguratorInstallation& install) { testsupport::storeInEnglish(install, stored); }),
        hub(*started.main),
        form(hub),
        changes(started.install) {
    form.show();
  }
  QString page() const { return child<QStackedWidget>(form, "comm_Pages")->currentWidget()->objectName(); }
  // Gives only the keys whose value differs, as "old -> new" under lower-case names. A key written
  // again with the same value does not appear, so an empty map means that nothing has changed.
  Keys changed() const { return changes.changed(); }
  void type(const char* edit, const QString& text) { testsupport::type(child<QLineEdit>(form, edit), text); }

  // The order of these members matters, because they are built from top to bottom and destroyed in
  // reverse. The hub needs the started main window and the form needs the hub. The change watcher
  // comes last, so that what loading writes to the file is not counted as an answer of the user.
  StartedConfigurator started;
  Tadvsetup hub;
  Tcommunication_form form;
  testsupport::ClientSettingsChanges changes;
};

struct Press {
  const char* button;
  const char* pageAfter;  // "" once the wizard has closed
  std::vector<std::pair<const char*, const char*>> typed = {};  // edit and text, before the press
  // Left out, the changes are not looked at after this press. It is given where a step has to
  // write at once and not at the end.
  std::optional<Keys> changedSoFar = std::nullopt;
};

struct Path {
  const char* name;
  Keys stored;
  std::vector<Press> presses;
  Keys changedAtTheEnd;
};

// GoogleTest uses this to print a parameter; without it a Path would appear as raw bytes.
void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }

// Keys as Wizard::changed reports them. The stored settings in the tables spell the same keys in
// mixed case.
const char* const kServer = "krwbconfighdw/wspipadrstalk";
const char* const kType = "communication/type";
const char* const kMode = "communication/mode";
const char* const kUseProxy = "ferrolinktunnel/use_proxy";
const char* const kProxyAddress = "ferrolinktunnel/proxy_addr";
const char* const kProxyPort = "ferrolinktunnel/proxy_port";

// The section each page says it belongs to; the welcome page has none.
QString sectionOfPage(const QString& page) {
  static const std::map<QString, int> sections = {
      {"server_configuration", 363}, {"change_server_config", 363}, {"connection_mode_auto", 364},
      {"connection_mode_manual", 364}, {"connection_type_xjq", 365},  {"connection_type_http", 365},
      {"use_proxy", 366},             {"proxy_configuration", 366},  {"change_proxy", 366},
      {"report_page_auto", 367},      {"report_page_xjq", 367},      {"RP_Http_NoProxyy", 367},
      {"RP_http_proxy", 367},
  };
  const auto found = sections.find(page);
  // A page missing from the map counts as one without a section. A new page therefore has to be
  // added here, or its section label fails the comparison.
  return found == sections.end() ? QString() : ConfigText(found->second, 0);
}

// The section the shown page shows, as the user reads it.
QString shownSection(const Wizard& wizard) {
  QStringList shown;
  for (const QLabel* label : child<QStackedWidget>(wizard.form, "comm_Pages")->currentWidget()->findChildren<QLabel*>())
    if (label->objectName().endsWith(QLatin1String("_section")) && label->isVisible()) shown << label->text();
  // Joining the texts makes a second visible label show up as "a + b", which can't equal the
  // single expected section.
  return shown.join(" + ");
}

class CommunicationPaths : public testing::TestWithParam<Path> {};

TEST_P(CommunicationPaths, EachPressShowsItsPageAndTheEndWritesTheAnswers) {
  // Watches from before the wizard is built, so a message box during loading would also be noticed
  // at the end.
  BoxWatcher boxes;
  const Path& path = GetParam();
  Wizard wizard(path.stored);
  EXPECT_EQ(wizard.page(), "welcome_page");
  for (const Press& press : path.presses) {
    SCOPED_TRACE(press.button);
    for (const auto& [edit, text] : press.typed) wizard.type(edit, QString::fromLatin1(text));
    click(wizard.form, press.button);
    // Tests the first character: the empty string stands for a press that closes the wizard, after
    // which there is no page to compare.
    if (*press.pageAfter) {
      EXPECT_EQ(wizard.page(), press.pageAfter);
      EXPECT_EQ(shownSection(wizard), sectionOfPage(wizard.page()));
    } else {
      EXPECT_FALSE(wizard.form.isVisible());
    }
    if (press.changedSoFar) {
      EXPECT_EQ(wizard.changed(), *press.changedSoFar);
    }
  }
  EXPECT_EQ(wizard.changed(), path.changedAtTheEnd);
  EXPECT_THAT(boxes.messages(), IsEmpty());
}

// Y does not mean the same on every page: server_Y and proxy_Y keep what is shown, whereas auto_Y,
// manual_Y, xjq_Y and http_Y-type questions ask about a change, so auto_N keeps the automatic
// type. Without stored keys the type is 1 (automatic), the mode 0 and the proxy off. Type 0 leads
// to the manual page, then mode 0 to the xjq page and mode 1 to the http page. An answer taken
// back leaves no trace: in "ProxyYesThenNoWritesNoProxy" only the mode ends up changed.
const Path kPaths[] = {
    {"AutomaticKeptWritesTypeOneAndClearsModeAndProxy",
     {{"COMMUNICATION/Mode", "1"}, {"FERROLINKTUNNEL/USE_PROXY", "1"}},
     {{"welcome_next_btn", "server_configuration"},
      {"server_Y_btn", "connection_mode_auto"},
      {"auto_N_btn", "report_page_auto"},
      {"RP_auto_finish", ""}},
     {{kMode, "1 -> 0"}, {kUseProxy, "1 -> 0"}}},
    {"ServerChangedOnPageTwoWritesOnlyTheServerAndKeepsTheType",
     {},
     {{"welcome_next_btn", "server_configuration"},
      {"server_N_btn", "change_server_config"},
      {"change_server_next", "connection_mode_auto", {{"server_ip", "10.0.0.7"}},
       Keys{{kServer, "192.168.10.10 -> 10.0.0.7"}}},
      {"auto_N_btn", "report_page_auto"},
      {"RP_auto_finish", ""}},
     {{kServer, "192.168.10.10 -> 10.0.0.7"}}},
    {"ServerChangedInTheManualTypeGoesOnToTheManualPage",
     {{"COMMUNICATION/Type", "0"}},
     {{"welcome_next_btn", "server_configuration"},
      {"server_N_btn", "change_server_config"},
      {"change_server_next", "connection_mode_manual", {{"server_ip", "conf.example.org"}}},
      {"manual_N_btn", "connection_type_xjq"},
      {"xjq_N_btn", "report_page_xjq"},
      {"Xjq_finish", ""}},
     {{kServer, "192.168.10.10 -> conf.example.org"}}},
    {"SwitchingToManualWritesTypeZeroAtOnceAndNothingElse",
     {{"COMMUNICATION/Mode", "1"}, {"FERROLINKTUNNEL/USE_PROXY", "1"}},
     {{"welcome_next_btn", "server_configuration"},
      {"server_Y_btn", "connection_mode_auto"},
      {"auto_Y_btn", "connection_type_http", {}, Keys{{kType, "1 -> 0"}}},
      {"http_N_btn", "use_proxy"},
      {"use_proxy_Y_btn", "proxy_configuration"},
      {"proxy_Y_btn", "RP_http_proxy"},
      {"http_finish_btn", ""}},
     {{kType, "1 -> 0"}}},
    {"ProxyYesThenNoWritesNoProxy",
     {{"COMMUNICATION/Type", "0"}},
     {{"welcome_next_btn", "server_configuration"},
      {"server_Y_btn", "connection_mode_manual"},
      {"manual_N_btn", "connection_type_xjq"},
      {"xjq_Y_btn", "use_proxy"},
      {"use_proxy_Y_btn", "proxy_configuration"},
      {"proxy_Y_btn", "RP_http_proxy"},
      {"http_change_mode", "report_page_xjq"},
      {"Xjq_change_mode", "use_proxy"},
      {"use_proxy_N_btn", "RP_Http_NoProxyy"},
      {"Httpn_finish", ""}},
     {{kMode, "0 -> 1"}}},
    {"NewProxyWrittenByItsStepThenAllByDone",
     {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}},
     {{"welcome_next_btn", "server_configuration"},
      {"server_Y_btn", "connection_mode_manual"},
      {"manual_N_btn", "connection_type_http"},
      {"http_N_btn", "use_proxy"},
      {"use_proxy_Y_btn", "proxy_configuration"},
      {"proxy_N_btn", "change_proxy"},
      {"change_proxy_next", "RP_http_proxy", {{"proxy_server", "proxy.example.org"}, {"proxy_port", "80"}},
       Keys{{kProxyAddress, "192.168.10.1 -> proxy.example.org"}, {kProxyPort, "8080 -> 80"}}},
      {"http_finish_btn", ""}},
     {{kProxyAddress, "192.168.10.1 -> proxy.example.org"}, {kProxyPort, "8080 -> 80"}, {kUseProxy, "0 -> 1"}}},
    {"ManualToAutomaticFromTheManualPage",
     {{"COMMUNICATION/Type", "0"}},
     {{"welcome_next_btn", "server_configuration"},
      {"server_Y_btn", "connection_mode_manual"},
      {"manual_Y_btn", "report_page_auto"},
      {"RP_auto_finish", ""}},
     {{kType, "0 -> 1"}}},
    {"TypeChangedFromAReportPageEndsAutomatic",
     {{"COMMUNICATION/Type", "0"}},
     {{"welcome_next_btn", "server_configuration"},
      {"server_Y_btn", "connection_mode_manual"},
      {"manual_N_btn", "connection_type_xjq"},
      {"xjq_N_btn", "report_page_xjq"},
      {"Xjq_change_type", "report_page_auto"},
      {"RP_auto_finish", ""}},
     {{kType, "0 -> 1"}}},
};

INSTANTIATE_TEST_SUITE_P(Wizard, CommunicationPaths, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

// On screen, along every path, each page shows its own section and nothing of
// another page's: every label of the window that carries a section's text is
// looked for in the window's pixels. Each page's picture is kept.
TEST(CommunicationWizard, EachPageOnEveryPathShowsOnScreenItsOwnSectionAlone) {
  if (!testsupport::runsUnderXvfb()) return;
  // Shared by the paths, so a page that lies on several of them is pictured once, while its
  // section is checked on each visit.
  QSet<QString> pictured;
  for (const Path& path : kPaths) {
    SCOPED_TRACE(path.name);
    Wizard wizard(path.stored);
    QList<QLabel*> sectionLabels;
    for (QLabel* label : wizard.form.findChildren<QLabel*>())
      for (const int id : {330, 331, 332, 333, 363, 364, 365, 366, 367})
        if (label->text() == ConfigText(id, 0)) sectionLabels << label;
    // One for each page listed in sectionOfPage, which leaves out the welcome page. Should labels
    // be missing from the list, the search below could overlook them.
    ASSERT_EQ(sectionLabels.size(), 13) << "the section labels of every page";
    QStringList seen, expected;
    // Adds one line to seen and one to expected, so the two lists stay in step and a difference
    // after the path names the page it belongs to.
    const auto look = [&] {
      const QString page = wizard.page();
      if (!pictured.contains(page)) {
        pictured.insert(page);
        EXPECT_EQ(testsupport::screenshotProblems(wizard.form, "comm-forward-" + page, {"Image1"}).join('\n').toStdString(), "")
            << page.toStdString();
      }
      seen << page + ": " + testsupport::drawnTexts(wizard.form, sectionLabels).join(" + ");
      expected << page + ": " + sectionOfPage(page);
    };
    look();
    for (const Press& press : path.presses) {
      for (const auto& [edit, text] : press.typed) wizard.type(edit, QString::fromLatin1(text));
      click(wizard.form, press.button);
      // The last press of a path closes the form, and there is nothing left to look at.
      if (wizard.form.isVisible()) look();
    }
    EXPECT_EQ(seen.join('\n').toStdString(), expected.join('\n').toStdString());
  }
}

// Reaches each report page, changes the server from it, and comes back to it.
TEST(CommunicationWizard, AServerChangedFromAReportPageReturnsToThatPage) {
  struct Case {
    Keys stored;
    // Buttons that lead from the welcome page to the report page, in the order they are pressed.
    std::vector<const char*> way;
    const char* report;
    const char* change;
    const char* serverLabel;
  };
  const Case cases[] = {
      {{}, {"welcome_next_btn", "server_Y_btn", "auto_N_btn"}, "report_page_auto", "RP_auto_change_server",
       "server_ip_auto"},
      {{{"COMMUNICATION/Type", "0"}}, {"welcome_next_btn", "server_Y_btn", "manual_N_btn", "xjq_N_btn"},
       "report_page_xjq", "Xjq_change_server", "RP_server_lbl"},
      {{{"COMMUNICATION/Type", "0"}},
       {"welcome_next_btn", "server_Y_btn", "manual_N_btn", "xjq_Y_btn", "use_proxy_N_btn"}, "RP_Http_NoProxyy",
       "Httpn_change_server", "HttpN_Server_ip"},
      {{{"COMMUNICATION/Type", "0"}},
       {"welcome_next_btn", "server_Y_btn", "manual_N_btn", "xjq_Y_btn", "use_proxy_Y_btn", "proxy_Y_btn"},
       "RP_http_proxy", "http_change_server", "http_server_ip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    BoxWatcher boxes;
    Wizard wizard(c.stored);
    for (const char* button : c.way) click(wizard.form, button);
    ASSERT_EQ(wizard.page(), c.report);
    click(wizard.form, c.change);
    ASSERT_EQ(wizard.page(), "change_server_config");
    // Coming from a report page there is no earlier step to go back to, so the only way on is to
    // confirm a server.
    EXPECT_FALSE(child<QPushButton>(wizard.form, "change_server_prv")->isEnabled());
    wizard.type("server_ip", QStringLiteral("10.9.9.9"));
    click(wizard.form, "change_server_next");
    EXPECT_EQ(wizard.page(), c.report);
    EXPECT_EQ(child<QLabel>(wizard.form, c.serverLabel)->text(), "10.9.9.9");
    // The last two cases have also answered that the mode should change from xjq to http. That is
    // not in the file yet, because it waits for the finishing button, which isn't pressed here.
    EXPECT_EQ(wizard.changed(), (Keys{{kServer, "192.168.10.10 -> 10.9.9.9"}}));
    EXPECT_THAT(boxes.messages(), IsEmpty());
  }
}

TEST(CommunicationWizard, ProxyPortsOutsideOneTo65535AreRefusedAndNothingIsWritten) {
  // The message for a port out of range is put together from three texts.
  const QString range = ConfigText(377, 0) + ConfigText(144, 0) + ConfigText(402, 0);
  struct Case {
    const char* name;
    QString typed;
    bool pasted;      // set as a paste would, past the key filter
    QString message;  // empty: accepted
    // The port expected in the file, used only when the input is accepted. It can differ from what
    // was typed: "123456" loses its sixth digit and is stored as 12345.
    std::string stored = "";
  };
  const Case cases[] = {
      {"80", "80", false, "", "80"},
      {"1", "1", false, "", "1"},
      {"65535", "65535", false, "", "65535"},
      {"a sixth digit is not taken", "123456", false, "", "12345"},
      {"0", "0", false, range},
      {"65536", "65536", false, range},
      {"blank", "", false, ConfigText(387, 0)},
      {"typed letters never arrive", "abc", false, ConfigText(387, 0)},
      {"pasted letters", "8a", true, range},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxWatcher boxes;
    Wizard wizard(Keys{{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}});
    for (const char* button : {"welcome_next_btn", "server_Y_btn", "manual_N_btn", "http_N_btn", "use_proxy_Y_btn",
                               "proxy_N_btn"})
      click(wizard.form, button);
    ASSERT_EQ(wizard.page(), "change_proxy");
    // setText does not pass through the key filter, so "8a" arrives whole and is refused by the
    // check behind the button. Typed letters are dropped one by one, which leaves the field blank
    // and brings the message for a blank field instead.
    if (c.pasted) child<QLineEdit>(wizard.form, "proxy_port")->setText(c.typed);
    else wizard.type("proxy_port", c.typed);
    click(wizard.form, "change_proxy_next");
    if (c.message.isEmpty()) {
      EXPECT_EQ(wizard.page(), "RP_http_proxy");
      EXPECT_THAT(boxes.messages(), IsEmpty());
      // Only the port is new at this point. The address was kept, and the use of the proxy is not
      // written before the finishing button.
      EXPECT_EQ(wizard.changed(), (Keys{{kProxyPort, "8080 -> " + c.stored}}));
    } else {
      EXPECT_EQ(wizard.page(), "change_proxy");
      EXPECT_THAT(boxes.messages(), ElementsAre(c.message));
      EXPECT_EQ(boxes.boxes().back().title, ConfigText(368, 0));
      EXPECT_THAT(wizard.changed(), IsEmpty());
    }
  }
}

TEST(CommunicationWizard, BlankServerOrProxyAddressIsRefused) {
  BoxWatcher boxes;
  Wizard wizard(Keys{{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}});
  click(wizard.form, "welcome_next_btn");
  click(wizard.form, "server_N_btn");
  // Spaces alone count as blank, so the wizard stays on the page and says so.
  wizard.type("server_ip", QStringLiteral("   "));
  click(wizard.form, "change_server_next");
  EXPECT_EQ(wizard.page(), "change_server_config");
  wizard.type("server_ip", QStringLiteral("10.0.0.1"));
  click(wizard.form, "change_server_next");
  for (const char* button : {"manual_N_btn", "http_N_btn", "use_proxy_Y_btn", "proxy_N_btn"}) click(wizard.form, button);
  wizard.type("proxy_server", QString());
  click(wizard.form, "change_proxy_next");
  EXPECT_EQ(wizard.page(), "change_proxy");
  EXPECT_THAT(boxes.messages(), ElementsAre(ConfigText(385, 0), ConfigText(386, 0)));
  // The server accepted at the second attempt remains written even though the proxy step was
  // refused later.
  EXPECT_EQ(wizard.changed(), (Keys{{kServer, "192.168.10.10 -> 10.0.0.1"}}));
}

TEST(CommunicationWizard, WithoutTheSettingsFileEverySaveSaysSoAndNothingIsWritten) {
  BoxWatcher boxes;
  Wizard wizard(Keys{});
  // Removed only after the wizard has loaded its settings, so the pages still follow the defaults
  // and it is the saving that fails.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(wizard.started.install.dataFile("ConfigZT.ini"))));
  click(wizard.form, "welcome_next_btn");
  click(wizard.form, "server_N_btn");
  wizard.type("server_ip", QStringLiteral("10.0.0.1"));
  click(wizard.form, "change_server_next");
  // A failed save is reported but does not hold the user on the page.
  EXPECT_EQ(wizard.page(), "connection_mode_auto");
  click(wizard.form, "auto_Y_btn");
  click(wizard.form, "xjq_N_btn");
  click(wizard.form, "Xjq_finish");
  EXPECT_FALSE(wizard.form.isVisible());
  // One message for each of the three saves: the server step, the switch to the manual type and
  // the finishing button.
  EXPECT_THAT(boxes.messages(), ElementsAre(ConfigText(373, 0), ConfigText(373, 0), ConfigText(373, 0)));
  EXPECT_FALSE(wizard.started.install.hasData("ConfigZT.ini"));
}

TEST(CommunicationWizard, TheWelcomePageLeftAloneMovesOnAndAnEarlyPressStopsItsTimer) {
  {
    Wizard wizard(Keys{});
    auto* timer = child<QTimer>(wizard.form, "CommTimer");
    EXPECT_EQ(timer->interval(), 7000);
    EXPECT_TRUE(timer->isActive());
    // Changing the interval of a running QTimer starts it anew, so the page moves on after 30 ms
    // and the test doesn't have to wait seven seconds.
    timer->setInterval(30);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.page() == "server_configuration"; }, 2000));
    EXPECT_FALSE(timer->isActive());
  }
  {
    Wizard wizard(Keys{});
    auto* timer = child<QTimer>(wizard.form, "CommTimer");
    click(wizard.form, "welcome_next_btn");
    // If the timer kept running, it could later turn the page under a user who has already moved
    // on.
    EXPECT_FALSE(timer->isActive());
    click(wizard.form, "server_N_btn");
    QTest::qWait(100);
    EXPECT_EQ(wizard.page(), "change_server_config");
  }
}

TEST(CommunicationWizard, EachQuestionPageGivesYesTheFocus) {
  Wizard wizard(Keys{{"COMMUNICATION/Type", "0"}});
  wizard.form.activateWindow();
  // Qt reports a focus widget only while one of the application's windows is active, so the checks
  // below need this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard.form));
  // Each press opens the page on which the next pair's button lies, so the order can't be changed.
  // Type 0 with the default mode leads through the manual and xjq pages.
  for (const auto& [button, yes] : {std::pair{"welcome_next_btn", "server_Y_btn"},
                                    std::pair{"server_Y_btn", "manual_Y_btn"},
                                    std::pair{"manual_N_btn", "xjq_Y_btn"},
                                    std::pair{"xjq_Y_btn", "use_proxy_Y_btn"},
                                    std::pair{"use_proxy_Y_btn", "proxy_Y_btn"}}) {
    click(wizard.form, button);
    EXPECT_EQ(QApplication::focusWidget(), child<QPushButton>(wizard.form, yes)) << yes;
  }
}

TEST(CommunicationWizard, TheHubShowsItUnlessItsCreationFailed) {
  BoxWatcher boxes;
  StartedConfigurator started;
  Tadvsetup hub(*started.main);
  hub.show();
  // This configurator was started without the English settings used by Wizard, hence the texts in
  // language 1 from here on.
  EXPECT_TRUE(testsupport::opensModally(hub, "comm_btn", "communication_form", [](QWidget& shown) {
    EXPECT_EQ(shown.windowTitle(), ConfigText(93, 1));  // the templates' language
  }));
  // A settings file that cannot take the keys its load writes back.
  const QString file = QString::fromStdString(started.install.dataFile("ConfigZT.ini"));
  ASSERT_TRUE(QFile::remove(file));
  // A directory under the file's name can't be opened for writing. The file has to be removed
  // first, because mkpath can't create a directory where a file stands.
  ASSERT_TRUE(QDir().mkpath(file));
  EXPECT_FALSE(testsupport::opensModally(hub, "comm_btn", "communication_form"));
  // The hub remembers the failure, and a further press at the end of the test opens no form
  // either.
  EXPECT_TRUE(hub.FCommFailed);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].kind, "TMSGBOX_");
  EXPECT_EQ(boxes.boxes()[0].message, ConfigText(299, 1) + ConfigText(252, 1));
  EXPECT_FALSE(testsupport::opensModally(hub, "comm_btn", "communication_form"));
}

}  // namespace
