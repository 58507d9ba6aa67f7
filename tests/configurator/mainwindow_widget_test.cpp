/*
 * Runs the configurator's real main window, and the setup hub opened from it, against a prepared
 * installation and compares the window's state with the message boxes recorded on the way.
 * Settings files have to be arranged before the window is built, because loading, the lock check
 * and the request to end are all settled when its constructor returns; the version box, by
 * contrast, reads the registry at each double-click. The wizards are passed in as factories, so
 * the tests can put small self-closing dialogs, failure flags or exceptions in their place. The
 * hub tests build on the same fixture and keep the main window alive beneath the hub.
 */
#include "configurator/configtexts.h"
#include "configurator/hub.h"
#include "configurator/mainwindow.h"
#include "configurator/messageboxes.h"
#include "serverlink/tunnel/httpconn.h"
#include "support/boxwatcher.h"
#include "support/installation.h"
#include "support/otheruser.h"
#include "support/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::BoxWatcher;
using testsupport::ShownBox;

// Colours are compared as the text QColor::name() gives, here "#ff0000". The green below is the
// half-bright "#008000", not Qt::green, which would be "#00ff00".
const QString kRed = QColor(0xFF, 0, 0).name();
const QString kBlue = QColor(0, 0, 0xFF).name();
const QString kGreen = QColor(0, 0x80, 0).name();

// A setup window that closes itself once it has been shown, counting both.
class StandInWindow : public QDialog {
 public:
  // The opener becomes the Qt parent, so it owns the dialog, and findChildren() on the opener
  // still finds it after it has closed.
  explicit StandInWindow(QWidget& opener) : QDialog(&opener) {
    ++created;
    setObjectName(QStringLiteral("StandInWindow"));
  }
  // Static, because the factories create the windows out of the test's reach; the counts therefore
  // outlive a test until the fixture resets them.
  static inline int created = 0;
  static inline int shown = 0;

 protected:
  void showEvent(QShowEvent* event) override {
    ++shown;
    QDialog::showEvent(event);
    // The zero timer puts the accept off until events are next processed. A modal loop begun by
    // the opener is running by then and ends with it; accepting inside the show event would come
    // too early for that.
    QTimer::singleShot(0, this, &QDialog::accept);
  }
};

// Searches the whole widget tree by object name. A missing button fails the test with the name in
// the message and gives null; EXPECT is used because gtest's ASSERT macros only work in functions
// returning void.
QPushButton* button(QWidget& window, const char* name) {
  auto* b = window.findChild<QPushButton*>(QLatin1String(name));
  EXPECT_NE(b, nullptr) << name;
  return b;
}

class MainWindowTest : public testing::Test {
 protected:
  // Each test gets a new fixture but the same static counters, so without this reset the expected
  // counts would depend on which tests ran before.
  MainWindowTest() {
    StandInWindow::created = 0;
    StandInWindow::shown = 0;
  }
  // Files, keys and registry text must be in place before this call, since the constructor already
  // reads them. With no argument the window gets no wizard factories. The caller owns the result,
  // which goes before the fixture's installation and watcher do.
  std::unique_ptr<TClient_Configuator> start(ConfiguratorWindows windows = {}) {
    return std::make_unique<TClient_Configuator>(install.programFolder(), std::move(windows));
  }

  // Declared before the watcher, so it is built first and destroyed last.
  testsupport::ConfiguratorInstallation install;
  // Collects boxes over the whole test, not per window: a test that starts several windows has to
  // count from where it was or look at the last entry.
  BoxWatcher boxes;
};

