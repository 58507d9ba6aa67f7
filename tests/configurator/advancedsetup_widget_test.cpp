/*
 * Drives the expert setup window as a user would and compares what its controls show, which boxes
 * come up and which keys of "ConfigZT.ini" change. A test stores keys in a test installation,
 * opens TNon_typical_config over the started main window, then types, ticks and clicks controls by
 * name. The window takes the settings into its controls when built and writes them back when a
 * save button is clicked, so the checks look at the file's state before and after. The address
 * source is shared by the process and must be set before a window is built.
 */
#include "configurator/advancedsetup.h"
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "platform/profile.h"
#include "platform/sysinfo.h"
#include "support/boxwatcher.h"
#include "support/setupdriving.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testsupport::BoxWatcher;
using testsupport::child;
using testsupport::choose;
using testsupport::click;
using testsupport::tick;
using testsupport::type;
using Keys = std::map<std::string, std::string>;

// The machine's addresses as the tests want them.
class AddressTable {
 public:
  explicit AddressTable(std::vector<platform::Ipv4> addresses, bool fails = false) {
    platform::setAddressTableSource([addresses, fails] {
      platform::AddressTableRead read;
      if (fails) read.fault = platform::AddressTableRead::Fault::Listing;
      std::uint32_t index = 1;
      for (const platform::Ipv4& a : addresses) read.rows.push_back({a, index++, {255, 255, 255, 0}});
      return read;
    });
  }
  // Puts an empty source back, so a made-up table doesn't reach the next test. There is one source
  // for the process: a second table made while another is alive replaces it, and the first of them
  // to go clears the source for both.
  ~AddressTable() { platform::setAddressTableSource({}); }
};

// The expert setup over stored keys, in English.
class Expert {
 public:
  // The keys are stored while the installation is being prepared, before the main window starts,
  // so the setup window finds them when it is built. The stored keys belong to the starting state
  // of changes and are not reported as changed themselves.
  explicit Expert(const Keys& stored)
      : started([&](testsupport::ConfiguratorInstallation& install) { testsupport::storeInEnglish(install, stored); }),
        window(*started.main),
        changes(started.install) {
    window.show();
  }
  // Maps a changed key, written as section/key in lower case, to its text before and after, such
  // as "1200 -> 1300" for sender/pack. It covers the file since this Expert was built, whichever
  // window or program wrote to it.
  Keys changed() const { return changes.changed(); }
  template <class T = QWidget>
  T* get(const char* name) const {
    return child<T>(window, name);
  }
  // The tests bring a page to the front before they type into it or tick something on it, as a
  // user would have to.
  void page(const char* name) const { get<QTabWidget>("main")->setCurrentWidget(get(name)); }
  // What the control shows: a list's text, a box's check or an edit's text.
  QString shown(const char* name) const {
    // The control is told apart by its Qt class. What is neither a list nor a check box is taken
    // for a line edit, so a new kind of control needs a branch of its own here.
    QWidget* control = get(name);
    if (auto* list = qobject_cast<QComboBox*>(control)) return list->currentText();
    if (auto* box = qobject_cast<QCheckBox*>(control)) return box->isChecked() ? "checked" : "unchecked";
    return qobject_cast<QLineEdit*>(control)->text();
  }

  // The order of these members matters. The addresses come first, so the source is set before the
  // started program or the window can read the table, and is cleared after both are gone. The
  // window needs the main window of started, and changes needs its installation.
  AddressTable addresses{{{127, 0, 0, 1}, {192, 168, 1, 20}}};
  testsupport::StartedConfigurator started;
  TNon_typical_config window;
  testsupport::ClientSettingsChanges changes;
};

// One stored value and the way its control has to show it. The control is a name for
// Expert::shown(), so a check box is expected as "checked" or "unchecked".
struct Shown {
  const char* key;  // section/key
  const char* stored;
  const char* control;
  const char* shown;
  const char* saved;  // what the save writes back
};

