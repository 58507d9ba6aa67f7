/*
 * Checks how TIniManager finds, copies, reads and completes ConfigZT.ini and RouteZT.ini. A test
 * arranges files in an installation of its own and opens a store over it, which looks for the
 * files or copies them in from the program folder. Load then fills the store's fields and writes
 * back keys the files lack. Fields and file text are checked separately, since a value can be
 * corrected in memory and stay as it was on disk. What the store reports to its host lands in the
 * fixture, and some tests let other processes write the same files.
 */
#include "configurator/builtins.h"
#include "configurator/inimanager.h"
#include "foundation/scrambler.h"
#include "platform/profile.h"
#include "support/childprocess.h"
#include "support/installation.h"
#include "support/peerwriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include <sys/stat.h>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testsupport::ConfiguratorInstallation;

// Compared word for word with what the store reports, so it must keep the exact spelling of the
// program's message.
const std::string kMissingMessage = "Configuration (configZT.ini) file is missing! Quiting the application";

std::string goldenFile(const std::string& name) {
  QFile file(QStringLiteral(CONFIGURATOR_TEST_DATA "/") + QString::fromStdString(name));
  // A fatal assertion cannot stand in a function that returns a value, so a missing file is
  // reported here and the caller goes on with empty text.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll().toStdString();
}

