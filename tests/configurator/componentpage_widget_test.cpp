/*
 * Drives the components page of the expert setup with real component files and checks which ones
 * get run, what the user is told and what ends up in the register. Each test lays out a program
 * folder through the callback it hands to Components, then presses the register or unregister
 * button. Results come back by three ways: the message boxes caught by BoxWatcher, the call log
 * that the test libraries write, and the register file. The last test puts a shell script in the
 * tool's place to see that a hanging tool is ended at the time-out and the window still repaints.
 */
#include "configurator/advancedsetup.h"
#include "configurator/mainwindow.h"
#include "platform/profile.h"
#include "support/boxwatcher.h"
#include "support/setupdriving.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

namespace {

using testing::ElementsAre;
using testsupport::BoxWatcher;
using testsupport::child;
using testsupport::click;
using testsupport::ConfiguratorInstallation;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

const std::string kBroken = "not a library\n";

// A component file laid into the program's "Components" folder: a copy of
// one of the test libraries, or plain text.
struct ComponentFile {
  const char* name;
  const char* library;  // nullptr: the text kBroken
};

// Returns void because the ASSERT macros need it; a failed one leaves only this function, and the
// caller goes on. Names in one list must differ, as QFile::copy refuses to overwrite a file that
// is already there.
void layComponents(const ConfiguratorInstallation& install, const std::vector<ComponentFile>& files) {
  const QString folder = QString::fromStdString(install.programFolder()) + "Components/";
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const ComponentFile& f : files) {
    if (f.library) {
      ASSERT_TRUE(QFile::copy(f.library, folder + f.name)) << f.name;
    } else {
      QFile text(folder + f.name);
      ASSERT_TRUE(text.open(QIODevice::WriteOnly));
      text.write(kBroken.data(), static_cast<qint64>(kBroken.size()));
    }
  }
}

// The expert setup's components page, the registration tool beside the
// program, its register and the components' call log in a folder of the test's.
class Components {
 public:
  // The callback is handed on to the building of `started`, so it may use only the installation it
  // is given; the window does not exist yet. Language index 0 selects the English texts that the
  // tests compare with.
  template <class Prepare>
  explicit Components(Prepare prepare)
      : register_("QUORVANE_COMPONENTS", folder.file("components.ini")),
        calls_("QUORVANE_COMPONENT_CALLS", folder.file("calls")),
        started([&](ConfiguratorInstallation& install) {
          install.setKey("LANGUAGE", "INDEX", "0");
          prepare(install);
        }),
        window(*started.main) {
    window.show();
    child<QTabWidget>(window, "main")->setCurrentWidget(child<QWidget>(window, "component"));
  }
  // Opens the register file anew for each question, so an answer reflects what the tool has
  // written since the last click. "(none)" stands for a name without an entry.
  std::string registered(const char* name) const {
    return platform::Profile(folder.file("components.ini")).readString("Components", name, "(none)");
  }
  std::string calls() const { return folder.read("calls"); }

  // The order of these fields matters: the two environment variables take their paths from the
  // folder, the program must start with both set, and the window needs the started main window.
  // Destruction runs the other way round, so the folder goes last.
  TempFolder folder;
  ScopedEnv register_;
  ScopedEnv calls_;
  testsupport::StartedConfigurator started;
  TNon_typical_config window;
};

void installRegistrar(const ConfiguratorInstallation& install) {
  ASSERT_TRUE(QFile::link(REGISTRAR_PATH, QString::fromStdString(install.programFolder()) + "component-registrar"));
}