// A value shown otherwise than stored (a default in place of one out of
// range) is the user's only once changed: an Apply leaves the stored one.
TEST(ExpertSetup, StoredValuesAreShownByTheirRulesAndKeptByAnApply) {
  const Shown cases[] = {
      {"SENDER/PACK", "50", "packet_data", "1200", "1200"},
      {"SENDER/PACK", "2000", "packet_data", "2000", "2000"},
      {"SENDER/LFP", "0", "RecLight_time", "20", "20"},
      {"SENDER/RENDER", "5", "render_s_data", "XJQ", "1"},
      {"SENDER/RENDER", "0", "render_s_data", "Microsoft", "0"},
      {"SENDER/FLIP", "1", "flip_s_data", "YES", "1"},
      {"SENDER/FLIP", "3", "flip_s_data", "NO", "0"},
      {"SENDER/MEQ", "4", "meq_data", "4", "4"},
      {"SENDER/MEQ", "9", "meq_data", "0", "0"},
      {"SENDER/RENDER_AUDIO", "7", "render_s_aud_data", "Microsoft", "0"},
      {"VIDEOCONFIG/KBPS", "10000", "bitrate_data", "10000", "10000"},
      {"VIDEOCONFIG/KFI", "1", "key_data", "1", "1"},
      {"VIDEOCONFIG/STRICT_BITRATE", "1", "bitFlag_", "checked", "1"},
      {"VIDEOCONFIG/STRICT_BITRATE", "5", "bitFlag_", "unchecked", "0"},
      {"SENDER/AUTO_ENABLE_AUDIO", "2", "audio_enable", "checked", "1"},
      {"SENDER/AUTO_ENABLE_AUDIO", "0", "audio_enable", "unchecked", "0"},
      {"SENDER/GDI", "2", "GDI_SEND", "unchecked", "0"},
      {"SENDER/DEINTERLACE", "1", "DeInterlace", "checked", "1"},
      {"RECEIVER/RENDER", "3", "render_r_data", "XJQ", "1"},
      {"RECEIVER/FLIP", "1", "flip_r_data", "YES", "1"},
      {"RECEIVER/PP", "7", "pp_data", "7", "7"},
      {"RECEIVER/PP", "11", "pp_data", "0", "0"},
      {"RECEIVER/TF", "2", "tf_data", "0", "0"},
      {"RECEIVER/RENDER_AUDIO", "2", "render_r_aud_data", "XJQ", "1"},
      {"RECEIVER/AUDIO_BUFFER", "6", "aud_r_buffer", "6", "6"},
      {"RECEIVER/AUDIO_BUFFER", "9", "aud_r_buffer", "4", "4"},
      {"RECEIVER/GDI", "1", "GDI_REC", "checked", "1"},
      {"RECEIVER/multicast_loop", "1", "multicast_loop", "checked", "1"},
      {"DATACAST/KBPS", "2", "data_kbps", "250", "250"},
      {"DATACAST/PACK", "70000", "data_pack", "950", "950"},
      {"DATACAST/AUTO_OPEN", "0", "Auto_Open_Doc", "unchecked", "0"},
      {"SCREENSHARE/KBPS", "20000", "Screen_Bitrate", "250", "250"},
      {"SCREENSHARE/FPS", "20", "Screen_fps", "20", "20"},
      {"SCREENSHARE/FPS", "25", "Screen_fps", "5", "5"},
      {"ROUTING/DO", "3", "enable_route", "checked", "1"},
      {"HELP/HELP_PATH", "/opt/quorvane/help/manual.pdf", "hlp_file_path", "/opt/quorvane/help/manual.pdf",
       "/opt/quorvane/help/manual.pdf"},
      {"ANTIVIRUS/ENABLE", "2", "antivirus_enable", "checked", "1"},
      {"ANTIVIRUS/ENABLE", "-1", "antivirus_enable", "unchecked", "0"},
      {"ANTIVIRUS/ANTIVIRUS_PATH", "/usr/bin/clamscan", "antivirus_path", "/usr/bin/clamscan", "/usr/bin/clamscan"},
      {"ANTIVIRUS/CMDLINE", "--stdout $FILE$", "antivirus_cmd", "--stdout $FILE$", "--stdout $FILE$"},
      {"COMMUNICATION/DGRAMTUNNEL", "2", "dgramtunnel", "unchecked", "0"},
      {"NETWORK/NIC_SEND", "", "cmbsnd_server", "0.0.0.0", "0.0.0.0"},
      {"NETWORK/NIC_REC", "10.0.0.5", "cmbric_server", "10.0.0.5", "10.0.0.5"},
      {"NETWORK/NIC_SEND", "192.168.1.20", "cmbsnd_server", "192.168.1.20", "192.168.1.20"},
  };
  // Each row gets its own installation and window, so no row sees what another one stored.
  for (const Shown& c : cases) {
    // Names the row in a failure, for example "SENDER/PACK=50", as the checks below are the same
    // for all of them.
    SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
    BoxWatcher boxes;
    Expert expert(Keys{{c.key, c.stored}});
    EXPECT_EQ(expert.shown(c.control), c.shown);
    click(expert.window, "adv_ok");
    // For PACK 50 the window shows 1200 at this point, yet the file must still say 50: the save
    // compares with what was first shown, and the user changed nothing.
    EXPECT_THAT(expert.changed(), IsEmpty());
    EXPECT_THAT(boxes.messages(), IsEmpty());
  }
}