int modeOf(const std::string& path) {
  struct stat st {};
  // Keeps only the permission bits, so the result compares directly with octal values such as
  // 0600. A path that cannot be examined gives -1, which equals no mode.
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

class StoreTest : public testing::Test {
 protected:
  // The fixture is built before the test body runs, so passwords can already be encoded while a
  // test puts its data together.
  StoreTest() { OPAQUE_InitTF(); }

  std::unique_ptr<TIniManager> openStore() { return openStore(install); }
  // The callbacks write into this fixture, so a store must not outlive it. Stores opened over
  // different installations share the same messages and endAsked.
  std::unique_ptr<TIniManager> openStore(const ConfiguratorInstallation& where) {
    return std::make_unique<TIniManager>(
        where.programFolder(),
        TIniManager::Host{[this](const std::string& text) { messages.push_back(text); }, [this] { endAsked = true; }});
  }
  // The installed template with one key changed (nullopt: removed).
  void installTemplateWith(const char* section, const char* key, std::optional<std::string> value) {
    // The template has to be there first, as the change is made to the installed file. A removed
    // key is then the one gap in an otherwise untouched template.
    install.installTemplates();
    if (value) install.setKey(section, key, *value);
    else install.removeKey(section, key);
  }

  ConfiguratorInstallation install;
  std::vector<std::string> messages;
  bool endAsked = false;
};

// A hand-edited file with a comment, a key the media client no longer knows
// and list sections gains every key it lacks, in table order, and nothing
// else; the list sections and the six screen-sharing keys stay as they were.
TEST_F(StoreTest, SparseFileGainsEveryMissingKeyInTableOrderAndASecondLoadChangesNothing) {
  install.writeData("ConfigZT.ini",
                    "; written by hand\n"
                    "[VIDEOCONFIG]\n"
                    "CAM=2\n"
                    "KBPS=500\n"
                    "OLDKEY=kept\n"
                    "\n"
                    "[SERVER]\n"
                    "SL1=10.1.1.1\n"
                    "[CONFERENCE]\n"
                    "CONF_1=Room\n"
                    "[LANGUAGE]\n"
                    "INDEX=3\n");
  auto store = openStore();
  EXPECT_EQ(store->ConfigFound, 1);
  // With ConfigZT.ini already in the data folder no route file is copied in from the program
  // folder, so Load has to write one.
  EXPECT_EQ(store->RouteFound, 0);
  store->Load();
  const std::string loaded = install.readData("ConfigZT.ini");
  EXPECT_EQ(loaded, goldenFile("sparse-ConfigZT-loaded.ini"));
  EXPECT_EQ(install.readData("RouteZT.ini"), "[ROUTING]\r\nhost=\r\nmask=\r\ngateway=\r\n");
  EXPECT_EQ(store->VIDEOCONFIG.CAM, "2");
  EXPECT_EQ(store->VIDEOCONFIG.KBPS, 500);
  EXPECT_EQ(store->LANGUAGE.INDEX, 3);
  // Missing routes are written empty, but held as the default until read.
  EXPECT_EQ(store->ROUTING.host, "0.0.0.0");
  EXPECT_THAT(store->ServerList, ElementsAre("10.1.1.1", "0.0.0.0", "0.0.0.0", "0.0.0.0"));

  store->Load();
  EXPECT_EQ(install.readData("ConfigZT.ini"), loaded);
  EXPECT_EQ(install.readData("RouteZT.ini"), "[ROUTING]\r\nhost=\r\nmask=\r\ngateway=\r\n");
  // The first load wrote host= with nothing after it. The key now exists, so its empty value
  // replaces the default 0.0.0.0.
  EXPECT_EQ(store->ROUTING.host, "");
  EXPECT_EQ(store->ServerList.size(), 4u);
}

TEST_F(StoreTest, ValuesAreReadByTheKeysRules) {
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> stored;
    std::function<void(const TIniManager&)> check;
    const char* fileAfter;  // the key's line after the load; null: the key stays absent
  };
  // The file keeps the stored text even where the value read differs. VOL falls back to 4 when out
  // of range: 25 and -1 both give 4, while 20 is still accepted. BRINGTOFRONT goes to the nearer
  // end instead, 7 to 1 and -2 to 0. ENABLE is true for 2 but false for -1, whereas DO is true
  // even for -3. KBPS=fast is no number and gives 350. Of the missing keys DO and PROXY_PASS are
  // written back, but ss_left is not.
  const Case cases[] = {
      {"AUDIOALERTSTATE", "VOL", "25", [](const TIniManager& s) { EXPECT_EQ(s.AUDIOALERTSTATE.VOL, 4); }, "VOL=25"},
      {"AUDIOALERTSTATE", "VOL", "20", [](const TIniManager& s) { EXPECT_EQ(s.AUDIOALERTSTATE.VOL, 20); }, "VOL=20"},
      {"AUDIOALERTSTATE", "VOL", "-1", [](const TIniManager& s) { EXPECT_EQ(s.AUDIOALERTSTATE.VOL, 4); }, "VOL=-1"},
      {"DATACAST", "BRINGTOFRONT", "7", [](const TIniManager& s) { EXPECT_EQ(s.DATACAST.BRINGTOFRONT, 1); },
       "BRINGTOFRONT=7"},
      {"DATACAST", "BRINGTOFRONT", "-2", [](const TIniManager& s) { EXPECT_EQ(s.DATACAST.BRINGTOFRONT, 0); },
       "BRINGTOFRONT=-2"},
      {"GENERAL", "FCNF", "3", [](const TIniManager& s) { EXPECT_EQ(s.GENERAL.FCNF, 1); }, "FCNF=3"},
      {"SKIN", "SELSKIN", "", [](const TIniManager& s) { EXPECT_EQ(s.SKIN.SELSKIN, "standard"); }, "SELSKIN="},
      {"SKIN", "SELSKIN", "Ocean", [](const TIniManager& s) { EXPECT_EQ(s.SKIN.SELSKIN, "Ocean"); }, "SELSKIN=Ocean"},
      {"VIDEOCONFIG", "KBPS", "fast", [](const TIniManager& s) { EXPECT_EQ(s.VIDEOCONFIG.KBPS, 350); }, "KBPS=fast"},
      {"ANTIVIRUS", "ENABLE", "2", [](const TIniManager& s) { EXPECT_TRUE(s.ANTIVIRUS.ENABLE); }, "ENABLE=2"},
      {"ANTIVIRUS", "ENABLE", "-1", [](const TIniManager& s) { EXPECT_FALSE(s.ANTIVIRUS.ENABLE); }, "ENABLE=-1"},
      {"OPTIONS", "CL_ENTER", "5", [](const TIniManager& s) { EXPECT_TRUE(s.OPTIONS.CL_ENTER); }, "CL_ENTER=5"},
      {"OPTIONS", "MSG_LOG", "0", [](const TIniManager& s) { EXPECT_FALSE(s.OPTIONS.MSG_LOG); }, "MSG_LOG=0"},
      {"ROUTING", "DO", "-3", [](const TIniManager& s) { EXPECT_TRUE(s.ROUTING.DO); }, "DO=-3"},
      {"ROUTING", "DO", std::nullopt, [](const TIniManager& s) { EXPECT_FALSE(s.ROUTING.DO); }, "DO=0"},
      {"COMMUNICATION", "mode", "1", [](const TIniManager& s) { EXPECT_EQ(s.COMMUNICATION.Mode, 1); }, "Mode=1"},
      {"FERROLINKTUNNEL", "PROXY_PASS", "",
       [](const TIniManager& s) { EXPECT_EQ(s.FERROLINKTUNNEL.PROXY_PASS, ""); }, "PROXY_PASS="},
      {"FERROLINKTUNNEL", "PROXY_PASS", std::nullopt,
       [](const TIniManager& s) { EXPECT_EQ(s.FERROLINKTUNNEL.PROXY_PASS, ""); }, "PROXY_PASS="},
      {"FERROLINKTUNNEL", "PROXY_PASS", OPAQUE_encodeB64_TF("s3cr\xE9t"),
       [](const TIniManager& s) { EXPECT_EQ(s.FERROLINKTUNNEL.PROXY_PASS, "s3cr\xE9t"); }, "PROXY_PASS="},
      {"SCREENSHARE", "ss_left", std::nullopt,
       [](const TIniManager& s) { EXPECT_EQ(s.SCREENSHARE.ss_left, -1); }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.key + " = " + c.stored.value_or("<missing>"));
    // Each round installs the template again, so a key changed by one case does not carry over to
    // the next.
    installTemplateWith(c.section, c.key, c.stored);
    auto store = openStore();
    store->Load();
    c.check(*store);
    // An empty or absent password is not an unreadable one and must not be listed.
    EXPECT_TRUE(store->UnreadablePasswords.empty());
    const std::string file = install.readData("ConfigZT.ini");
    // The leading line break ties the match to the start of a line, so a longer key ending in the
    // same letters does not count. The end is open, which lets PROXY_PASS= match whatever encoded
    // text follows it.
    if (c.fileAfter) EXPECT_THAT(file, HasSubstr(std::string("\r\n") + c.fileAfter));
    else EXPECT_THAT(file, testing::Not(HasSubstr(std::string("\r\n") + c.key + "=")));
  }
}