TEST(ComponentPage, TheKnownNamesInAnyCaseAreRunAndEachFailureIsToldInTurn) {
  const std::vector<ComponentFile> files = {
      {"xjq_datacast2.DLL", WORKING_COMPONENT},
      {"XJQ_QUORVANEVERSION.DLL", WORKING_COMPONENT},
      {"Xjq_FileReader2.dll", nullptr},
      {"XJQ_media2.dll", WORKING_COMPONENT},
      {"xjq_MediaReceiver2.dll", ENTRYLESS_COMPONENT},
      {"XJQ_MediaReceiverLight2.dll", WORKING_COMPONENT},
      {"XJQ_MediaSender2.dll", WORKING_COMPONENT},
      {"xjq_moviesender.dll", WORKING_COMPONENT},
      {"XJQ_ScreenReceiver2.dll", WORKING_COMPONENT},
      {"XJQ_SCREENSENDER2.dll", WORKING_COMPONENT},
      {"XJQ_SessionReader2.dll", WORKING_COMPONENT},
      {"XJQ_SessionWriter2.dll", FAILING_COMPONENT},
      {"xjq_tunnel2.dll", WORKING_COMPONENT},
      {"XJQ_VideoCompressor.AX", WORKING_COMPONENT},
      // Neither is one of the media client's components.
      {"readme.txt", nullptr},
      {"XJQ_Extra2.dll", WORKING_COMPONENT},
  };
  Components page([&](ConfiguratorInstallation& install) {
    installRegistrar(install);
    layComponents(install, files);
  });

  struct Pass {
    const char* button;
    const char* call;  // what each component with its entries notes
    const char* what;
    std::string tunnelRegistered;
  };
  // Registering comes first, so that the second pass has entries to take away: xjq_tunnel2.dll
  // goes from its full path to "(none)". The path keeps the spelling the file has on disk.
  const Pass passes[] = {
      {"Reg_comp_btn", "register\n", "DLL Registration ",
       page.started.install.programFolder() + "Components/xjq_tunnel2.dll"},
      {"UnReg_comp_btn", "unregister\n", "DLL UnRegistration ", "(none)"},
  };
  for (const Pass& pass : passes) {
    SCOPED_TRACE(pass.button);
    // The log is compared as a whole. Left in place, the 12 lines of the first pass would stand
    // before those of the second.
    std::remove(page.folder.file("calls").c_str());
    BoxWatcher boxes;
    click(page.window, pass.button);
    const QString what = QString::fromLatin1(pass.what);
    // `what` ends in a space and the text begins with one, hence two spaces in the message. The
    // three files fail at different stages: loading, finding the entry, and the call itself.
    EXPECT_THAT(boxes.messages(),
                ElementsAre(what + " failed due to LoadDLL ::Xjq_FileReader2.dll\nError  :3",
                            what + " failed due to DLLEntry: ::xjq_MediaReceiver2.dll\nError  :4",
                            what + " failed due to DLLregister ::XJQ_SessionWriter2.dll\nError  :5"));
    // Eleven working components and the failing one; never the two others.
    std::string expected;
    for (int i = 0; i < 12; ++i) expected += pass.call;
    EXPECT_EQ(page.calls(), expected);
    EXPECT_EQ(page.registered("xjq_tunnel2.dll"), pass.tunnelRegistered);
    // The failing component notes its call, so it counts among the 12, but must leave no entry
    // behind.
    EXPECT_EQ(page.registered("XJQ_SessionWriter2.dll"), "(none)");
    EXPECT_EQ(page.registered("XJQ_Extra2.dll"), "(none)");
    EXPECT_TRUE(child<QPushButton>(page.window, "Reg_comp_btn")->isEnabled());
  }
}

TEST(ComponentPage, WithoutTheFolderNothingRuns) {
  Components page([](ConfiguratorInstallation& install) { installRegistrar(install); });
  for (const char* button : {"Reg_comp_btn", "UnReg_comp_btn"}) {
    SCOPED_TRACE(button);
    BoxWatcher boxes;
    click(page.window, button);
    EXPECT_THAT(boxes.messages(), ElementsAre("There is no \"Component\" folder for registering components "));
  }
  // The tool is installed here, so an empty log comes from the absent folder and not from an
  // absent tool.
  EXPECT_EQ(page.calls(), "");
}

