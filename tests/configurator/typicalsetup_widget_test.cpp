/*
 * Drives the basic setup window as a user would and compares what it shows and what it writes to
 * the stored settings. Basic prepares an installation with given keys, starts the configurator on
 * it, opens the window and reports the changed keys as "old -> new" texts. Tests then tick, type
 * or choose in controls found by object name, press a button and check three things: the controls,
 * the message boxes caught by BoxWatcher and the changed keys. The parameterised BasicApply runs a
 * table of such edits through Apply; the other tests cover field enabling, display of stored
 * values, OK, Cancel, Default and the choice of skin folder.
 */
#include "configurator/configtexts.h"
#include "configurator/mainwindow.h"
#include "configurator/typicalsetup.h"
#include "foundation/scrambler.h"
#include "platform/profile.h"
#include "support/boxwatcher.h"
#include "support/setupdriving.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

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

// Mixed case and out of alphabetical order on purpose of the sorting check: the skin list must
// come out as Blue, night, Standard.
const char* const kSkins[] = {"Standard", "Blue", "night"};

// The basic setup over stored keys, in English, with three skins unless told.
class Basic {
 public:
  // The lambda lays out keys, registry text and skin folders before the configurator starts, so
  // the window finds them when it is built. With skins false there is no "med/" folder at all,
  // which is a different case from an empty one. The ASSERT has to sit in a lambda returning void,
  // because it returns on failure; it then leaves only the lambda, not the test.
  explicit Basic(const Keys& stored, const std::string& registry = "", bool skins = true)
      : started([&](testsupport::ConfiguratorInstallation& install) {
          testsupport::storeInEnglish(install, stored);
          install.setRegistry(registry);
          if (!skins) return;
          for (const char* skin : kSkins)
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(install.dataFolder() + "med/" + skin)));
        }),
        window(*started.main),
        changes(started.install) {
    window.show();
  }
  // The changed keys, the proxy password deciphered.
  Keys changed() const {
    // Section and key names come back in lower case, so expected keys are spelled that way
    // whatever case they were stored in. A key that was not there before has "(none)" as its old
    // value.
    Keys keys = changes.changed();
    if (const auto it = keys.find("ferrolinktunnel/proxy_pass"); it != keys.end()) {
      // The text has the form "old -> new"; skipping the three characters of "-> " leaves just the
      // new ciphered value, which is then deciphered so a test can name the plain password it
      // typed.
      const std::string stored = it->second.substr(it->second.find("-> ") + 3);
      it->second = "deciphered " + OPAQUE_decodeB64_TF(stored);
    }
    return keys;
  }
  template <class T = QWidget>
  T* get(const char* name) const {
    return child<T>(window, name);
  }

  // Members are built in this order and destroyed in reverse: the window needs the started main
  // window, and the change record needs the installation, so started has to come first and go
  // last.
  testsupport::StartedConfigurator started;
  Ttypical_config window;
  testsupport::ClientSettingsChanges changes;
};

// The order matters: enabledFields() reports names in this order and the expected lists below are
// compared element by element, so a new field has to take the same place in both.
const char* const kConnectionFields[] = {
    "XJQ_use_chkBox", "HTTP_use_ChkBox", "XJQ_severPort",   "talk_port_caption", "Server_Timeout",
    "sertimeout_lbl", "ping_timeout",    "pingtimeout_lbl", "HTTP_Serverport",   "http_serport_lbl",
    "useProxy_chkBox", "proxyAdd_edt",   "HTTP_ProxyAdd_lbl", "Proxyport_edt",   "HTTP_proxyport_lbl",
    "use_Auth_ChkBox", "user_edtBox",    "user_lbl",        "pass_edtBox",       "pass_lbl",
};

// Asks every connection field, labels included, so a field left enabled by mistake shows up as
// well as one that is missing.
std::vector<std::string> enabledFields(const Basic& basic) {
  std::vector<std::string> enabled;
  for (const char* name : kConnectionFields)
    if (basic.get(name)->isEnabled()) enabled.push_back(name);
  return enabled;
}

const std::vector<std::string> kNone;
// Both mode boxes stay enabled in each manual state, so the user can switch back; the rest are the
// port and the two timeouts with their labels.
const std::vector<std::string> kXjq = {"XJQ_use_chkBox", "HTTP_use_ChkBox", "XJQ_severPort", "talk_port_caption",
                                       "Server_Timeout", "sertimeout_lbl", "ping_timeout", "pingtimeout_lbl"};
const std::vector<std::string> kWeb = {"XJQ_use_chkBox", "HTTP_use_ChkBox", "HTTP_Serverport", "http_serport_lbl",
                                       "useProxy_chkBox"};
// The web lists grow step by step: this one is kWeb plus the proxy address and port with their
// labels and the authentication box.
const std::vector<std::string> kProxy = {"XJQ_use_chkBox",    "HTTP_use_ChkBox", "HTTP_Serverport",
                                         "http_serport_lbl",  "useProxy_chkBox", "proxyAdd_edt",
                                         "HTTP_ProxyAdd_lbl", "Proxyport_edt",   "HTTP_proxyport_lbl",
                                         "use_Auth_ChkBox"};