TEST_F(MainWindowTest, TheStoredLanguageHoldsForTheRunAndOnlyFourAreOffered) {
  // Stored text and the language it must give. 0 to 3 are taken as they are; -1, 4 and 7 lie
  // outside and fall back to 1, not to 0.
  const std::pair<const char*, int> cases[] = {{"-1", 1}, {"0", 0}, {"3", 3}, {"4", 1}, {"7", 1}, {"2", 2}};
  for (const auto& [stored, expected] : cases) {
    SCOPED_TRACE(stored);
    install.installTemplates();
    install.setKey("LANGUAGE", "INDEX", stored);
    auto window = start();
    // Checked before show(): the language is already settled by the constructor, and title and
    // captions follow from it.
    EXPECT_EQ(window->FLanguage, expected);
    window->show();
    EXPECT_EQ(window->windowTitle(), ConfigText(0, expected));
    EXPECT_EQ(button(*window, "advsetup_btn")->text(), ConfigText(406, expected));
    EXPECT_EQ(button(*window, "exitbtn")->text(), ConfigText(393, expected));
  }
  // After the loop, so it covers all six starts: falling back to language 1 happens without a word
  // to the user.
  EXPECT_THAT(boxes.boxes(), testing::IsEmpty());
}

TEST_F(MainWindowTest, GuiBPLocksTheSetupButtonsButNeverTheDevicesOrExit) {
  struct Case {
    const char* name;
    std::string registry;
    bool locked;
    // Defaulted, so only the last case has to mention it.
    bool failingLoad = false;
  };
  const std::string key = "[SOFTWARE\\Quorvane\\client]\n";
  // A value above zero locks, whether stored as a number or as quoted text that converts to one;
  // zero, a negative number, a missing value and a missing key leave the buttons usable. The last
  // case proves that the lock holds even when loading the settings fails.
  const Case cases[] = {
      {"a number", key + "GuiBP=1\n", true},
      {"a text", key + "GuiBP=\"1\"\n", true},
      {"zero", key + "GuiBP=0\n", false},
      {"negative", key + "GuiBP=-3\n", false},
      {"no value", key + "Other=1\n", false},
      {"no key", "[SOFTWARE\\Quorvane]\nDir=/opt/quorvane\n", false},
      {"a start-up that fails before the check", key + "GuiBP=1\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate installation for each case keeps registry and data files from carrying over. The
    // box watcher is still the fixture's shared one, which is why the count is taken before each
    // start.
    testsupport::ConfiguratorInstallation fresh;
    fresh.setRegistry(c.registry);
    // A folder standing where the settings file belongs makes every attempt to open it as a file
    // fail, whatever rights the test runs with.
    if (c.failingLoad) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(fresh.dataFile("ConfigZT.ini"))));
    else fresh.installTemplates();
    const std::size_t before = boxes.boxes().size();
    TClient_Configuator window(fresh.programFolder());
    EXPECT_EQ(window.FGuiBlocked, c.locked);
    // The three setup buttons follow the lock together; the device and exit buttons checked after
    // them must stay enabled in both states.
    for (const char* name : {"advsetup_btn", "advsetup_typic_btn", "advsetup_nontypic_btn"})
      EXPECT_EQ(button(window, name)->isEnabled(), !c.locked) << name;
    EXPECT_TRUE(button(window, "advsetup_audvid_btn")->isEnabled());
    EXPECT_TRUE(button(window, "exitbtn")->isEnabled());
    if (c.failingLoad) {
      // The failing load may raise more than one box, so only the last is pinned down: texts 299
      // and 252 joined, in language 0, with the file named in the details.
      ASSERT_GT(boxes.boxes().size(), before);
      const ShownBox& last = boxes.boxes().back();
      EXPECT_EQ(last.kind, "TMSGBOX_");
      EXPECT_EQ(last.message, ConfigText(299, 0) + ConfigText(252, 0));
      EXPECT_THAT(last.details.toStdString(), HasSubstr("ConfigZT.ini"));
    } else {
      EXPECT_EQ(boxes.boxes().size(), before);
    }
  }
}

// Unlike the quoted "1", "yes" cannot be converted. The failure ends in one box and an unlocked
// window, not in a stopped start-up: the title comes in the window's language, the message is
// fixed English quoting the value.
TEST_F(MainWindowTest, AGuiBPThatIsNoNumberIsSaidAndLocksNothing) {
  install.installTemplates();
  install.setRegistry("[SOFTWARE\\Quorvane\\client]\nGuiBP=yes\n");
  auto window = start();
  EXPECT_FALSE(window->FGuiBlocked);
  EXPECT_TRUE(button(*window, "advsetup_btn")->isEnabled());
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, ConfigText(368, window->FLanguage));
  EXPECT_EQ(boxes.boxes()[0].message, "'yes' is not a valid integer value");
}