// The registrar is left out on purpose while a working component is in place. One click then gives
// two boxes in this order: the system error, then the failure naming the component.
TEST(ComponentPage, NoToolAtAllIsToldAsASystemErrorAndAnUnknownOne) {
  Components page([](ConfiguratorInstallation& install) {
    layComponents(install, {{"XJQ_Tunnel2.dll", WORKING_COMPONENT}});
  });
  BoxWatcher boxes;
  click(page.window, "Reg_comp_btn");
  EXPECT_THAT(boxes.messages(), ElementsAre("System: Error ,Please refer to the technical details",
                                            "DLL Registration  failed ::XJQ_Tunnel2.dll UNKNOWN ERROR"));
}

// A registration tool that never ends: it notes its process id and sleeps.
TEST(ComponentPage, AToolThatNeverEndsIsEndedAtTheTimeOutWhileTheWindowGoesOnPainting) {
  Components page([](ConfiguratorInstallation& install) {
    const std::string tool = "component-registrar";
    // `exec` replaces the shell by sleep under the same process id, so the number noted in the
    // .pid file is that of the process which must be ended. Without it the shell would be noted
    // and sleep would be its child.
    install.writeProgramFile(tool, "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 600\n");
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(install.programFolder() + tool),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    layComponents(install, {{"XJQ_Tunnel2.dll", WORKING_COMPONENT}});
  });
  // Must be set before the first click. It leaves room for the check at 500 ms and keeps each pass
  // short.
  page.window.FProcessTimeout = std::chrono::milliseconds(1500);

  struct Case {
    const char* button;
    QString message;
  };
  const Case cases[] = {
      {"Reg_comp_btn", "DLL Registration  failed ::XJQ_Tunnel2.dll UNKNOWN ERROR"},
      {"UnReg_comp_btn", "DLL UnRegistration  failed "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Counts the window's paints after an update asked for in mid-wait.
    struct PaintCount : QObject {
      int paints = 0;
      // Returning false lets the paint event go on to the window; the filter only counts.
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
      }
    } painted;
    bool buttonsLocked = false;
    bool updateAsked = false;
    // Fires 500 ms into the 1500 ms wait, and only if events are still handled during it. The
    // filter is installed here and not earlier, so paints from before the wait are not counted.
    QTimer::singleShot(500, &page.window, [&] {
      buttonsLocked = !child<QPushButton>(page.window, "Reg_comp_btn")->isEnabled() &&
                      !child<QPushButton>(page.window, "adv_ok")->isEnabled();
      page.window.installEventFilter(&painted);
      page.window.update();
      updateAsked = true;
    });
    BoxWatcher boxes;
    QElapsedTimer clock;
    clock.start();
    click(page.window, c.button);
    page.window.removeEventFilter(&painted);
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_TRUE(updateAsked);
    EXPECT_TRUE(buttonsLocked);
    EXPECT_GT(painted.paints, 0);
    EXPECT_THAT(boxes.messages(), ElementsAre(c.message));
    EXPECT_TRUE(child<QPushButton>(page.window, "Reg_comp_btn")->isEnabled());

    const std::string pid = page.started.install.programFolder() + "component-registrar.pid";
    QFile pidFile(QString::fromStdString(pid));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t tool = static_cast<pid_t>(pidFile.readAll().trimmed().toInt());
    // toInt gives 0 for text that is no number, and kill with 0 would address the test's own
    // process group.
    ASSERT_GT(tool, 0);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for still exists, so ESRCH also shows that the tool was reaped.
    EXPECT_EQ(::kill(tool, 0), -1) << "the tool still runs";
    EXPECT_EQ(errno, ESRCH);
    // Otherwise the second pass could read the first tool's id and pass without a tool of its own.
    pidFile.remove();
  }
}

}  // namespace