// The last step adds the user and password fields with their labels to kProxy, 14 names in all.
const std::vector<std::string> kCredentials = {
    "XJQ_use_chkBox",  "HTTP_use_ChkBox", "HTTP_Serverport",    "http_serport_lbl", "useProxy_chkBox",
    "proxyAdd_edt",    "HTTP_ProxyAdd_lbl", "Proxyport_edt",    "HTTP_proxyport_lbl", "use_Auth_ChkBox",
    "user_edtBox",     "user_lbl",        "pass_edtBox",        "pass_lbl"};

// Type 0 is manual and 1 automatic. With no Mode given the connection is xjq, as Mode 1 is what
// selects web.
const Keys kManualXjq = {{"COMMUNICATION/Type", "0"}};
const Keys kManualWebProxyAuth = {{"COMMUNICATION/Type", "0"},
                                  {"COMMUNICATION/Mode", "1"},
                                  {"FERROLINKTUNNEL/USE_PROXY", "1"},
                                  {"FERROLINKTUNNEL/USE_PROXY_AUTH", "1"}};

TEST(BasicSetup, OnlyTheFieldsOfTheChosenConnectionCanBeEdited) {
  struct Case {
    const char* name;
    Keys stored;
    // Buttons pressed in this order once the window is open. Pressing a box that is already
    // checked clears it, which is how the "cleared" cases work.
    std::vector<const char*> ticked;
    std::vector<std::string> enabled;
    bool webChecked;
  };
  // The two mode boxes exclude each other: clearing one checks the other. Proxy settings count
  // only in web mode and credentials only with a proxy, so a stored USE_PROXY_AUTH without
  // USE_PROXY still gives kWeb. Automatic disables everything but leaves the mode boxes showing
  // the stored mode, hence webChecked true beside kNone.
  const Case cases[] = {
      {"automatic", {}, {}, kNone, false},
      {"automatic keeps a stored web mode", {{"COMMUNICATION/Mode", "1"}}, {}, kNone, true},
      {"manual xjq", kManualXjq, {}, kXjq, false},
      {"manual web", {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}}, {}, kWeb, true},
      {"manual web with proxy", {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}, {"FERROLINKTUNNEL/USE_PROXY", "1"}},
       {}, kProxy, true},
      {"manual web with proxy and credentials", kManualWebProxyAuth, {}, kCredentials, true},
      {"credentials stored but no proxy", {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"},
                                           {"FERROLINKTUNNEL/USE_PROXY_AUTH", "1"}}, {}, kWeb, true},
      {"proxy stored in xjq mode", {{"COMMUNICATION/Type", "0"}, {"FERROLINKTUNNEL/USE_PROXY", "1"}}, {}, kXjq, false},
      {"xjq box ticked from web", kManualWebProxyAuth, {"XJQ_use_chkBox"}, kXjq, false},
      {"xjq box cleared gives web", kManualXjq, {"XJQ_use_chkBox"}, kWeb, true},
      {"web box ticked", kManualXjq, {"HTTP_use_ChkBox"}, kWeb, true},
      {"web box cleared gives xjq", kManualWebProxyAuth, {"HTTP_use_ChkBox"}, kXjq, false},
      {"proxy ticked", {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}}, {"useProxy_chkBox"}, kProxy, true},
      {"proxy cleared", kManualWebProxyAuth, {"useProxy_chkBox"}, kWeb, true},
      {"proxy and authentication ticked", {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}},
       {"useProxy_chkBox", "use_Auth_ChkBox"}, kCredentials, true},
      {"authentication cleared", kManualWebProxyAuth, {"use_Auth_ChkBox"}, kProxy, true},
      {"automatic chosen", kManualWebProxyAuth, {"Comm_Autobtn"}, kNone, true},
      {"manual chosen", {}, {"Comm_Manualbtn"}, kXjq, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set up ahead of Basic, so it is already in place while the configurator starts and the
    // window is built.
    BoxWatcher boxes;
    Basic basic(c.stored);
    for (const char* box : c.ticked) tick(basic.get<QAbstractButton>(box));
    EXPECT_EQ(enabledFields(basic), c.enabled);
    EXPECT_EQ(basic.get<QCheckBox>("HTTP_use_ChkBox")->isChecked(), c.webChecked);
    // Exactly one of the two mode boxes is checked, whatever the state.
    EXPECT_NE(basic.get<QCheckBox>("XJQ_use_chkBox")->isChecked(), c.webChecked);
    // The server address belongs to no connection type, so it is left out of kConnectionFields and
    // must be editable in each case.
    EXPECT_TRUE(basic.get("ServerAdd_edit")->isEnabled());
    EXPECT_THAT(boxes.messages(), IsEmpty());
  }
}