// Two windows open at once, and another program writing meanwhile: each
// Apply writes only what was changed in its own window.
TEST(ExpertSetup, AnApplyWritesOnlyWhatTheUserChangedInThatWindow) {
  // Declared ahead of the windows, so a box raised while they are being built is caught too.
  BoxWatcher boxes;
  Expert first(Keys{});
  // The second window stands over the same main window, so both work on one "ConfigZT.ini". It is
  // built before any change, and so shows the same starting values as the first.
  TNon_typical_config second(*first.started.main);
  second.show();
  // Plays the other program: the key changes in the file while both windows still show the old
  // 1200.
  platform::Profile(first.started.install.dataFile("ConfigZT.ini")).writeString("SENDER", "PACK", "1300");

  // The first window saves the tunnel switch. The second still shows it off, so its own Apply
  // further down would undo the change if it wrote back every control.
  tick(first.get<QAbstractButton>("dgramtunnel"));
  click(first.window, "adv_ok");
  child<QTabWidget>(second, "main")->setCurrentWidget(child<QWidget>(second, "Sender1"));
  type(child<QLineEdit>(second, "RecLight_time"), "45");
  click(second, "adv_ok");
  // A second Apply from the first window, which has not seen the 45 that the second one stored. It
  // must add sender/gdi and leave sender/lfp alone, and it must not write the tunnel switch back
  // to 0.
  first.page("Sender1");
  tick(first.get<QAbstractButton>("GDI_SEND"));
  click(first.window, "adv_ok");

  EXPECT_THAT(boxes.messages(), IsEmpty());
  // Four writers' turns, one key from each: the other program, the first window, the second, then
  // the first again. A 1300 that had fallen back to 1200 would be missing here, as the key would
  // equal its starting value.
  EXPECT_EQ(first.changed(), (Keys{{"sender/pack", "1200 -> 1300"},
                                   {"communication/dgramtunnel", "0 -> 1"},
                                   {"sender/lfp", "30 -> 45"},
                                   {"sender/gdi", "0 -> 1"}}));
}

