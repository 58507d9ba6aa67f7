// What one Apply of the basic setup does to "ConfigZT.ini": one replacement
// holding every change, or, when the disk refuses it, nothing at all and a box
// that says why.
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "configurator/typicalsetup.h"
#include "support/boxwatcher.h"
#include "support/diskfaults.h"
#include "support/replacements.h"
#include "support/setupdriving.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing::IsEmpty;
using testing::SizeIs;
using testsupport::BoxWatcher;
using testsupport::child;
using testsupport::click;
using testsupport::tick;
using testsupport::type;

// The basic setup window over an installation with no keys stored by the test. Faults are made
// against a finished Basic, so building it must not depend on a disk that refuses writes.
class Basic {
 public:
  // changes is built last and so takes the file as it stands once the window exists. Later entries
  // come from the edits alone.
  Basic()
      : started([](testsupport::ConfiguratorInstallation& install) { testsupport::storeInEnglish(install, {}); }),
        window(*started.main),
        changes(started.install) {
    window.show();
  }
  // Changes four controls, each of its own key.
  void editSeveral() const {
    // Nothing here reaches the file before adv_ok is clicked. The four keys this leads to are
    // listed in the first test, and a control added here needs its key there and a higher count.
    type(child<QLineEdit>(window, "ServerAdd_edit"), QStringLiteral("10.1.2.3"));
    tick(child<QCheckBox>(window, "menu_chk"));
    tick(child<QCheckBox>(window, "blank_chk"));
    tick(child<QCheckBox>(window, "bg_chk"));
  }
  std::string folder() const { return started.install.dataFolder(); }
  std::string config() const { return started.install.readData("ConfigZT.ini"); }

  // The window hangs on the main window that started owns, so it is declared after it and
  // destroyed before it.
  testsupport::StartedConfigurator started;
  Ttypical_config window;
  testsupport::ClientSettingsChanges changes;
};

TEST(ApplyWrites, OneApplyReplacesTheFileOnceWithEveryChange) {
  BoxWatcher boxes;
  Basic basic;
  basic.editSeveral();
  // Starts counting after the edits and right before the click, so that the renames counted are
  // those of the Apply.
  testsupport::Replacements renames(basic.folder());
  click(basic.window, "adv_ok");
  EXPECT_THAT(boxes.messages(), IsEmpty());
  // One rename for four changed keys: a save that wrote key by key would give more, and could
  // leave some changes behind when it failed midway.
  EXPECT_EQ(renames.of("ConfigZT.ini"), 1);
  const auto changed = basic.changes.changed();
  // The size and the four names together allow no other key to change.
  EXPECT_EQ(changed.size(), 4u);
  for (const char* key : {"krwbconfighdw/wspipadrstalk", "quormenu/visible", "general/avoidblankchannel",
                          "general/parentlesswindow"})
    EXPECT_EQ(changed.count(key), 1u) << key;
}

// A disk fault made after the window is up, so the store found its files.
struct Fault {
  const char* name;
  // The returned pointer holds the fault for as long as the test keeps it. A shared_ptr<void>
  // still runs the destructor of the type it was made with, so letting go of it ends the fault.
  std::function<std::shared_ptr<void>(const Basic&)> make;  // empty when it cannot be made here
  const char* reason;                                       // the system's words for it
  bool folderInPlace = false;                               // the file is a folder now
};

// A mount may be refused, for lack of rights for instance. The fault is then dropped and null
// tells the test to skip.
template <class T>
std::shared_ptr<void> keptIf(std::shared_ptr<T> fault) {
  return fault->mounted() ? fault : nullptr;
}

// The reasons differ with the step that fails. A read-only folder takes no new file at all. With
// the file alone read-only, the folder accepts a new file, but renaming it over a mount point
// fails as busy.
const Fault kFaults[] = {
    {"the folder read-only",
     [](const Basic& b) { return keptIf(std::make_shared<testsupport::ReadOnlyBind>(b.folder())); },
     "Read-only file system"},
    {"the file alone read-only",
     [](const Basic& b) { return keptIf(std::make_shared<testsupport::ReadOnlyBind>(b.folder() + "ConfigZT.ini")); },
     "Device or resource busy"},
    {"the folder full",
     [](const Basic& b) -> std::shared_ptr<void> {
       // A small file system in the folder's place, holding what the folder held.
       const std::string config = b.config();
       // Both files are read before the mount, which hides the folder's contents from then on.
       const std::string route = b.started.install.readData("RouteZT.ini");
       auto small = std::make_shared<testsupport::SmallFileSystem>(b.folder(), 256 * 1024);
       if (!small->mounted()) return nullptr;
       b.started.install.writeData("ConfigZT.ini", config);
       b.started.install.writeData("RouteZT.ini", route);
       b.started.install.writeData("ConfigZT.ini.lock", "");
       // Filled last, because the files and the lock above need room themselves. What is left to
       // fail for want of space is the new copy of the settings.
       small->fill();
       return small;
     },
     "No space left on device"},
    {"a folder where the file should be",
     [](const Basic& b) -> std::shared_ptr<void> {
       const std::string path = b.folder() + "ConfigZT.ini";
       if (::unlink(path.c_str()) != 0 || ::mkdir(path.c_str(), 0700) != 0) return nullptr;
       // There is no mount to hold here, so any pointer that is not null will do to say that the
       // fault was made.
       return std::make_shared<int>(0);
     },
     "is not a regular file", true},
};

TEST(ApplyWrites, AnApplyTheDiskRefusesChangesNothingAndSaysWhy) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    BoxWatcher boxes;
    Basic basic;
    basic.editSeveral();
    // Read before the fault is made, as the file may be out of reach afterwards.
    const std::string before = basic.config();
    // Declared after basic and so released first: a mount is gone before the installation under it
    // is taken down.
    const auto made = fault.make(basic);
    // GTEST_SKIP leaves the whole test, so the faults further down the table are not tried after
    // one that can't be made.
    if (!made) GTEST_SKIP() << "cannot mount here: " << fault.name;
    click(basic.window, "adv_ok");
    ASSERT_THAT(boxes.boxes(), SizeIs(1));
    const QString message = boxes.boxes()[0].message;
    // The box begins with the program's own text on a line of its own, and the system's reason
    // follows somewhere after it.
    EXPECT_TRUE(message.startsWith(ConfigText(320, 0).trimmed() + QLatin1Char('\n'))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String(fault.reason))) << message.toStdString();
    // With a folder in the file's place there is no text to compare. It has to stay empty instead,
    // so nothing was written into it.
    if (fault.folderInPlace) EXPECT_TRUE(QDir(QString::fromStdString(basic.folder() + "ConfigZT.ini")).isEmpty());
    else EXPECT_EQ(basic.config(), before);
    // The window stays open with the edits in it, so the user can try again.
    EXPECT_TRUE(basic.window.isVisible());
  }
}

}  // namespace