TEST_F(MainWindowTest, MissingFilesAreSaidInEnglishWhateverTheStoredLanguage) {
  install.writeData("ConfigZT.ini", testsupport::configuratorResource("ConfigZT.ini"));
  install.setKey("LANGUAGE", "INDEX", "3");
  // With the copy in the program folder gone and none in the data folder, there is nowhere to take
  // RouteZT.ini from. ConfigZT.ini is present, so exactly one box is due.
  install.removeProgramFile("RouteZT.ini");
  auto window = start();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const ShownBox& box = boxes.boxes()[0];
  EXPECT_EQ(box.message, "RouteZT.ini file missing, application is starting with default data.");
  EXPECT_EQ(box.title, "ERROR");
  EXPECT_EQ(box.titleColour.name(), kRed);
  // The settings are still read after the box: language 3 arrives although the box was in English,
  // and the start goes on.
  EXPECT_EQ(window->FLanguage, 3);
  EXPECT_FALSE(window->EndAsked());
  // The default data is also written out: one section with three empty keys and CRLF line ends.
  EXPECT_EQ(install.readData("RouteZT.ini"), "[ROUTING]\r\nhost=\r\nmask=\r\ngateway=\r\n");
}

TEST_F(MainWindowTest, WithoutAnySettingsFileTheProgramSaysSoAndIsAskedToEnd) {
  install.removeProgramFile("ConfigZT.ini");
  install.removeProgramFile("RouteZT.ini");
  auto window = start();
  // The constructor returns normally even here. The wish to quit is only reported through
  // EndAsked(), so whoever creates the window has to ask for it.
  EXPECT_TRUE(window->EndAsked());
  std::vector<QString> seen;
  // The kind goes in front of the message so that one comparison fixes the type, the text and the
  // order of the boxes.
  for (const ShownBox& b : boxes.boxes()) seen.push_back(b.kind + ": " + b.message);
  EXPECT_THAT(seen, ElementsAre("QMessageBox: Configuration (configZT.ini) file is missing! Quiting the application",
                                "TMSGBOX: " + ConfigText(254, 0), "TMSGBOX: " + ConfigText(255, 0),
                                // The data folder does not exist, so the load cannot write either.
                                "TMSGBOX_: " + ConfigText(299, 0) + ConfigText(252, 0)));
}

// The media client's folder as an earlier version may have left it: open to
// all, it becomes private; another user's, nothing in it is trusted.
TEST_F(MainWindowTest, DataFoldersLeftOpenAreMadePrivateAndAnotherUsersStopTheStart) {
  install.installTemplates();
  std::string folder = install.dataFolder();
  // dataFolder() ends in a slash. Without it the path matches the one the box quotes further down.
  folder.pop_back();
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  {
    // The inner scope closes the first window before the folder changes hands, so the second start
    // meets the new owner afresh.
    auto window = start();
    EXPECT_FALSE(window->EndAsked());
    EXPECT_THAT(boxes.boxes(), testing::IsEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well, so the mode must be exactly
    // 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
  }
  // Giving files away needs rights that not every test machine grants. The skip comes this late so
  // that the check of the open folder above has run in any case.
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  testsupport::giveToOtherUser(folder);
  const std::string settings = install.dataFile("ConfigZT.ini");
  std::ifstream before(settings, std::ios::binary);
  // Read before the second start, to show afterwards that it left the other user's settings
  // untouched byte for byte. The inner parentheses keep the line from being parsed as a function
  // declaration.
  const std::string bytes((std::istreambuf_iterator<char>(before)), {});
  auto window = start();
  EXPECT_TRUE(window->EndAsked());
  // The first start raised no box, so this single one belongs to the second.
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const ShownBox& box = boxes.boxes()[0];
  EXPECT_EQ(box.kind, "TMSGBOX_");
  EXPECT_EQ(box.message, "A data folder cannot be trusted: another user could have changed the settings kept there. "
                         "Quitting the application");
  EXPECT_EQ(box.details.toStdString(), folder + " belongs to user " + std::to_string(testsupport::kOtherUser) +
                                           ", not to user " + std::to_string(::geteuid()));
  std::ifstream after(settings, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), bytes);
}