// A password that cannot be deciphered must not stop the load: the keys
// after it would keep their defaults, and a window would save those.
TEST_F(StoreTest, UndecipherablePasswordReadsEmptyAndTheLoadGoesOn) {
  // Only PROXY_PASS holds text that cannot be deciphered. PROXYPASS is properly encoded, which
  // tells one bad password apart from a failure to decipher anything.
  install.writeData("ConfigZT.ini",
                    "[FERROLINKTUNNEL]\r\nPROXY_PASS=abc\r\n[COMMUNICATION]\r\nType=0\r\n[KRWBconfigHDW]\r\n"
                    "wspIPadrsTalk=10.9.9.9\r\n[PROXYLOGIN]\r\nPROXYPASS=" +
                        OPAQUE_encodeB64_TF("login") + "\r\n");
  install.writeData("RouteZT.ini", "");
  auto store = openStore();
  // Starts with a value so that a field cleared by the load can be told from one the load never
  // touched.
  store->FERROLINKTUNNEL.PROXY_PASS = "held before";
  ASSERT_NO_THROW(store->Load());
  EXPECT_EQ(store->FERROLINKTUNNEL.PROXY_PASS, "");
  EXPECT_THAT(store->UnreadablePasswords, ElementsAre("[FERROLINKTUNNEL] PROXY_PASS"));
  EXPECT_EQ(store->COMMUNICATION.Type, 0);
  EXPECT_EQ(store->KRWBconfigHDW.wspIPadrsTalk, "10.9.9.9");
  EXPECT_EQ(store->PROXYLOGIN.PROXYPASS, "login");
  // The stored text stays as it was, so loading does not destroy a password merely because it
  // could not be read.
  EXPECT_THAT(install.readData("ConfigZT.ini"), HasSubstr("\r\nPROXY_PASS=abc\r\n"));
}