TEST(BasicSetup, TheTunnellingServiceLocksTheTypeToAutomatic) {
  // Manual is stored, yet DGRAMTUNNEL at 1 makes the window show automatic and disables both
  // buttons.
  Basic basic(Keys{{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/DGRAMTUNNEL", "1"}});
  EXPECT_TRUE(basic.get<QRadioButton>("Comm_Autobtn")->isChecked());
  EXPECT_FALSE(basic.get("Comm_Autobtn")->isEnabled());
  EXPECT_FALSE(basic.get("Comm_Manualbtn")->isEnabled());
  EXPECT_TRUE(basic.get("dgramtunnel_alert")->isVisible());
  EXPECT_EQ(basic.get<QLabel>("dgramtunnel_alert")->text(), ConfigText(401, 0));
  EXPECT_EQ(enabledFields(basic), kNone);
  // Pressing a disabled button must change nothing, so automatic is still the one checked.
  tick(basic.get<QAbstractButton>("Comm_Manualbtn"));
  EXPECT_TRUE(basic.get<QRadioButton>("Comm_Autobtn")->isChecked());

  // Without the tunnelling key the notice stays hidden.
  Basic free(Keys{});
  EXPECT_FALSE(free.get("dgramtunnel_alert")->isVisible());
}

TEST(BasicSetup, StoredValuesAreShownAndOutOfRangeOnesAsTheirDefaults) {
  // The stored password is ciphered before the configurator starts and sets the keys up.
  OPAQUE_InitTF();
  BoxWatcher boxes;
  // The keys mix values out of range with valid ones. Port 80, timeout 0, an empty server and web
  // port 0 are replaced by their defaults, 8010 and 60 among them, while ping 300 and proxy port
  // 3128 are accepted and shown as stored.
  Basic basic(Keys{{"KRWBconfigHDW/wspIPportTalk", "80"},
               {"KRWBconfigHDW/wspShkTimeout", "0"},
               {"KRWBconfigHDW/timPingTimer", "300"},
               {"KRWBconfigHDW/wspIPadrsTalk", ""},
               {"FERROLINKTUNNEL/TCP_SERVER_PORT", "0"},
               {"FERROLINKTUNNEL/PROXY_PORT", "3128"},
               {"FERROLINKTUNNEL/PROXY_USER", "anna"},
               {"FERROLINKTUNNEL/PROXY_PASS", OPAQUE_encodeB64_TF("s3cret")},
               {"GENERAL/CANCEL_ECHO", "5"},
               {"Mode/CLIENT_MODE", "7"},
               {"LANGUAGE/INDEX", "9"},
               {"SKIN/SELSKIN", "NIGHT"},
               {"QUORMENU/VISIBLE", "0"},
               {"GENERAL/ParentLessWindow", "1"},
               {"GENERAL/AvoidBlankChannel", "1"},
               {"SCREENSHARE/ALIGNCLIENT", "1"}});
  const auto text = [&](const char* edit) { return basic.get<QLineEdit>(edit)->text(); };
  EXPECT_EQ(text("XJQ_severPort"), "8010");
  EXPECT_EQ(text("Server_Timeout"), "60");
  EXPECT_EQ(text("ping_timeout"), "300");
  EXPECT_EQ(text("ServerAdd_edit"), "192.168.10.10");
  EXPECT_EQ(text("HTTP_Serverport"), "443");
  EXPECT_EQ(text("Proxyport_edt"), "3128");
  EXPECT_EQ(text("user_edtBox"), "anna");
  EXPECT_EQ(text("pass_edtBox"), "s3cret");
  EXPECT_EQ(basic.get<QLineEdit>("pass_edtBox")->echoMode(), QLineEdit::Password);
  // Echo value 5 matches no entry, and here nothing is selected instead of a default; the role and
  // the language below do fall back to an entry.
  EXPECT_EQ(basic.get<QComboBox>("ECHO_CB")->currentIndex(), -1);
  // An index the configurator does not offer makes it Italian.
  EXPECT_EQ(basic.get<QComboBox>("App_Mode")->currentText(), "Normale");
  EXPECT_EQ(basic.get<QComboBox>("App_Lang")->currentText(), "Italiano");
  // The stored name is matched without regard to case, and the list shows the folder's own
  // spelling.
  EXPECT_EQ(basic.get<QComboBox>("skin")->currentText(), "night");
  EXPECT_FALSE(basic.get<QCheckBox>("menu_chk")->isChecked());
  // This box works in reverse: ParentLessWindow 1 clears it, whereas the two boxes below are
  // checked by a 1.
  EXPECT_FALSE(basic.get<QCheckBox>("bg_chk")->isChecked());
  EXPECT_TRUE(basic.get<QCheckBox>("blank_chk")->isChecked());
  EXPECT_TRUE(basic.get<QCheckBox>("ss_stretch_chk")->isChecked());
  EXPECT_THAT(boxes.messages(), IsEmpty());
}

// The width an edit draws its text in, as its paint event reckons it.
int textRoom(const QLineEdit& edit) {
  QStyleOptionFrame frame;
  frame.initFrom(&edit);
  // initFrom() leaves the line width alone, so it is set here the way QLineEdit does it; without a
  // frame it must be 0, or the room comes out too small.
  frame.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &edit) : 0;
  const QRect contents = edit.style()->subElementRect(QStyle::SE_LineEditContents, &frame, &edit);
  // QLineEdit keeps a margin of 2 pixels on the left and on the right inside its contents and has
  // no public call for it, so it is repeated here.
  constexpr int kLineEditMargins = 2 * 2;
  return contents.width() - edit.textMargins().left() - edit.textMargins().right() - kLineEditMargins;
}

// The agent stores its own proxy default in the file; the field shows it
// whole, and an address too long for it from its start.
TEST(BasicSetup, TheProxyAddressIsShownFromItsStart) {
  // The flag says whether the text should fit the field. The long address must really overflow, or
  // the check on the cursor would prove nothing about scrolling.
  const std::pair<const char*, bool> addresses[] = {
      {"proxy.quorvane.com", true}, {"gateway-proxy.headquarters.long-corporate-name.example.com", false}};
  for (const auto& [address, fits] : addresses) {
    SCOPED_TRACE(address);
    Keys keys = kManualWebProxyAuth;
    // The same text goes into the address and the user name, so one window checks both fields.
    keys["FERROLINKTUNNEL/PROXY_ADDR"] = address;
    keys["FERROLINKTUNNEL/PROXY_USER"] = address;
    Basic basic(keys);
    for (const char* name : {"proxyAdd_edt", "user_edtBox"}) {
      const auto* edit = basic.get<QLineEdit>(name);
      ASSERT_EQ(edit->text(), address);
      // Compares the measured fit with the expected one, so a field that grows wide enough for the
      // long address fails here too.
      EXPECT_EQ(edit->fontMetrics().horizontalAdvance(edit->text()) <= textRoom(*edit), fits) << name;
      EXPECT_EQ(edit->cursorPosition(), 0) << name << ": the text scrolls to where the cursor is";
    }
  }
}

TEST(BasicSetup, TheRolesFollowThePassiveSwitch) {
  const auto roles = [](const Basic& basic) {
    QStringList items;
    auto* list = basic.get<QComboBox>("App_Mode");
    for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
    return items;
  };
  // Passive is allowed unless PASSIVE_ENABLED is 0, so the third role is offered and stored mode 2
  // selects it.
  Basic passive(Keys{{"Mode/CLIENT_MODE", "2"}});
  EXPECT_EQ(roles(passive), (QStringList{"Supervisor", "Normal", "Passive"}));
  EXPECT_EQ(passive.get<QComboBox>("App_Mode")->currentIndex(), 2);
  // Clears the box: the passive role leaves the list and the selection goes to the first role,
  // index 0.
  tick(passive.get<QAbstractButton>("Pass_Client"));
  EXPECT_EQ(roles(passive), (QStringList{"Supervisor", "Normal"}));
  EXPECT_EQ(passive.get<QComboBox>("App_Mode")->currentIndex(), 0);

  // Mode 2 is stored but not on offer. On loading, the window falls back to Normal, index 1,
  // unlike the switch by hand above, which selects index 0.
  Basic noPassive(Keys{{"Mode/PASSIVE_ENABLED", "0"}, {"Mode/CLIENT_MODE", "2"}});
  EXPECT_EQ(roles(noPassive), (QStringList{"Supervisor", "Normal"}));
  EXPECT_EQ(noPassive.get<QComboBox>("App_Mode")->currentText(), "Normal");
  EXPECT_FALSE(noPassive.get<QCheckBox>("Pass_Client")->isChecked());

  Basic french(Keys{{"LANGUAGE/INDEX", "3"}});
  EXPECT_EQ(roles(french), (QStringList{"Superviseur", "Normal", "Passif"}));
}

// One run of BasicApply: the stored keys and registry text set the scene, edit plays the user, and
// the last two fields are what Apply must answer and write. An empty edit leaves the controls
// alone, and a refused case always lists no changed keys.
struct ApplyCase {
  const char* name;
  Keys stored;
  std::string registry;
  std::function<void(Basic&)> edit;
  QString refusal;  // empty: the apply passes
  Keys changed;
};

// GoogleTest finds this by argument lookup and prints the case name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const ApplyCase& c, std::ostream* out) { *out << c.name; }

const char* const kAlign = "screenshare/alignclient";  // not in the template

class BasicApply : public testing::TestWithParam<ApplyCase> {};

TEST_P(BasicApply, ApplyWritesTheControlsOrRefusesWithTheFileUnchanged) {
  const ApplyCase& c = GetParam();
  BoxWatcher boxes;
  Basic basic(c.stored, c.registry);
  if (c.edit) c.edit(basic);
  // This button applies and leaves the window open, also after success, as the last check
  // confirms; tS_ok_btn is the one that closes it.
  click(basic.window, "adv_ok");
  if (c.refusal.isEmpty()) {
    EXPECT_THAT(boxes.messages(), IsEmpty());
    EXPECT_FALSE(basic.window.FApplyFailed);
  } else {
    EXPECT_THAT(boxes.messages(), ElementsAre(c.refusal));
    // The newest box has to carry the expected title as well as the expected text.
    EXPECT_EQ(boxes.boxes().back().title, ConfigText(368, 0));
    EXPECT_TRUE(basic.window.FApplyFailed);
  }
  // Compared as a whole map, so an extra key written by Apply fails the case just as a missing one
  // does.
  EXPECT_EQ(basic.changed(), c.changed);
  EXPECT_TRUE(basic.window.isVisible());
}

// The refusals are put together from three texts: a common opening, the field's name and the
// allowed range. The xjq and web ports share the name, 140, and differ in the range, 384 against
// 402. These constants must stay above kApplyCases: objects in one source are initialised from top
// to bottom, and the table copies them before main() runs.
const QString kPortRange = ConfigText(377, 0) + ConfigText(140, 0) + ConfigText(384, 0);
const QString kWebPortRange = ConfigText(377, 0) + ConfigText(140, 0) + ConfigText(402, 0);
const QString kProxyPortRange = ConfigText(377, 0) + ConfigText(144, 0) + ConfigText(402, 0);
const Keys kManualWebProxy = {
    {"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}, {"FERROLINKTUNNEL/USE_PROXY", "1"}};
// A section heading with its line break, so a case can append its values directly. No section at
// all and a section without AutoGet are different cases: the first still offers updates, the
// second does not.
const std::string kQuorvaneKey = "[SOFTWARE\\Quorvane]\n";

// Each row gives name, stored keys, registry, edit, refusal and changed keys. A key set to the
// value it already has must not be listed, so the first row, with no edits, expects no change at
// all.
const ApplyCase kApplyCases[] = {
    {"UnchangedControlsWriteNothing", {}, "", {}, "", {}},
    {"ArabicIsIndexFour", {}, "", [](Basic& b) { choose(b.get<QComboBox>("App_Lang"), "Arabic"); }, "",
     {{"language/index", "0 -> 4"}}},
    // Automatic is what the type shows, not what the user chose.
    {"TheTunnellingServiceKeepsTheStoredType", {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/DGRAMTUNNEL", "1"}}, "",
     {}, "", {}},
    {"AutomaticKeepsAStoredWebMode", {{"COMMUNICATION/Mode", "1"}}, "", {}, "", {}},
    {"PortEightyIsShownAs8010AndRefusedWhenTyped", {{"KRWBconfigHDW/wspIPportTalk", "80"}}, "",
     [](Basic& b) {
       // The port field is disabled under automatic, so manual has to be chosen before typing. The
       // refusal must hold back this choice too: the expected changes are empty, without
       // communication/type.
       tick(b.get<QAbstractButton>("Comm_Manualbtn"));
       EXPECT_EQ(b.get<QLineEdit>("XJQ_severPort")->text(), "8010");
       type(b.get<QLineEdit>("XJQ_severPort"), "80");
     },
     kPortRange, {}},
    {"ABlankServerIsRefused", {}, "", [](Basic& b) { type(b.get<QLineEdit>("ServerAdd_edit"), "  "); },
     ConfigText(385, 0), {}},
    {"AServerTimeoutOfZeroIsRefused", kManualXjq, "", [](Basic& b) { type(b.get<QLineEdit>("Server_Timeout"), "0"); },
     ConfigText(377, 0) + ConfigText(141, 0) + ConfigText(383, 0), {}},
    {"APingTimeoutOf301IsRefused", kManualXjq, "", [](Basic& b) { type(b.get<QLineEdit>("ping_timeout"), "301"); },
     ConfigText(377, 0) + ConfigText(142, 0) + ConfigText(383, 0), {}},
    {"ManualXjqWritesItsPortAndTimeouts", kManualXjq, "",
     [](Basic& b) {
       // Timeout 1 and ping 300 are the limits that still pass, next to the cases above where 0
       // and 301 are refused.
       type(b.get<QLineEdit>("XJQ_severPort"), "9000");
       type(b.get<QLineEdit>("Server_Timeout"), "1");
       type(b.get<QLineEdit>("ping_timeout"), "300");
       type(b.get<QLineEdit>("ServerAdd_edit"), "conf.example.org");
     },
     "",
     {{"krwbconfighdw/wspipporttalk", "8010 -> 9000"},
      {"krwbconfighdw/wspshktimeout", "60 -> 1"},
      {"krwbconfighdw/timpingtimer", "60 -> 300"},
      {"krwbconfighdw/wspipadrstalk", "192.168.10.10 -> conf.example.org"}}},
    {"AWebServerPortOfZeroIsRefused", {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}}, "",
     [](Basic& b) { type(b.get<QLineEdit>("HTTP_Serverport"), "0"); }, kWebPortRange, {}},
    {"TheWebServerPortIsWrittenInWebMode", {{"COMMUNICATION/Type", "0"}, {"COMMUNICATION/Mode", "1"}}, "",
     [](Basic& b) { type(b.get<QLineEdit>("HTTP_Serverport"), "8443"); }, "",
     {{"ferrolinktunnel/tcp_server_port", "443 -> 8443"}}},
    {"AProxyPortOfEightyPasses", kManualWebProxy, "", [](Basic& b) { type(b.get<QLineEdit>("Proxyport_edt"), "80"); }, "",
     {{"ferrolinktunnel/proxy_port", "8080 -> 80"}}},
    {"AProxyPortOfZeroIsRefusedNamingTheProxyPort", kManualWebProxy, "",
     [](Basic& b) { type(b.get<QLineEdit>("Proxyport_edt"), "0"); }, kProxyPortRange, {}},
    {"AProxyInUseNeedsAnAddress", kManualWebProxy, "", [](Basic& b) { type(b.get<QLineEdit>("proxyAdd_edt"), ""); },
     ConfigText(386, 0), {}},
    {"AnUnusedProxyKeepsItsStoredAddressAndPort", kManualWebProxy, "",
     [](Basic& b) {
       // Both fields are spoiled while the proxy is still on, because they can be edited only
       // then. Switching it off last makes Apply ignore them: no refusal follows, and only
       // use_proxy changes.
       type(b.get<QLineEdit>("proxyAdd_edt"), "");
       // setText() puts the letter in directly, past the filter that typing goes through.
       b.get<QLineEdit>("Proxyport_edt")->setText("80a");  // pasted
       tick(b.get<QAbstractButton>("useProxy_chkBox"));
     },
     "", {{"ferrolinktunnel/use_proxy", "1 -> 0"}}},
    {"AProxyWithCredentials", {}, "",
     [](Basic& b) {
       // Each press enables the next box: manual frees the mode boxes, web frees the proxy box and
       // the proxy frees authentication. Only then can the address, user and password be typed.
       tick(b.get<QAbstractButton>("Comm_Manualbtn"));
       tick(b.get<QAbstractButton>("HTTP_use_ChkBox"));
       tick(b.get<QAbstractButton>("useProxy_chkBox"));
       tick(b.get<QAbstractButton>("use_Auth_ChkBox"));
       type(b.get<QLineEdit>("proxyAdd_edt"), "proxy.example.org");
       type(b.get<QLineEdit>("user_edtBox"), "anna");
       // The equals sign and the space check that the password survives the trip through the
       // ciphered key unchanged.
       type(b.get<QLineEdit>("pass_edtBox"), "pa=ss w");
     },
     "",
     {{"communication/type", "1 -> 0"},
      {"communication/mode", "0 -> 1"},
      {"ferrolinktunnel/use_proxy", "0 -> 1"},
      {"ferrolinktunnel/use_proxy_auth", "0 -> 1"},
      {"ferrolinktunnel/proxy_addr", "192.168.10.1 -> proxy.example.org"},
      {"ferrolinktunnel/proxy_user", "<USER> -> anna"},
      {"ferrolinktunnel/proxy_pass", "deciphered pa=ss w"}}},
    {"UpdatesOfferableWithAutoGet", {{"GENERAL/m_qvupdate", "0"}}, kQuorvaneKey + "AutoGet=http://update.example.org/autoget\n",
     [](Basic& b) {
       // With AutoGet present the switch is enabled and shows the stored 0.
       EXPECT_TRUE(b.get("client_update_check")->isEnabled());
       EXPECT_FALSE(b.get<QCheckBox>("client_update_check")->isChecked());
       tick(b.get<QAbstractButton>("client_update_check"));
     },
     "", {{"general/m_qvupdate", "0 -> 1"}}},
    // Greyed out, the update switch shows off; only the proxy is the user's.
    {"NoUpdatesWithoutAutoGetAndTheStoredSwitchStays", kManualWebProxy, kQuorvaneKey + "Dir=/opt/quorvane\n",
     [](Basic& b) {
       EXPECT_FALSE(b.get("client_update_check")->isEnabled());
       EXPECT_FALSE(b.get("client_update_caption")->isEnabled());
       EXPECT_FALSE(b.get<QCheckBox>("client_update_check")->isChecked());
       // This edit gives Apply something to write, so the absence of general/m_qvupdate from the
       // expected keys shows that the disabled switch was left alone.
       type(b.get<QLineEdit>("Proxyport_edt"), "3128");
     },
     "", {{"ferrolinktunnel/proxy_port", "8080 -> 3128"}}},
    {"UpdatesStayOfferableWithoutTheKey", {}, "",
     [](Basic& b) { EXPECT_TRUE(b.get<QCheckBox>("client_update_check")->isChecked()); }, "", {}},
    {"InterfaceChoices", {}, "",
     [](Basic& b) {
       // Clearing the passive box selects the first role. Choosing Normal next puts back the
       // stored role, so mode/client_mode is not among the changes.
       tick(b.get<QAbstractButton>("Pass_Client"));
       choose(b.get<QComboBox>("App_Mode"), "Normal");
       tick(b.get<QAbstractButton>("menu_chk"));
       // The third entry, written as its index 2.
       choose(b.get<QComboBox>("ECHO_CB"), "Microsoft");
       // Clears the box, and as it works in reverse, parentlesswindow goes from 0 to 1.
       tick(b.get<QAbstractButton>("bg_chk"));
       tick(b.get<QAbstractButton>("blank_chk"));
       tick(b.get<QAbstractButton>("ss_stretch_chk"));
       choose(b.get<QComboBox>("skin"), "night");
     },
     "",
     {{kAlign, "(none) -> 1"},
      {"mode/passive_enabled", "1 -> 0"},
      {"quormenu/visible", "1 -> 0"},
      {"general/cancel_echo", "0 -> 2"},
      {"general/parentlesswindow", "0 -> 1"},
      {"general/avoidblankchannel", "0 -> 1"},
      {"skin/selskin", "Standard -> night"}}},
};

// The case name becomes part of the test name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(BasicSetup, BasicApply, testing::ValuesIn(kApplyCases),
                         [](const testing::TestParamInfo<ApplyCase>& info) { return std::string(info.param.name); });

TEST(BasicSetup, OkAfterARefusalStaysOpenAndClosesOnceTheValueIsMended) {
  BoxWatcher boxes;
  Basic basic(kManualXjq);
  // 900 is above the allowed timeout, so OK has to keep the window open and write nothing; 90 is
  // then accepted.
  type(basic.get<QLineEdit>("Server_Timeout"), "900");
  click(basic.window, "tS_ok_btn");
  EXPECT_TRUE(basic.window.isVisible());
  EXPECT_THAT(basic.changed(), IsEmpty());
  type(basic.get<QLineEdit>("Server_Timeout"), "90");
  click(basic.window, "tS_ok_btn");
  EXPECT_FALSE(basic.window.isVisible());
  EXPECT_EQ(basic.changed(), (Keys{{"krwbconfighdw/wspshktimeout", "60 -> 90"}}));
  // One message in total: the first OK raised it, the second raised none.
  EXPECT_EQ(boxes.messages().size(), 1);
}

// The agent stores its tunnel and a timeout while the window is open; the
// window's Apply writes the user's one change and leaves the agent's values.
TEST(BasicSetup, AnApplyKeepsWhatAnotherWriterStoredMeanwhile) {
  BoxWatcher boxes;
  Basic basic(kManualWebProxy);
  // A second profile on the same settings plays the agent: it commits its own two values after the
  // window has read the old ones.
  platform::Profile agent(basic.started.install.dataFile("ConfigZT.ini"));
  platform::ProfileEdit(agent)
      .writeString("FERROLINKTUNNEL", "PROXY_ADDR", "10.9.9.9")
      .writeString("KRWBconfigHDW", "wspShkTimeout", "90")
      .commit();
  tick(basic.get<QAbstractButton>("menu_chk"));
  click(basic.window, "adv_ok");
  // A second Apply follows, as the first must not leave the window holding its old proxy address
  // and timeout as edits to write back.
  tick(basic.get<QAbstractButton>("blank_chk"));
  click(basic.window, "adv_ok");
  EXPECT_THAT(boxes.messages(), IsEmpty());
  // The first two entries are the agent's own writes, which must still be there; the other two
  // come one from each Apply.
  EXPECT_EQ(basic.changed(), (Keys{{"ferrolinktunnel/proxy_addr", "192.168.10.1 -> 10.9.9.9"},
                                   {"krwbconfighdw/wspshktimeout", "60 -> 90"},
                                   {"quormenu/visible", "1 -> 0"},
                                   {"general/avoidblankchannel", "0 -> 1"}}));
}

TEST(BasicSetup, CancelWritesNothing) {
  Basic basic(kManualXjq);
  type(basic.get<QLineEdit>("Server_Timeout"), "90");
  // Cancel closes the window and drops the typed 90.
  click(basic.window, "adv_cancel");
  EXPECT_FALSE(basic.window.isVisible());
  EXPECT_THAT(basic.changed(), IsEmpty());
}

TEST(BasicSetup, NumberFieldsTakeDigitsOnly) {
  Basic basic(kManualXjq);
  // Characters that are not digits are dropped one by one and the rest kept, so "1a2-3" leaves
  // 123. Typing replaces the 60 shown before.
  type(basic.get<QLineEdit>("Server_Timeout"), "1a2-3");
  EXPECT_EQ(basic.get<QLineEdit>("Server_Timeout")->text(), "123");
  // The port holds five digits at most, so the sixth and seventh are not taken.
  type(basic.get<QLineEdit>("XJQ_severPort"), "1234567");
  EXPECT_EQ(basic.get<QLineEdit>("XJQ_severPort")->text(), "12345");
  // The server address is no number field and takes letters, dots and hyphens.
  type(basic.get<QLineEdit>("ServerAdd_edit"), "a-b.example");
  EXPECT_EQ(basic.get<QLineEdit>("ServerAdd_edit")->text(), "a-b.example");
}

TEST(BasicSetup, DefaultFillsTheControlsAndWritesOnlyTheServerAndGatewayLists) {
  BoxWatcher boxes;
  Keys stored = kManualWebProxyAuth;
  // Both entries differ from the defaults, so their reset shows up among the changed keys.
  stored["SERVER/SL1"] = "10.0.0.1";
  stored["GATEWAY/GW3"] = "10.0.0.254";
  Basic basic(stored);
  // The edits up to the skin move controls away from their defaults, so that the reset has
  // something to undo.
  type(basic.get<QLineEdit>("ServerAdd_edit"), "10.0.0.1");
  tick(basic.get<QAbstractButton>("Pass_Client"));
  tick(basic.get<QAbstractButton>("bg_chk"));
  choose(basic.get<QComboBox>("skin"), "night");
  click(basic.window, "adv_reset");
  // From here on the controls are read without any Apply: Default by itself must have filled them.
  const auto text = [&](const char* edit) { return basic.get<QLineEdit>(edit)->text(); };
  EXPECT_EQ(text("ServerAdd_edit"), "192.168.10.10");
  EXPECT_EQ(text("XJQ_severPort"), "8010");
  EXPECT_EQ(text("HTTP_Serverport"), "443");
  EXPECT_EQ(text("Proxyport_edt"), "8080");
  EXPECT_EQ(text("user_edtBox"), "<USER>");
  EXPECT_EQ(text("pass_edtBox"), "");
  EXPECT_TRUE(basic.get<QRadioButton>("Comm_Autobtn")->isChecked());
  EXPECT_TRUE(basic.get<QCheckBox>("XJQ_use_chkBox")->isChecked());
  EXPECT_FALSE(basic.get<QCheckBox>("useProxy_chkBox")->isChecked());
  EXPECT_TRUE(basic.get<QCheckBox>("Pass_Client")->isChecked());
  // Passive was off, so switching it on chose the first role.
  EXPECT_EQ(basic.get<QComboBox>("App_Mode")->currentText(), "Supervisor");
  // English was stored, but the default language is Italian, so the choice moves although nothing
  // is written for it.
  EXPECT_EQ(basic.get<QComboBox>("App_Lang")->currentText(), "Italiano");
  EXPECT_EQ(basic.get<QComboBox>("skin")->currentText(), "Standard");
  EXPECT_TRUE(basic.get<QCheckBox>("bg_chk")->isChecked());
  EXPECT_EQ(enabledFields(basic), kNone);
  // The two list entries are written by Default at once. The stored manual type, web mode and
  // proxy keys are still in place although the controls now show automatic without a proxy; they
  // would change only through Apply.
  EXPECT_EQ(basic.changed(),
            (Keys{{"server/sl1", "10.0.0.1 -> 192.168.10.10"}, {"gateway/gw3", "10.0.0.254 -> 192.168.10.254"}}));
  EXPECT_THAT(boxes.messages(), IsEmpty());
}

TEST(BasicSetup, TheSkinTabSaysWhenThereAreNoSkins) {
  {
    Basic basic(Keys{}, "", false);
    EXPECT_EQ(basic.get<QComboBox>("skin")->count(), 0);
    // Text 81 is for no "med/" folder at all, text 82 further down for one that has no skins in
    // it.
    EXPECT_EQ(basic.get<QLabel>("no_skinpath_lbl")->text(), ConfigText(81, 0));
  }
  {
    Basic basic(Keys{}, "", false);
    // The folder is made after the first window was built, so a new window on the same
    // configurator is opened to look at it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(basic.started.install.dataFolder() + "med")));
    Ttypical_config again(*basic.started.main);
    again.show();
    EXPECT_EQ(child<QLabel>(again, "no_skinpath_lbl")->text(), ConfigText(82, 0));
  }
  Basic three(Keys{});
  auto* skins = three.get<QComboBox>("skin");
  ASSERT_EQ(skins->count(), 3);
  // Sorted without regard to case: night comes between Blue and Standard, where a plain character
  // order would put it last.
  EXPECT_EQ(skins->itemText(0), "Blue");
  EXPECT_EQ(skins->itemText(2), "Standard");
  EXPECT_FALSE(three.get<QLabel>("no_skinpath_lbl")->isVisibleTo(&three.window));
}

TEST(BasicSetup, TheSkinsAreThoseBesideTheProgramElseThoseOfTheDataFolder) {
  struct Case {
    const char* what;
    std::optional<QStringList> program, data;  // the skin folders of each "med/"; none: no "med/"
    QStringList listed;
    int message;  // the text shown instead of skins; -1: none
  };
  // The first "med/" with a skin in it wins, starting beside the program; the lists are never
  // merged, so "both" leaves out Standard. An empty folder beside the program counts as none and
  // lets the data folder supply the skins. If neither has one, the message depends on whether some
  // "med/" exists: 82 if so, 81 if not.
  const Case cases[] = {
      {"both", QStringList{"Program", "Another"}, QStringList{"Standard"}, {"Another", "Program"}, -1},
      {"beside the program only", QStringList{"Program"}, std::nullopt, {"Program"}, -1},
      {"in the data folder only", std::nullopt, QStringList{"Standard", "night"}, {"night", "Standard"}, -1},
      {"none beside the program", QStringList{}, QStringList{"Standard"}, {"Standard"}, -1},
      {"empty folders", QStringList{}, QStringList{}, {}, 82},
      {"an empty folder beside the program", QStringList{}, std::nullopt, {}, 82},
      {"no folder", std::nullopt, std::nullopt, {}, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::StartedConfigurator started([&](testsupport::ConfiguratorInstallation& install) {
      testsupport::storeInEnglish(install, {});
      const auto lay = [](const std::string& folder, const std::optional<QStringList>& skins) {
        // No list means no folder, while an empty list goes on and creates an empty "med/"; the
        // cases depend on this difference.
        if (!skins) return;
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "med")));
        for (const QString& name : *skins) ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "med/") + name));
      };
      lay(install.programFolder(), c.program);
      lay(install.dataFolder(), c.data);
    });
    Ttypical_config window(*started.main);
    window.show();
    auto* skins = child<QComboBox>(window, "skin");
    QStringList listed;
    for (int i = 0; i < skins->count(); ++i) listed << skins->itemText(i);
    // Compares order as well as content, so the sorting is checked here too.
    EXPECT_EQ(listed, c.listed);
    auto* message = child<QLabel>(window, "no_skinpath_lbl");
    // isHidden() tells the label's own state, so a parent that is not on view does not count as
    // hiding the message.
    EXPECT_EQ(!message->isHidden(), c.message >= 0);
    if (c.message >= 0) {
      EXPECT_EQ(message->text(), ConfigText(c.message, 0));
    }
  }
}

TEST(BasicSetup, TheMainWindowOpensItAfreshEachTime) {
  BoxWatcher boxes;
  // Starts without storing English, so the title below is looked up with 1 where the English tests
  // pass 0.
  testsupport::StartedConfigurator started;
  started.main->show();
  for (int round = 0; round < 2; ++round)
    EXPECT_TRUE(testsupport::opensModally(*started.main, "advsetup_typic_btn", "typical_config", [](QWidget& shown) {
      EXPECT_EQ(shown.windowTitle(), ConfigText(132, 1));
    }));
  // Each press builds a new window, and a closed one remains a child of the main window, so two
  // rounds leave two.
  EXPECT_EQ(started.main->findChildren<Ttypical_config*>().size(), 2);
  EXPECT_THAT(boxes.messages(), IsEmpty());
}

}  // namespace