// A link the user made to settings kept elsewhere, whose file is gone: the
// template does not take its place, and the box says why.
TEST_F(MainWindowTest, ADanglingLinkIsNotReplacedByTheTemplate) {
  // The routing file is put in place so that only ConfigZT.ini is in question.
  install.writeData("RouteZT.ini", testsupport::configuratorResource("RouteZT.ini"));
  const std::string link = install.dataFile("ConfigZT.ini");
  // A relative target counts from the folder holding the link. The message joins the two without
  // tidying, so the "../../" is expected to appear in it.
  ASSERT_EQ(::symlink("../../elsewhere/ConfigZT.ini", link.c_str()), 0);
  auto window = start();
  EXPECT_TRUE(window->EndAsked());
  std::vector<std::string> details;
  for (const ShownBox& box : boxes.boxes()) details.push_back(box.details.toStdString());
  EXPECT_THAT(details, testing::Contains(link + " is a link to " + install.dataFolder() +
                                         "../../elsewhere/ConfigZT.ini, which is missing"));
  struct stat st {};
  // lstat() looks at the link itself; stat() would follow it and fail because the target is
  // missing.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
}

TEST(MainWindowBoxes, TheUntrustedFolderAsAUserSeesIt) {
  // Returning early lets the test pass unchecked where there is no virtual screen to take the
  // picture on.
  if (!testsupport::runsUnderXvfb()) return;
  TMSGBOX_ box(nullptr, 1,
               QStringLiteral("A data folder cannot be trusted: another user could have changed the settings kept "
                              "there. Quitting the application"),
               1, QStringLiteral("/home/alice/.local/share/quorvane/Client belongs to user 1001, not to user 1000"));
  // Joining the problems and comparing with an empty string makes a failure print all of them at
  // once.
  EXPECT_EQ(testsupport::screenshotProblems(box, QStringLiteral("setuvia-untrusted-folder"), {QStringLiteral("Image1")})
                .join("\n")
                .toStdString(),
            "");
}

TEST_F(MainWindowTest, AnUnreadablePasswordIsSaidOnceAndKeptInTheFile) {
  install.installTemplates();
  install.setKey("FERROLINKTUNNEL", "PROXY_PASS", "abc");
  install.setKey("LANGUAGE", "INDEX", "2");
  auto window = start();
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const ShownBox& box = boxes.boxes()[0];
  // The title is in language 0 although 2 is stored, so this box does not follow the setting that
  // the same load picks up.
  EXPECT_EQ(box.title, ConfigText(370, 0));
  EXPECT_EQ(box.titleColour.name(), kGreen);
  EXPECT_THAT(box.message.toStdString(), HasSubstr("[FERROLINKTUNNEL] PROXY_PASS"));
  // The load went on past the password.
  EXPECT_EQ(window->FLanguage, 2);
  // The line breaks on both sides make this match the whole line: the start must neither clear the
  // value nor replace it with another form.
  EXPECT_THAT(install.readData("ConfigZT.ini"), HasSubstr("\r\nPROXY_PASS=abc\r\n"));
}