TEST_F(StoreTest, FileReadableToOthersIsPrivateOnceTheStoreHasWrittenIt) {
  install.writeData("ConfigZT.ini", "[PROXYLOGIN]\r\nPROXYPASS=" + OPAQUE_encodeB64_TF("login") + "\r\n");
  install.writeData("RouteZT.ini", "");
  ASSERT_EQ(::chmod(install.dataFile("ConfigZT.ini").c_str(), 0644), 0);
  // Under this mask an ordinary new file comes out as 0644, so the 0600 below cannot be owed to a
  // stricter mask in the environment. The mask belongs to the whole process and is put back right
  // after the load.
  const mode_t old = ::umask(022);
  auto store = openStore();
  store->Load();  // writes back the keys the file lacks
  ::umask(old);
  // The section was not in the file before, so finding it proves that the load wrote. Without a
  // write the mode check would say nothing.
  EXPECT_THAT(install.readData("ConfigZT.ini"), HasSubstr("[KRWBconfigHDW]"));
  EXPECT_EQ(modeOf(install.dataFile("ConfigZT.ini")), 0600);
}

TEST_F(StoreTest, OpeningRemovesWhatAKilledWriteLeftAndNothingElse) {
  install.installSettings();
  testsupport::PeerWriter killed(install.dataFile("ConfigZT.ini"));
  // Killing this peer turns its partial file into a leftover, while the second peer's partial file
  // still has a living owner.
  killed.peer.kill();
  testsupport::PeerWriter running(install.dataFile("RouteZT.ini"));
  install.writeData("ConfigZT.ini.backup", "the user's");
  install.writeData("ConfigZT.ini.tmp4242.0", "not provably ours");
  // Opening alone does the clearing up; Load is not needed for it.
  auto store = openStore();
  EXPECT_FALSE(std::filesystem::exists(killed.partial));
  EXPECT_TRUE(std::filesystem::exists(running.partial));
  EXPECT_EQ(install.readData("ConfigZT.ini.backup"), "the user's");
  EXPECT_EQ(install.readData("ConfigZT.ini.tmp4242.0"), "not provably ours");
}