// What Reset Default puts in is written by the next Apply where it differs
// from what was shown.
TEST(ExpertSetup, AnApplyAfterResetDefaultWritesTheResetValues) {
  // Both stored values are valid and differ from the reset ones, so the Apply has a difference to
  // write for each. An unchanged value would leave no entry in changed().
  Expert expert(Keys{{"SENDER/PACK", "3000"}, {"HELP/HELP_PATH", "/opt/help.pdf"}});
  click(expert.window, "adv_reset");
  click(expert.window, "adv_ok");
  const Keys changed = expert.changed();
  // Looks for the key before reading it, because at() throws on a missing one. A key that was not
  // written then fails as an ordinary comparison. Just these two keys are checked, so other reset
  // values may be written as well.
  EXPECT_EQ(changed.count("sender/pack") ? changed.at("sender/pack") : "", "3000 -> 1200");
  EXPECT_EQ(changed.count("help/help_path") ? changed.at("help/help_path") : "",
            "/opt/help.pdf -> help\\manualerapido_installazione_configurazione_usoquorvane.pdf");
}

// A refused value stops the whole save, not just its own key. The limits are tried one step
// outside: a bitrate of 10000 is shown as valid in the table of stored values, and 10001 is
// refused here. The same goes for a frame rate of 20 against 21, and a key interval of 1 against
// 0.
TEST(ExpertSetup, InvalidValuesAreRefusedWithTheirMessageAndNothingIsWritten) {
  // An out-of-range message is three texts in a row: a common start, the field's text and the
  // limits' text. Fields may share parts: packet_data and data_pack use 391 and 378 alike, while
  // bitrate_data and data_kbps share 191 but have different limits, 380 and 382.
  const auto range = [](int field, int limits) { return ConfigText(377, 0) + ConfigText(field, 0) + ConfigText(limits, 0); };
  struct Case {
    const char* page;
    const char* edit;
    const char* typed;
    QString message;
  };
  const Case cases[] = {
      {"Sender1", "packet_data", "99", range(391, 378)},
      {"Sender1", "packet_data", "65536", range(391, 378)},
      {"Sender1", "packet_data", "", "Packet size must be valid"},
      {"Sender1", "RecLight_time", "601", range(188, 379)},
      {"Sender1", "RecLight_time", "", "Small receiver period must be valid"},
      {"Sender1", "bitrate_data", "10001", range(191, 380)},
      {"Sender1", "bitrate_data", "0", range(191, 380)},
      {"Sender1", "bitrate_data", "", "Bitrate[kbit/s] value must be valid"},
      {"Sender1", "key_data", "0", range(187, 381)},
      {"Sender1", "key_data", "", "Key interval value must be vaild"},
      {"datacast", "data_kbps", "3", range(191, 382)},
      {"datacast", "data_kbps", "", "Bitrate[kbit/s] value must be valid"},
      {"datacast", "data_pack", "99", range(391, 378)},
      {"screensharing", "Screen_Bitrate", "10001", range(191, 382)},
      {"screensharing", "Screen_fps", "21", range(186, 390)},
      {"screensharing", "Screen_fps", "0", range(186, 390)},
      {"screensharing", "Screen_fps", "", "Fps value must be valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + "=" + c.typed);
    BoxWatcher boxes;
    Expert expert({});
    // Changes before the refused value that must not reach the file either.
    tick(expert.get<QAbstractButton>("dgramtunnel"));
    // The page is changed after the tick, so the window holds one good change and one bad value
    // when the save is clicked.
    expert.page(c.page);
    type(expert.get<QLineEdit>(c.edit), c.typed);
    click(expert.window, "adv_ok");
    // Exactly one box: the save ends at the first refusal and doesn't go on to report more.
    EXPECT_THAT(boxes.messages(), ElementsAre(c.message));
    EXPECT_EQ(boxes.boxes().back().title, ConfigText(368, 0));
    EXPECT_THAT(expert.changed(), IsEmpty());
  }
}

// Two fields are wrong at once. The frame rate of 30 is typed first and the packet size of 10
// second, yet the message is about the packet size. The checks therefore follow the window's own
// order and not the order of typing, and moving a check in the save code can change which message
// is said.
TEST(ExpertSetup, TheFirstRefusalInTheWindowsOrderIsTheOneSaid) {
  BoxWatcher boxes;
  Expert expert({});
  expert.page("screensharing");
  type(expert.get<QLineEdit>("Screen_fps"), "30");
  expert.page("Sender1");
  type(expert.get<QLineEdit>("packet_data"), "10");
  click(expert.window, "adv_ok");
  EXPECT_THAT(boxes.messages(), ElementsAre(ConfigText(377, 0) + ConfigText(391, 0) + ConfigText(378, 0)));
}

TEST(ExpertSetup, NumberFieldsTakeDigitsOnly) {
  Expert expert({});
  expert.page("Sender1");
  // The letter and the point are dropped as they are typed and the digits around them stay, so the
  // rest is not lost after the first bad character. The result is 120 and not 1200 with something
  // added, which also shows that type() replaces the old text.
  type(expert.get<QLineEdit>("packet_data"), "1x2.0");
  EXPECT_EQ(expert.shown("packet_data"), "120");
}

// nTS_ok_btn saves as adv_ok does and then closes the window, but only if the save went through.
// The key interval of 0 is refused and keeps the window open with the field ready to be corrected;
// 12 is then accepted in the same window.
TEST(ExpertSetup, OkSavesAndClosesButStaysOpenOnARefusal) {
  BoxWatcher boxes;
  Expert expert({});
  expert.page("Sender1");
  type(expert.get<QLineEdit>("key_data"), "0");
  click(expert.window, "nTS_ok_btn");
  EXPECT_TRUE(expert.window.isVisible());
  type(expert.get<QLineEdit>("key_data"), "12");
  click(expert.window, "nTS_ok_btn");
  EXPECT_FALSE(expert.window.isVisible());
  EXPECT_EQ(expert.changed(), (Keys{{"videoconfig/kfi", "80 -> 12"}}));
  // The one box belongs to the refused 0. The second click has to save without a word.
  EXPECT_EQ(boxes.messages().size(), 1);
}

// The tick gives the window something to save, so an unchanged file shows that Cancel dropped it.
TEST(ExpertSetup, CancelWritesNothing) {
  Expert expert({});
  tick(expert.get<QAbstractButton>("dgramtunnel"));
  click(expert.window, "adv_cancel");
  EXPECT_FALSE(expert.window.isVisible());
  EXPECT_THAT(expert.changed(), IsEmpty());
}

// The reset values are a set of their own, not the defaults that stand in for unusable stored
// values. An AUDIO_BUFFER of 9 is shown as 4 on opening but reset to 3, and a RecLight_time of 0
// is shown as 20 but reset to 30. Changing one set must not change the other.
TEST(ExpertSetup, ResetDefaultFillsTheTablesResetValuesWithoutWriting) {
  Expert expert(Keys{{"SENDER/PACK", "3000"},
                 {"SENDER/LFP", "20"},
                 {"RECEIVER/AUDIO_BUFFER", "9"},
                 {"RECEIVER/multicast_loop", "1"},
                 {"ANTIVIRUS/ANTIVIRUS_PATH", "/usr/bin/clamscan"},
                 {"NETWORK/NIC_SEND", "192.168.1.20"},
                 {"SENDER/RENDER", "0"}});
  // Ticked before the reset to show that the reset leaves this box alone, as the check after the
  // loop expects.
  tick(expert.get<QAbstractButton>("nic_check"));
  click(expert.window, "adv_reset");
  const std::pair<const char*, const char*> reset[] = {
      {"cmbsnd_server", "0.0.0.0"},     {"packet_data", "1200"},  {"RecLight_time", "30"},
      {"render_s_data", "XJQ"},         {"meq_data", "2"},        {"bitrate_data", "350"},
      {"key_data", "80"},               {"aud_r_buffer", "3"},    {"multicast_loop", "unchecked"},
      {"audio_enable", "checked"},      {"Auto_Open_Doc", "checked"},
      {"antivirus_path", "C:\\Programmi\\FSI\\F-Prot\\FP-Win.exe"},
      {"hlp_file_path", "help\\manualerapido_installazione_configurazione_usoquorvane.pdf"},
  };
  for (const auto& [control, value] : reset) EXPECT_EQ(expert.shown(control), value) << control;
  EXPECT_TRUE(expert.get<QCheckBox>("nic_check")->isChecked());
  // The reset fills the controls and stops there. The file keeps the stored values until a save.
  EXPECT_THAT(expert.changed(), IsEmpty());
}

TEST(ExpertSetup, TheInterfaceListsOfferAnyAndEachAddressButLoopback) {
  BoxWatcher boxes;
  // Set here and not through Expert, whose own table would replace this one. It must stand before
  // the window is built, since that is when the lists are filled.
  AddressTable table({{127, 0, 0, 1}, {10, 0, 0, 3}, {192, 168, 1, 20}});
  testsupport::StartedConfigurator started([](testsupport::ConfiguratorInstallation& install) {
    install.setKey("NETWORK", "NIC_SEND", "10.0.0.3");
  });
  TNon_typical_config window(*started.main);
  window.show();
  for (const char* name : {"cmbsnd_server", "cmbric_server"}) {
    auto* list = child<QComboBox>(window, name);
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    EXPECT_EQ(items, (QStringList{"0.0.0.0", "10.0.0.3", "192.168.1.20"})) << name;
  }
  EXPECT_EQ(child<QComboBox>(window, "cmbsnd_server")->currentIndex(), 1);
  EXPECT_THAT(boxes.messages(), IsEmpty());
}

// The window still opens when the table can't be read. One box says so, though two lists depend on
// the table, and the sender's list keeps a single entry.
TEST(ExpertSetup, AnAddressTableThatCannotBeReadIsSaid) {
  BoxWatcher boxes;
  AddressTable table({}, true);
  testsupport::StartedConfigurator started;
  TNon_typical_config window(*started.main);
  window.show();
  EXPECT_THAT(boxes.messages(), ElementsAre(ConfigText(316, 1)));
  EXPECT_EQ(child<QComboBox>(window, "cmbsnd_server")->count(), 1);
}

TEST(ExpertSetup, SameAsAboveCopiesTheSenderChoiceAtEveryClickAndLocksTheReceiverWhileTicked) {
  Expert expert(Keys{{"NETWORK/NIC_REC", "10.0.0.5"}});
  auto* sender = expert.get<QComboBox>("cmbsnd_server");
  auto* receiver = expert.get<QComboBox>("cmbric_server");
  choose(sender, "192.168.1.20");
  tick(expert.get<QAbstractButton>("nic_check"));
  EXPECT_EQ(receiver->currentText(), "192.168.1.20");
  // The lock is shown in two ways, by disabling the list and by a grey base colour. Both have to
  // be undone on unticking.
  EXPECT_FALSE(receiver->isEnabled());
  EXPECT_EQ(receiver->palette().color(QPalette::Base), QColor(0x80, 0x80, 0x80));
  // The sender changed while the receiver was locked: unticking starts the
  // receiver from the sender's choice of now.
  choose(sender, "0.0.0.0");
  // tick() clicks the box, so this second call takes the tick out again.
  tick(expert.get<QAbstractButton>("nic_check"));
  EXPECT_EQ(receiver->currentText(), "0.0.0.0");
  EXPECT_TRUE(receiver->isEnabled());
  EXPECT_EQ(receiver->palette().color(QPalette::Base), QColor(Qt::white));
  click(expert.window, "adv_ok");
  EXPECT_EQ(expert.changed(), (Keys{{"network/nic_rec", "10.0.0.5 -> 0.0.0.0"}}));
}

// Unlike "Same as above", the routing switch on its own page leaves the
// receiver's interface as the user chose it.
TEST(ExpertSetup, EnablingRoutingLeavesTheReceiverChoiceAlone) {
  // An address that differs from the sender's makes a copy visible, both in the control and as a
  // network/nic_rec entry in the changes.
  Expert expert(Keys{{"NETWORK/NIC_REC", "10.0.0.5"}});
  expert.page("routing");
  tick(expert.get<QAbstractButton>("enable_route"));
  EXPECT_EQ(expert.shown("cmbric_server"), "10.0.0.5");
  click(expert.window, "adv_ok");
  EXPECT_EQ(expert.changed(), (Keys{{"routing/do", "0 -> 1"}}));
}

TEST(ExpertSetup, TheScannerIsChosenFromAFileDialogAndItsDefaultsAreEmpty) {
  Expert expert(Keys{{"ANTIVIRUS/ENABLE", "1"}});
  // The file has to exist, as the dialog can only pick a file that is there. Its path is the
  // program folder and the name put together, so the folder's text must end in a slash.
  expert.started.install.writeProgramFile("scanner", "#!/bin/sh\n");
  const std::string scanner = expert.started.install.programFolder() + "scanner";
  expert.page("antivirus");
  click(expert.window, "antivirus_browse");
  auto* dialog = expert.get<QFileDialog>("Antivirus_dialog");
  // The click returns while the dialog is still opening, so the test waits up to two seconds for
  // it. ASSERT stops the test here, as the steps below need the dialog on screen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 2000));
  dialog->selectFile(QString::fromStdString(scanner));
  // The buttons can be found as child widgets only while the dialog is Qt's own. A native dialog
  // of the desktop has none to find.
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  ASSERT_NE(buttons, nullptr);
  QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
  EXPECT_EQ(expert.shown("antivirus_path"), QString::fromStdString(scanner));
  click(expert.window, "antivirus_save");
  // antivirus_save works without the general Apply and writes the path alone, since the enabled
  // switch stored as 1 was not touched.
  EXPECT_EQ(expert.changed(),
            (Keys{{"antivirus/antivirus_path", "C:\\Programmi\\FSI\\F-Prot\\FP-Win.exe -> " + scanner}}));
  // This button belongs to the scanner settings and has other values than adv_reset, which puts a
  // full program path into antivirus_path. It also takes out the tick that came from the stored 1.
  click(expert.window, "antivirus_default");
  EXPECT_EQ(expert.shown("antivirus_path"), "");
  EXPECT_EQ(expert.shown("antivirus_cmd"), "$FILE$");
  EXPECT_EQ(expert.shown("antivirus_enable"), "unchecked");
}

TEST(ExpertSetup, WithoutTheSettingsFileTheMainWindowDoesNotShowIt) {
  BoxWatcher boxes;
  testsupport::StartedConfigurator started;
  started.main->show();
  // Opened once with the file in place, to show that the button works and that the later refusal
  // comes from the missing file.
  EXPECT_TRUE(testsupport::opensModally(*started.main, "advsetup_nontypic_btn", "Non_typical_config",
                                        [](QWidget& shown) { EXPECT_EQ(shown.windowTitle(), ConfigText(162, 1)); }));
  // The file goes while the main window is running, so the loss is met when the setup window is
  // built and not at the program's start.
  ASSERT_TRUE(QFile::remove(QString::fromStdString(started.install.dataFile("ConfigZT.ini"))));
  EXPECT_FALSE(testsupport::opensModally(*started.main, "advsetup_nontypic_btn", "Non_typical_config"));
  EXPECT_TRUE(started.main->FNonTypicalFailed);
  // The failure is left in FNonTypicalFailed and in the window's FErrorText, and no box is raised
  // for it.
  EXPECT_THAT(boxes.messages(), IsEmpty());
  auto windows = started.main->findChildren<TNon_typical_config*>();
  // The main window still owns the window opened first, so there are two children. The last one is
  // the failed one, as children are listed in the order they were added.
  ASSERT_EQ(windows.size(), 2);
  EXPECT_EQ(windows.back()->FErrorText, ConfigText(248, 1) + "TIniFile");
}

}  // namespace