TEST_F(MainWindowTest, VersionBoxOnADoubleClickOfThePicture) {
  // Asked from the connection class itself, so the expected text follows its version. An empty
  // answer would make the last line of the comparison meaningless.
  const std::string tunnelVersion = THTTPConn().GetVersion();
  ASSERT_FALSE(tunnelVersion.empty());
  struct Case {
    const char* name;
    std::string registry;
    QString packVer, kind;
  };
  // The two missing forms differ: a key without values gives "-" for both entries, while no key at
  // all gives "-" for the version but nothing for the type.
  const Case cases[] = {
      {"installed", "[SOFTWARE\\Quorvane]\nPackVer=5.2.1\nKind=Full\n", "5.2.1", "Full"},
      {"key without the values", "[SOFTWARE\\Quorvane]\nDir=/opt/quorvane\n", "-", "-"},
      {"no key", "", "-", ""},
  };
  install.installTemplates();
  install.setKey("LANGUAGE", "INDEX", "1");
  auto window = start();
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window stays open while the registry changes, so a value remembered from start-up would
    // fail the second case.
    install.setRegistry(c.registry);
    // Must be set before the double-click, because the box opens and has to be closed while that
    // call is still running.
    boxes.answerWith(BoxWatcher::Answer::Escape);
    QWidget* picture = window->findChild<QWidget*>(QStringLiteral("Image5"));
    ASSERT_NE(picture, nullptr);
    // Aims 20 pixels in from the left and 20 up from the bottom: on a picture 300 high that is the
    // point (20, 280).
    QTest::mouseDClick(picture, Qt::LeftButton, {}, QPoint(20, picture->height() - 20));
    ASSERT_FALSE(boxes.boxes().empty());
    const ShownBox& box = boxes.boxes().back();
    EXPECT_EQ(box.title, ConfigText(369, 1));  // the box itself is in the window's language
    EXPECT_EQ(box.titleColour.name(), kBlue);
    EXPECT_TRUE(box.yesVisible);
    EXPECT_FALSE(box.noVisible);
    const QString tm = QString(QChar(0x2122));
    // Only the title is translated; these lines stay English in language 1. The registry supplies
    // the first and third, the window and the connection class the version numbers.
    EXPECT_EQ(box.message, QStringList({"Packet version: " + c.packVer, "Internal version: 20120914",
                                        "Packet type: " + c.kind, "quorvane" + tm + " Version:" + window->FVersionInfo,
                                        "Date: 17/12/2013", "DLL proxy version: " + QString::fromStdString(tunnelVersion)})
                               .join('\n'));
  }
  // FVersionInfo is also part of the expected text, so an empty one would have matched on both
  // sides unnoticed.
  EXPECT_FALSE(window->FVersionInfo.isEmpty());
}

TEST_F(MainWindowTest, TheBackgroundPictureIsOptionalButAnUnreadableOneIsSaid) {
  install.installTemplates();
  install.removeProgramFile("Configurator/Generic.bmp");
  auto without = start();
  EXPECT_THAT(boxes.boxes(), testing::IsEmpty());

  // Starts with the two letters of a bitmap file but holds no picture, so the file is found and
  // then cannot be decoded.
  install.writeProgramFile("Configurator/Generic.bmp", "BM not a picture");
  auto broken = start();
  // The hub loads the picture for itself when constructed, hence a box of its own.
  Tadvsetup hub(*broken);
  ASSERT_EQ(boxes.boxes().size(), 2u);  // the main window's and the hub's
  for (const ShownBox& box : boxes.boxes()) {
    EXPECT_EQ(box.kind, "TMSGBOX_");
    EXPECT_EQ(box.message, "Error loading resource");
    EXPECT_THAT(box.details.toStdString(), HasSubstr("Generic.bmp"));
  }
  EXPECT_FALSE(broken->EndAsked());
}

TEST_F(MainWindowTest, EachClickOpensAFreshWindowOwnedByTheMainWindow) {
  install.installTemplates();
  ConfiguratorWindows windows;
  windows.typicalSetup = [](TClient_Configuator& opener) { return new StandInWindow(opener); };
  auto window = start(windows);
  QTest::mouseClick(button(*window, "advsetup_typic_btn"), Qt::LeftButton);
  // The first click has returned by now because the dialog accepted itself. The second must call
  // the factory again rather than show the old window once more.
  QTest::mouseClick(button(*window, "advsetup_typic_btn"), Qt::LeftButton);
  EXPECT_EQ(StandInWindow::created, 2);
  EXPECT_EQ(StandInWindow::shown, 2);
  // Closed windows are not deleted: both remain direct children until the main window goes.
  EXPECT_EQ(window->findChildren<StandInWindow*>(QString(), Qt::FindDirectChildrenOnly).size(), 2);
}