TEST_F(StoreTest, ListsFromTheListSections) {
  using List = std::vector<std::string>;
  // The array counts from zero, so entry 1 is the fallback for the second slot, SL2.
  const std::string slot2 = builtins::FallbackServers[1];
  struct Case {
    const char* name;
    std::string file;
    List servers, conferences, gateways, phones;
    std::string room = "<ROOM>";
  };
  // Every other key present, so the load writes nothing but what a case lacks.
  std::string base = testsupport::configuratorResource("ConfigZT.ini");
  // Drops everything from [SERVER] on, so each case appends just the list sections it needs and a
  // slot it does not name is really absent.
  base.resize(base.find("[SERVER]"));
  // A stored slot that is empty and a slot that is absent are treated differently: SL2= takes its
  // fallback, while the absent SL1 and SL3 give 0.0.0.0. With CONF_1 and CONF_2 both A, the second
  // becomes the spare name Conf1, and slots 3 and 4 keep Conf3 and Conf4. With a blank room, slot
  // 1 is skipped and its spare Conf1 ends up last. The cases that store CONF_2 expect filler
  // gateways and phones ending in 2, the others in 1.
  const Case cases[] = {
      {"nothing stored", "", List(4, "0.0.0.0"), {"Conf1", "Conf2", "Conf3", "Conf4"}, List(4, "0.0.0.1"),
       List(4, "0000000001")},
      {"an empty server slot takes its fallback", "[SERVER]\r\nSL2=\r\nSL4=10.0.0.4\r\n",
       {"0.0.0.0", slot2, "0.0.0.0", "10.0.0.4"}, {"Conf1", "Conf2", "Conf3", "Conf4"}, List(4, "0.0.0.1"),
       List(4, "0000000001")},
      {"a repeated conference is replaced by a spare name", "[CONFERENCE]\r\nCONF_1=A\r\nCONF_2=A\r\n",
       List(4, "0.0.0.0"), {"A", "Conf1", "Conf3", "Conf4"}, List(4, "0.0.0.2"), List(4, "0000000002")},
      {"names compare ignoring case", "[CONFERENCE]\r\nCONF_1=Room\r\nCONF_2=ROOM\r\n", List(4, "0.0.0.0"),
       {"Room", "Conf1", "Conf3", "Conf4"}, List(4, "0.0.0.2"), List(4, "0000000002")},
      {"an empty first conference takes the room", "[CONFERENCE]\r\nCONF_1=\r\n", List(4, "0.0.0.0"),
       {"Lesson", "Conf2", "Conf3", "Conf4"}, List(4, "0.0.0.1"), List(4, "0000000001"), "Lesson"},
      {"a blank room leaves the slot to a spare", "[CONFERENCE]\r\nCONF_1=\r\nCONF_2=B\r\n", List(4, "0.0.0.0"),
       {"B", "Conf3", "Conf4", "Conf1"}, List(4, "0.0.0.2"), List(4, "0000000002"), " "},
      {"empty gateways and phones are left out", "[GATEWAY]\r\nGW1=\r\nGW2=10.0.0.9\r\n[PHONE]\r\nPH4=\r\n",
       List(4, "0.0.0.0"), {"Conf1", "Conf2", "Conf3", "Conf4"}, {"10.0.0.9", "0.0.0.1", "0.0.0.1"},
       List(3, "0000000001")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = base + c.file;
    // Replaces the 11 characters of conf=<ROOM>. A case that sets no room puts the same text back.
    file.replace(file.find("conf=<ROOM>"), 11, "conf=" + c.room);
    install.installSettings(file);
    auto store = openStore();
    store->Load();
    // Lists that were appended to instead of refilled would hold twice their entries here.
    store->Load();  // a second load fills the lists anew
    EXPECT_EQ(store->ServerList, c.servers);
    EXPECT_EQ(store->ConferenceList, c.conferences);
    EXPECT_EQ(store->GatewayList, c.gateways);
    EXPECT_EQ(store->PhoneList, c.phones);
    // No case stores CONF_3, so it could only be in the file if the load had written its filler
    // names there.
    EXPECT_THAT(install.readData("ConfigZT.ini"), testing::Not(HasSubstr("CONF_3")));
  }
}

TEST_F(StoreTest, FindsOrCopiesTheFiles) {
  const std::string configTemplate = testsupport::configuratorResource("ConfigZT.ini");
  const std::string routeTemplate = testsupport::configuratorResource("RouteZT.ini");
  const std::string ownConfig = "[KRWBconfigHDW]\r\nwspIPadrsTalk=10.7.7.7\r\n";
  const std::string ownRoute = "[ROUTING]\r\nhost=10.0.0.0,\r\n";
  // Says whose text a file holds. None covers an absent file, a folder in its place and text that
  // matches neither source.
  enum Held { None, Template, Own };
  struct Case {
    const char* name;
    std::function<void(ConfiguratorInstallation&)> arrange;
    int configFound, routeFound;
    Held config, route;
    bool missingMessage;
  };
  // The settings file decides whether the program ends, but not always what happens to the routes.
  // When no ConfigZT.ini exists anywhere, the route template is not copied either and both flags
  // are 0. When the template exists and only its copy fails, the routes are still kept or brought
  // in, so RouteFound is 1. A missing route template alone raises no message.
  const Case cases[] = {
      {"both in the data folder", [&](auto& i) { i.installSettings(ownConfig, ownRoute); }, 1, 1, Own, Own, false},
      {"a first start copies both", [](auto&) {}, 1, 1, Template, Template, false},
      {"the user's routes stay", [&](auto& i) { i.writeData("RouteZT.ini", ownRoute); }, 1, 1, Template, Own, false},
      {"a template without routes", [](auto& i) { i.removeProgramFile("RouteZT.ini"); }, 1, 0, Template, None,
       false},
      {"no settings file anywhere", [](auto& i) { i.removeProgramFile("ConfigZT.ini"); }, 0, 0, None, None, true},
      {"a failed copy keeps the user's routes",
       [&](auto& i) {
         i.writeData("RouteZT.ini", ownRoute);
         // A folder under the file's own name makes the copy fail whatever rights the test runs
         // with.
         QDir().mkpath(QString::fromStdString(i.dataFile("ConfigZT.ini")));
       },
       0, 1, None, Own, true},
      {"a failed copy still brings the routes",
       [](auto& i) { QDir().mkpath(QString::fromStdString(i.dataFile("ConfigZT.ini"))); }, 0, 1, None, Template,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfiguratorInstallation fresh;
    // The fixture's members outlive a single case, so they are emptied before the next store can
    // report into them.
    messages.clear();
    endAsked = false;
    c.arrange(fresh);
    // Has to be asked before the store opens, since opening may create the folder. Only a folder
    // created by the store is expected to have mode 0700.
    const bool folderExisted = QFileInfo::exists(QString::fromStdString(fresh.dataFolder()));
    auto store = openStore(fresh);
    EXPECT_EQ(store->ConfigFound, c.configFound);
    EXPECT_EQ(store->RouteFound, c.routeFound);
    const auto held = [&](const std::string& name, const std::string& own, const std::string& copy) {
      const QFileInfo info(QString::fromStdString(fresh.dataFile(name)));
      // A folder standing at the file's path exists but is no file, so the failed copies count as
      // None.
      if (!info.isFile()) return None;
      const std::string text = fresh.readData(name);
      return text == own ? Own : text == copy ? Template : None;
    };
    EXPECT_EQ(held("ConfigZT.ini", ownConfig, configTemplate), c.config);
    EXPECT_EQ(held("RouteZT.ini", ownRoute, routeTemplate), c.route);
    EXPECT_EQ(messages, c.missingMessage ? std::vector<std::string>{kMissingMessage} : std::vector<std::string>{});
    EXPECT_EQ(endAsked, c.missingMessage);
    if (c.config == Template) {
      if (!folderExisted) {
        EXPECT_EQ(modeOf(fresh.dataFolder()), 0700);
      }
      EXPECT_EQ(modeOf(fresh.dataFile("ConfigZT.ini")), 0600);
      // Loading a fresh copy must leave it byte for byte as it was, which would fail if the store
      // knew a key the template lacks.
      store->Load();
      EXPECT_EQ(fresh.readData("ConfigZT.ini"), configTemplate);  // the template holds every key
      EXPECT_EQ(store->KRWBconfigHDW.wspIPadrsTalk, builtins::ServerAddress);
    }
  }
}

TEST_F(StoreTest, DefaultListsWriteFourEntriesOrSayWhyNot) {
  install.installSettings();
  auto store = openStore();
  store->DefaultServerList();
  store->DefaultGateWayList();
  const platform::Profile file(install.dataFile("ConfigZT.ini"));
  for (const std::string n : {"1", "2", "3", "4"}) {
    EXPECT_EQ(file.readString("SERVER", "SL" + n, ""), builtins::ServerAddress);
    EXPECT_EQ(file.readString("GATEWAY", "GW" + n, ""), builtins::GatewayAddress);
  }
  EXPECT_TRUE(messages.empty());

  // A folder in place of the file makes both writes fail under the same open store. The expected
  // list also fixes the order of the two messages and rules out others.
  QFile::remove(QString::fromStdString(install.dataFile("ConfigZT.ini")));
  QDir().mkpath(QString::fromStdString(install.dataFile("ConfigZT.ini")));
  store->DefaultServerList();
  store->DefaultGateWayList();
  EXPECT_THAT(messages,
              ElementsAre("IniManager::TIniManager.DefaultServerList ,Error in writing Default ServerList",
                          "IniManager::TIniManager.DefaultGateWayList ,Error in writing Default Gateway list"));
}

// The agent writes its tunnel, proxy and proxy-login keys into the same file
// while the configurator's first load writes every missing key: no key of
// either may be lost, and the two spellings of a key stay one entry.
TEST_F(StoreTest, AgentWritingAtTheSameTimeLosesNoKey) {
  testsupport::TempFolder agent;
  agent.write("AgentKove.ini", "[general]\r\n");
  install.installSettings();
  // The peer announces itself with its ready line and goes on until its input is closed. Load sits
  // between the two, so both sides write during the same stretch of time.
  testsupport::ChildProcess peer(AGENT_STORE_PEER, {agent.file("AgentKove.ini")});
  ASSERT_EQ(peer.readLine(), std::optional<std::string>("ready"));
  openStore()->Load();
  peer.closeInput();
  const auto rounds = peer.readLine();
  // A count of zero would mean that the agent wrote nothing, and the checks below would then prove
  // nothing about simultaneous writing.
  ASSERT_TRUE(rounds && std::stoi(*rounds) > 0) << peer.errors();
  ASSERT_EQ(peer.waitForExit(), std::optional<int>(0));

  const platform::Profile file(install.dataFile("ConfigZT.ini"));
  const std::string written = install.readData("ConfigZT.ini");
  auto store = openStore();
  store->Load();
  // A key lost in the race would be added by this load and change the text.
  EXPECT_EQ(install.readData("ConfigZT.ini"), written);  // nothing was missing
  EXPECT_EQ(store->FERROLINKTUNNEL.TCP_SERVER_PORT, 4443);
  EXPECT_EQ(store->FERROLINKTUNNEL.PROXY_ADDR, "proxy.agent.example");
  EXPECT_EQ(store->FERROLINKTUNNEL.PROXY_PASS, "agentsecret");
  EXPECT_EQ(store->COMMUNICATION.Type, 0);
  EXPECT_EQ(store->COMMUNICATION.Mode, 1);
  EXPECT_EQ(store->PROXYLOGIN.PROXYNAME, "agentproxy");
  EXPECT_EQ(store->PROXYLOGIN.PROXYPASS, "agentpass");
  // Every key once, whoever wrote it.
  std::map<std::string, int> seen;
  std::string section;
  std::istringstream lines(install.readData("ConfigZT.ini"));
  for (std::string line; std::getline(lines, line);) {
    // Lines end in CR and LF and getline removes only the LF. With the CR left on, a blank line
    // would not be seen as empty.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      section = line;
      // Headings are counted like keys, so a section written twice fails as well.
      ++seen[section];
      continue;
    }
    std::string key = line.substr(0, line.find('='));
    // Lower case makes Mode and mode under [COMMUNICATION] one entry with a count of 2, which
    // fails below. The cast keeps bytes above 127 from reaching tolower as negative numbers, for
    // which it is undefined.
    for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    ++seen[section + key];
  }
  for (const auto& [entry, count] : seen) EXPECT_EQ(count, 1) << entry;
  EXPECT_EQ(seen.count("[PROXYLOGIN]proxyname"), 1u);
  // The agent's login name was checked above; these two keys stand for the configurator's side of
  // the race.
  EXPECT_TRUE(file.hasKey("GWCONFIG", "gateway_addressbook_url"));
  EXPECT_TRUE(file.hasKey("VIDEOCONFIG", "CAM"));
}

}  // namespace