TEST_F(MainWindowTest, AWindowWhoseCreationFailedIsNotShown) {
  install.installTemplates();
  ConfiguratorWindows windows;
  windows.typicalSetup = [](TClient_Configuator& opener) {
    // Two ways of reporting a failed creation are covered: this flag on the opener, and below a
    // property on the returned page. StandInWindow declares no such property, so setProperty()
    // adds it dynamically and it can be read by name.
    opener.FTypicalFailed = true;  // as the window does when its own creation fails
    return new StandInWindow(opener);
  };
  windows.devicePage = [](TClient_Configuator& opener) {
    auto* page = new StandInWindow(opener);
    page->setProperty("FSenderFailed", true);
    return page;
  };
  // The return type has to be spelled out, since a lambda that only throws would be deduced to
  // return void.
  windows.advancedSetup = [](TClient_Configuator&) -> QDialog* { throw std::runtime_error("Out of resources"); };
  auto window = start(windows);
  QTest::mouseClick(button(*window, "advsetup_typic_btn"), Qt::LeftButton);
  QTest::mouseClick(button(*window, "advsetup_audvid_btn"), Qt::LeftButton);
  // Both factories ran, so it is the showing that is held back, not the creation.
  EXPECT_EQ(StandInWindow::created, 2);
  EXPECT_EQ(StandInWindow::shown, 0);
  EXPECT_THAT(boxes.boxes(), testing::IsEmpty());  // the windows report for themselves

  // An exception, unlike the flags, is reported by the main window: its text goes into the details
  // and the message stays empty.
  QTest::mouseClick(button(*window, "advsetup_nontypic_btn"), Qt::LeftButton);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].kind, "TMSGBOX_");
  EXPECT_EQ(boxes.boxes()[0].message, "");
  EXPECT_EQ(boxes.boxes()[0].details, "Out of resources");
}

TEST_F(MainWindowTest, TheHubOpensModallyAndTheExitButtonEndsTheWindow) {
  install.installTemplates();
  install.setKey("LANGUAGE", "INDEX", "3");
  auto window = start();
  window->show();
  QString hubTitle;
  // Armed before the click, because the click does not return while the modal hub is open. The
  // lambda runs inside the hub's own event loop, and its button click there closes the hub again.
  QTimer::singleShot(50, [&] {
    auto* hub = qobject_cast<Tadvsetup*>(QApplication::activeModalWidget());
    ASSERT_NE(hub, nullptr);
    hubTitle = hub->windowTitle();
    QTest::mouseClick(button(*hub, "select_sek_prv"), Qt::LeftButton);
  });
  QTest::mouseClick(button(*window, "advsetup_btn"), Qt::LeftButton);
  EXPECT_EQ(hubTitle, ConfigText(407, 3));
  EXPECT_EQ(window->findChildren<Tadvsetup*>().size(), 1);

  QTest::mouseClick(button(*window, "exitbtn"), Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
}

// Keeps the main window for as long as the test runs, since the hub works on a reference to it. As
// a member of the derived class it is destroyed before the installation and the box watcher.
class HubTest : public MainWindowTest {
 protected:
  // The base fixture is complete at this point, so the files are there before any test calls
  // openHub().
  HubTest() { install.installTemplates(); }
  // The hub over a main window with these wizards.
  Tadvsetup& openHub(ConfiguratorWindows windows) {
    window_ = start(std::move(windows));
    hub_ = new Tadvsetup(*window_);
    // Shown without a modal loop, so control comes straight back to the test.
    hub_->show();
    return *hub_;
  }
  // Acts on whichever hub hub_ points to at the moment, so openHub() has to come first.
  void click(const char* name) { QTest::mouseClick(button(*hub_, name), Qt::LeftButton); }

  std::unique_ptr<TClient_Configuator> window_;
  Tadvsetup* hub_ = nullptr;
};

TEST_F(HubTest, NoDevicesIsSaidInsteadOfTheWizardAndTheNextClickTriesAgain) {
  int calls = 0;
  ConfiguratorWindows windows;
  windows.deviceWizard = [&calls](Tadvsetup& hub) {
    // Only the first creation reports missing devices; the second click then shows whether the hub
    // has recovered.
    if (++calls == 1) hub.FNoDevices = true;
    return new StandInWindow(hub);
  };
  Tadvsetup& hub = openHub(windows);
  click("WizardBtn");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].message, ConfigText(360, hub.FLanguage));
  EXPECT_EQ(StandInWindow::shown, 0);
  // The hub clears the flag once it has shown the box. If it stayed set, the next click would be
  // refused as well.
  EXPECT_FALSE(hub.FNoDevices);
  click("WizardBtn");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(StandInWindow::shown, 1);
  EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(HubTest, ADeviceWizardFailureStopsOneClickEachInItsOrder) {
  int calls = 0;
  ConfiguratorWindows windows;
  windows.deviceWizard = [&calls](Tadvsetup& hub) {
    // Both flags come from one creation, yet each costs a click of its own. The first click uses
    // up FReaderFailed, the second FWizardFailed, and only the third shows a window.
    if (++calls == 1) {
      hub.FWizardFailed = true;
      hub.FReaderFailed = true;
    }
    return new StandInWindow(hub);
  };
  Tadvsetup& hub = openHub(windows);
  click("WizardBtn");
  EXPECT_FALSE(hub.FReaderFailed);
  EXPECT_TRUE(hub.FWizardFailed);
  click("WizardBtn");
  EXPECT_FALSE(hub.FWizardFailed);
  EXPECT_EQ(StandInWindow::shown, 0);
  click("WizardBtn");
  EXPECT_EQ(StandInWindow::shown, 1);
  EXPECT_THAT(boxes.boxes(), testing::IsEmpty());
}

TEST_F(HubTest, AFailedOptionsOrCommunicationWizardIsNeverShownByThisHub) {
  int calls = 0;
  ConfiguratorWindows windows;
  windows.interfaceOptions = [&calls](Tadvsetup& hub) {
    // Set once and not cleared by the hub, so the second click on OptionBtn is refused too,
    // although its own creation succeeds.
    if (++calls == 1) hub.FOptionsFailed = true;
    return new StandInWindow(hub);
  };
  windows.communicationWizard = [](Tadvsetup& hub) {
    hub.FCommFailed = true;
    return new StandInWindow(hub);
  };
  Tadvsetup& hub = openHub(windows);
  click("OptionBtn");
  click("OptionBtn");
  click("comm_btn");
  click("comm_btn");
  // Two clicks on each of two buttons: every click still creates a window, and all four stay with
  // the hub unshown.
  EXPECT_EQ(StandInWindow::created, 4);
  EXPECT_EQ(StandInWindow::shown, 0);
  EXPECT_EQ(hub.findChildren<StandInWindow*>().size(), 4);

  // Another hub starts afresh.
  hub_ = new Tadvsetup(*window_);
  // click() now goes to the new hub. The options factory is on its third call and sets no flag,
  // and the old hub's flag does not reach this one.
  hub_->show();
  click("OptionBtn");
  EXPECT_EQ(StandInWindow::shown, 1);
}

TEST_F(HubTest, ItsPictureAlsoShowsTheVersionBox) {
  Tadvsetup& hub = openHub({});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hub));
  QWidget* picture = hub.findChild<QWidget*>(QStringLiteral("Image1"));
  ASSERT_NE(picture, nullptr);
  QTest::mouseDClick(picture, Qt::LeftButton, {}, QPoint(10, picture->height() - 10));
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].title, ConfigText(369, hub.FLanguage));
  // One fixed line is enough to recognise the box; its full text is compared in the main window's
  // test.
  EXPECT_THAT(boxes.boxes()[0].message.toStdString(), HasSubstr("Internal version: 20120914"));
}

TEST_F(HubTest, ACommunicationWizardThatCannotBeCreatedIsSaid) {
  ConfiguratorWindows windows;
  windows.communicationWizard = [](Tadvsetup&) -> QDialog* { throw std::runtime_error("no form"); };
  Tadvsetup& hub = openHub(windows);
  click("comm_btn");
  ASSERT_EQ(boxes.boxes().size(), 1u);
  EXPECT_EQ(boxes.boxes()[0].kind, "TMSGBOX");
  // The message is put together from two numbered texts in the hub's language, and the hub keeps
  // the same wording in FErrorText.
  EXPECT_EQ(boxes.boxes()[0].message, ConfigText(248, hub.FLanguage) + ConfigText(251, hub.FLanguage));
  EXPECT_EQ(hub.FErrorText, boxes.boxes()[0].message);
}

}  // namespace
