/*
 * Exercises the settings store against real INI files in temporary folders and compares the whole
 * file text or single keys afterwards. The usual path is to write a file, point a store at it with
 * SetFile, load or save, and then read the file through a separate platform::Profile, so that what
 * the store holds in memory and what reached the disk are judged apart. Three rules recur: loading
 * adds missing keys but leaves stored values as they are, a save replaces its file in one step or
 * not at all, and stores that share a file keep each other's changes.
 */
#include "foundation/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/error.h"
#include "foundation/scrambler.h"
#include "platform/autostart.h"
#include "support/diskfaults.h"
#include "support/limitedfs.h"
#include "support/replacements.h"
#include "support/storefixture.h"

namespace {

using testsupport::iniText;
using testsupport::ScopedEnv;
using testsupport::StoreTest;
using testsupport::TempFolder;

// Must stay above kDefaults: both are built at start-up in the order written, and kDefaults copies
// this text.
const std::string kScheduler = "https://scheduler.quorvane.com/QuorvaneScheduler/login.aspx";

// What loading an empty file leaves in it: every key with its default, in
// reading order, the own loaders' three keys added to section general.
const std::string kDefaults = iniText({
    "[ht]", "talk_timeout=60", "talk_ping_timeout=60", "talk_port=8014", "talk_server_address=hovrel.quorvane.com",
    "[http]", "http_server_address=hovrel.quorvane.com", "http_port=8015", "http_timeout=15",
    "[proxy]", "http_proxy_mode=0", "http_proxy_address=proxy.quorvane.com", "http_proxy_port=8080",
    "http_proxy_user=<USER>", "http_proxy_pass=",
    "[secondsrv]", "enabless=0", "talk_server_address2=hovrel.quorvane.com", "talk_port2=8014", "newlogin=0",
    "[general]", "comm_mode=0", "log_level=2", "language=0", "auto_login=1", "auto_start=1", "force_group=",
    "Test=0", "Test2=0", "ring=1", "ring_chat=1", "confirmclose=1", "contactsortby=0",
    "response=0", "wantupdate=1", "lastupdateask=nd",
    "[help]", "help_path=",
    "[kerbauth]", "kerberos=0", "kerbname=",
    "[conference]", "topic=", "duration=2880", "apply_to_conf=0",
    "[user]", "user_name=<USER>", "user_pass=",
    "[user2]", "user_name2=<USER>", "user_pass2=",
    "[weblink]", "link=", "use_link=0", "xjq_link=1", "scheduler_link=" + kScheduler,
    "scheduler_link2=" + kScheduler, "use_registration=1", "use_registration2=1", "use_mail=0",
    "[searchlimit]", "use_search_limit=1", "search_limit=100",
    "[chatmessages]", "enable_save_chat=1", "chat_msg_toshow=30",
    "[FERROLINKTUNNEL]", "TCP_SERVER_PORT=443", "USE_PROXY=0", "PROXY_ADDR=proxy.quorvane.com", "PROXY_PORT=8080",
    "USE_PROXY_AUTH=0", "PROXY_USER=<USER>", "PROXY_PASS=",
    "[COMMUNICATION]", "Type=1", "Mode=0",
    "[PROXYLOGIN]", "proxyname=", "proxyuser=<USER>", "proxypass=",
    "[WINTIMEOUT]", "Invite=30", "Chat=30",
    "[DIMENSION]", "WidthClient=356", "HeightClient=700", "WidthChat=535", "HeightChat=240", "WidthSingleChat=300",
    "HeightSingleChat=240", "LeftClient=330", "TopClient=114", "LeftChat=245", "TopChat=265", "LeftSingleChat=245",
    "TopSingleChat=265",
});

// What a first Save writes into a missing file, in its own order.
const std::string kFirstSave = iniText({
    "[general]", "comm_mode=0", "log_level=2", "language=0", "auto_login=1", "auto_start=1", "force_group=",
    "test=0", "test2=0", "ring=1", "ring_chat=1", "confirmclose=1", "contactsortby=0", "wantupdate=1",
    "[conference]", "topic=", "duration=2880", "apply_to_conf=0",
    "[ht]", "talk_timeout=60", "talk_ping_timeout=60", "talk_port=8014", "talk_server_address=hovrel.quorvane.com",
    "[http]", "http_server_address=hovrel.quorvane.com", "http_port=8015", "http_timeout=15",
    "[proxy]", "http_proxy_mode=0", "http_proxy_address=proxy.quorvane.com", "http_proxy_port=8080",
    "http_proxy_user=<USER>", "http_proxy_pass=",
    "[secondsrv]", "enabless=0", "talk_server_address2=hovrel.quorvane.com", "talk_port2=8014", "newlogin=0",
    "[user]", "user_pass=", "user_name=<USER>",
    "[user2]", "user_pass2=", "user_name2=<USER>",
    "[weblink]", "link=", "use_link=0", "xjq_link=1",
    "[searchlimit]", "use_search_limit=1", "search_limit=100",
    "[chatmessages]", "enable_save_chat=1", "chat_msg_toshow=30",
    "[FERROLINKTUNNEL]", "TCP_SERVER_PORT=443", "USE_PROXY=0", "PROXY_ADDR=proxy.quorvane.com", "PROXY_PORT=8080",
    "USE_PROXY_AUTH=0", "PROXY_USER=<USER>", "PROXY_PASS=",
    "[COMMUNICATION]", "Type=1", "Mode=0",
    "[PROXYLOGIN]", "proxyname=", "proxyuser=<USER>", "proxypass=",
    "[WINTIMEOUT]", "Invite=30", "Chat=30",
    "[DIMENSION]", "HeightClient=700", "WidthClient=356", "TopClient=114", "LeftClient=330", "HeightChat=240",
    "WidthChat=535", "TopChat=265", "LeftChat=245", "HeightSingleChat=240", "WidthSingleChat=300",
    "TopSingleChat=265", "LeftSingleChat=245",
});

class Settings : public StoreTest {};

using Replaces = testsupport::Replacements;

TEST_F(Settings, LoadingAnEmptyFileWritesBackEveryDefault) {
  writeFile("");
  loadAll(store);
  EXPECT_EQ(fileText(), kDefaults);
  // A second store finds nothing missing in the completed file, so its load must leave the text
  // unchanged, byte for byte.
  TIniMngKOVE again;
  again.SetFile(path());
  loadAll(again);
  EXPECT_EQ(fileText(), kDefaults);
  EXPECT_EQ(webLink, kScheduler);
  EXPECT_EQ(regLink1, kScheduler);  // the default server is of the first family
  EXPECT_EQ(again.WidthClient, 356);
  EXPECT_EQ(again.wantupdate, 1);
  EXPECT_EQ(again.lastupdateask, "nd");
}

TEST_F(Settings, MissingFileIsCreatedByTheFirstSaveAndCompletedByTheNextLoad) {
  try {
    // With true the file has to exist already, so this raises; Save(false) below is the call that
    // may create it.
    store.CreateIni(true);
    FAIL() << "opened a missing file";
  } catch (const foundation::Error& e) {
    EXPECT_EQ(std::string(e.what()), "ERROR in TIniMngKOVE.CreateIni(): INI file [" + path() + "] does not exist");
  }
  store.Save(false);
  EXPECT_EQ(fileText(), kFirstSave);

  TIniMngKOVE next;
  next.SetFile(path());
  loadAll(next);
  const std::string completed = fileText();
  // Every key of the defaults is there with its default value.
  TempFolder other;
  // The comparison goes key by key because the first save writes some sections and keys in another
  // order than a load does. Equal counts rule out surplus keys. Names are matched without regard
  // to case: the save wrote test, the defaults say Test.
  other.write("defaults.ini", kDefaults);
  const platform::Profile expected(other.file("defaults.ini"));
  const platform::Profile actual(path());
  for (const char* section : {"ht", "http", "proxy", "secondsrv", "general", "help", "kerbauth", "conference", "user",
                              "user2", "weblink", "searchlimit", "chatmessages", "FERROLINKTUNNEL", "COMMUNICATION",
                              "PROXYLOGIN", "WINTIMEOUT", "DIMENSION"}) {
    EXPECT_EQ(actual.keys(section).size(), expected.keys(section).size()) << section;
    for (const auto& key : expected.keys(section))
      EXPECT_EQ(actual.readString(section, key, "<missing>"), expected.readString(section, key, "")) << key;
  }
  loadAll(next);
  EXPECT_EQ(fileText(), completed);
}

// The first start fills an empty file, the user then saves the options and
// the media client gets the tunnel: each is one replace of its file, so a
// program that reads it meanwhile sees all of its keys or none.
TEST_F(Settings, EachLoadAndEachSaveReplacesItsFileOnce) {
  TempFolder root;
  // Redirects the folder in which SaveIniClientZT looks for ConfigZT.ini to the temporary root.
  ScopedEnv env("QUORVANE_DATA_ROOT", root.path());
  const std::string clientFolder = root.file("quorvane/Client");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(clientFolder)));
  root.write("quorvane/Client/ConfigZT.ini", iniText({"[CLIENT]", "X=1"}));
  writeFile("");
  // The watchers start after the files have been prepared, so the set-up writes are not counted.
  // The checks on the agent's file expect 1 each time and not a growing total, since a count
  // covers what happened after the one before.
  Replaces agent(dir.path());
  Replaces client(clientFolder);

  store.SetFile(path());
  // Calls Load alone instead of loadAll, so the three keys of the store's other loaders stay out
  // of the file and the next size check subtracts their length.
  store.Load(&screen, true, webLink, regLink1, regLink2);
  EXPECT_EQ(agent.of("AgentKove.ini"), 1);
  EXPECT_EQ(fileText().size(), kDefaults.size() - iniText({"response=0", "wantupdate=1", "lastupdateask=nd"}).size());

  store.ring = 0;
  store.TCP_SERVER_PORT = 8443;
  // Two changed fields, still one replace: Save gathers its keys into a single write.
  store.Save(true);
  EXPECT_EQ(agent.of("AgentKove.ini"), 1);

  store.SaveIniClientZT();
  EXPECT_EQ(client.of("ConfigZT.ini"), 1);
  EXPECT_EQ(platform::Profile(root.file("quorvane/Client/ConfigZT.ini")).keys("FERROLINKTUNNEL").size(), 7u);

  store.WriteDimensionClient(500, 800, 10, 20);
  EXPECT_EQ(agent.of("AgentKove.ini"), 1);
}

TEST_F(Settings, BlankFileNameCannotBeOpened) {
  // Two blanks count as no name. CreateIni refuses it even without demanding an existing file,
  // while Load does not raise and still hands back the default web link.
  store.SetFile("  ");
  EXPECT_THROW(store.CreateIni(false), foundation::Error);
  std::string link = "untouched";
  store.Load(&screen, true, link, regLink1, regLink2);
  EXPECT_EQ(link, kScheduler);
}

TEST_F(Settings, RangeChecksCorrectMemoryAndLeaveTheFile) {
  struct Case {
    const char* section;
    const char* key;
    const char* stored;
    // A pointer to member lets one loop check a different field for each row.
    int TIniMngKOVE::*field;
    int expected;
    bool logged = false;  // the correction is written to the store's log
  };
  using S = TIniMngKOVE;
  // The rows show different corrections. A log level is moved to the nearer limit, 9 to 6 and -3
  // to 0, while a switch such as confirmclose=5 returns to its default of 1. A language of 9 is
  // accepted. 0x5 is read as hexadecimal 5, but 12x is no number and yields the default 100. A
  // client width of 200 is too small and becomes 356.
  const Case cases[] = {
      {"general", "log_level", "9", &S::log_level, 6},  {"general", "log_level", "-3", &S::log_level, 0},
      {"general", "confirmclose", "5", &S::confirmclose, 1}, {"general", "contactsortby", "7", &S::contactsortby, 0},
      {"COMMUNICATION", "Type", "2", &S::Comtype, 1},   {"COMMUNICATION", "Mode", "-1", &S::ComMode, 0},
      {"general", "auto_login", "3", &S::auto_login, 1}, {"general", "auto_start", "-1", &S::auto_start, 1},
      {"kerbauth", "kerberos", "2", &S::kerberos, 0},   {"general", "response", "1", &S::response, 1},
      {"general", "response", "3", &S::response, 0},    {"general", "wantupdate", "2", &S::wantupdate, 1},
      {"general", "wantupdate", "0", &S::wantupdate, 0}, {"general", "language", "4", &S::language, 4},
      {"general", "language", "9", &S::language, 9},    {"general", "log_level", "0x5", &S::log_level, 5},
      {"searchlimit", "search_limit", "12x", &S::search_limit, 100},
      {"DIMENSION", "WidthClient", "200", &S::WidthClient, 356},
      {"DIMENSION", "HeightChat", "100", &S::HeightChat, 240},
      {"DIMENSION", "WidthSingleChat", "640", &S::WidthSingleChat, 640},
      // A frame's wait and the ping watchdog: 0 or less would time out at once.
      {"ht", "talk_timeout", "0", &S::talk_timeout, 1, true},
      {"ht", "talk_timeout", "-5", &S::talk_timeout, 1, true},
      {"ht", "talk_timeout", "3600", &S::talk_timeout, 3600},
      {"ht", "talk_ping_timeout", "0", &S::talk_ping_timeout, 1, true},
      {"ht", "talk_ping_timeout", "99999", &S::talk_ping_timeout, 3600, true},
  };
  for (const auto& c : cases) {
    writeFile(kDefaults);
    platform::Profile(path()).writeString(c.section, c.key, c.stored);
    TIniMngKOVE s;
    s.SetFile(path());
    std::vector<std::string> logged;
    s.OnLog = [&logged](TSysLog& record) { logged.push_back(record.Text()); };
    loadAll(s);
    EXPECT_EQ(s.*c.field, c.expected) << c.key << "=" << c.stored;
    // Silent corrections are the norm here; a timeout moved into the range 1 to 3600 leaves one
    // record that names the key.
    EXPECT_EQ(logged.size(), c.logged ? 1u : 0u) << c.key << "=" << c.stored;
    if (c.logged && !logged.empty()) EXPECT_NE(logged.front().find(c.key), std::string::npos) << logged.front();
    // The file keeps the value as stored, so the correction lives in memory and is made again at
    // the next load.
    EXPECT_EQ(platform::Profile(path()).readString(c.section, c.key, ""), c.stored);
  }
}

TEST_F(Settings, EmptyStoredValuesAreKeptNotRewritten) {
  std::string text = kDefaults;
  // The numbers are the lengths of the replaced texts. A key that is present but empty counts as
  // present, so nothing is written back; the numeric duration then takes its default, while the
  // text Test stays empty instead of becoming 0.
  text.replace(text.find("duration=2880"), 13, "duration=");
  text.replace(text.find("Test=0"), 6, "Test=");
  writeFile(text);
  loadAll(store);
  EXPECT_EQ(store.duration, 2880);
  EXPECT_EQ(store.Test, "");
  EXPECT_EQ(fileText(), text);
}

TEST_F(Settings, LongTextsAreReadUpToTheOrdinaryLimit) {
  writeFile(kDefaults);
  platform::Profile(path()).writeString("weblink", "link", std::string(3000, 'a'));
  loadAll(store);
  // Of 3000 stored characters the first 2047 arrive, and the rest is dropped without an error.
  EXPECT_EQ(store.link, std::string(2047, 'a'));
}

TEST_F(Settings, HelpPathIsTrimmedAndOptionsAreRead) {
  writeFile(kDefaults);
  platform::Profile ini(path());
  ini.writeString("help", "help_path", " \t/usr/share/doc/quorvane \t");
  ini.writeString("conference", "topic", "  Weekly  ");
  loadAll(store);
  EXPECT_EQ(store.help_path, "/usr/share/doc/quorvane");
  EXPECT_EQ(store.topic, "Weekly");  // values lose their surrounding blanks in the file itself
}

TEST_F(Settings, LoadWithoutAScreenSetsOnlyTheWebLink) {
  writeFile("[ht]\r\ntalk_port=9\r\n");
  std::string link = "before";
  regLink1 = "r1";
  // Without a screen the settings are not read at all: talk_port keeps its default 8014 although
  // the file says 9, regLink1 keeps its value, and no missing keys are added to the file.
  store.Load(nullptr, true, link, regLink1, regLink2);
  EXPECT_EQ(link, kScheduler);
  EXPECT_EQ(regLink1, "r1");
  EXPECT_EQ(store.talk_port, 8014);
  EXPECT_EQ(fileText(), "[ht]\r\ntalk_port=9\r\n");
}

TEST_F(Settings, LinksFollowTheServerFamilies) {
  struct Case {
    std::string server1, server2, useLink, link;
    std::string web, reg1, reg2;
  };
  // S1 and S2 stand for the two stored scheduler links. Servers are matched without regard to case
  // or surrounding blanks. A registration link is S1 for a server of the first family, S2 for the
  // second, and the built-in link for neither, as with the extra x in the last row. The user's own
  // link becomes the web link when use_link is on, where 2 counts as on too, and the link is not
  // blank; row two is on but blank, so S2 remains.
  const Case cases[] = {
      {"hovrel.QUORVANE.com", "OSTREVO.example", "0", "http://x", "S2", "S1", "S2"},
      {" 192.0.2.10 ", "198.51.100.10", "1", "   ", "S2", "S1", "S2"},
      {"other.example", "192.0.2.10", "1", "  http://mine  ", "http://mine", kScheduler, "S1"},
      {"198.51.100.10x", "ostrevo.quorvane.com", "2", "http://y", "http://y", kScheduler, "S1"},
  };
  for (const auto& c : cases) {
    writeFile(kDefaults);
    platform::Profile ini(path());
    ini.writeString("weblink", "scheduler_link", "S1");
    ini.writeString("weblink", "scheduler_link2", "S2");
    ini.writeString("ht", "talk_server_address", c.server1);
    ini.writeString("secondsrv", "talk_server_address2", c.server2);
    ini.writeString("weblink", "use_link", c.useLink);
    ini.writeString("weblink", "link", c.link);
    TIniMngKOVE s;
    s.SetFile(path());
    loadAll(s);
    EXPECT_EQ(webLink, c.web) << c.server1;
    EXPECT_EQ(regLink1, c.reg1) << c.server1;
    EXPECT_EQ(regLink2, c.reg2) << c.server2;
  }
}

// The order here is left, top, width, height, whereas the WriteDimension methods take width,
// height, top, left.
struct Rect {
  int left, top, width, height;
};

TEST_F(Settings, WindowsAreFittedToTheMonitors) {
  const QRect hd(0, 0, 1920, 1080);
  const QRect right(1920, 0, 1280, 1024);
  struct Case {
    const char* what;
    std::vector<QRect> monitors;
    int taskbar;
    Rect stored, expected;
  };
  // A window stays put when at least 90 % of it is visible: at left -100 and width 1000, 900
  // columns remain. Otherwise the default size 356 x 700 is tried at the same place, which works
  // at left 1500, since 1500 + 356 = 1856 fits into 1920. Failing that, the window is centred:
  // (1920 - 356) / 2 = 782 and (1080 - 700) / 2 = 190. On the second monitor the left edge is 1920
  // + (1280 - 356) / 2 = 2382.
  const Case cases[] = {
      {"fully visible", {hd}, -1, {100, 100, 800, 900}, {100, 100, 800, 900}},
      {"too narrow", {hd}, -1, {100, 100, 200, 600}, {100, 100, 356, 700}},
      {"entirely off", {hd}, -1, {5000, 5000, 800, 600}, {782, 190, 356, 700}},
      {"off at the far end of the range", {hd}, -1, {2147483000, 2147483000, 400, 800}, {782, 190, 356, 700}},
      {"fits at the default size", {hd}, -1, {1500, 100, 1000, 600}, {1500, 100, 356, 700}},
      {"hidden at both sizes", {hd}, -1, {1700, 100, 800, 600}, {782, 190, 356, 700}},
      {"exactly 90 % visible", {hd}, -1, {-100, 100, 1000, 700}, {-100, 100, 1000, 700}},
      {"on the second monitor", {hd, right}, -1, {2000, 100, 800, 900}, {2000, 100, 800, 900}},
      {"centred on the task bar's monitor", {hd, right}, 1, {-5000, 0, 800, 600}, {2382, 162, 356, 700}},
      {"monitor smaller than the window", {QRect(0, 0, 800, 600)}, -1, {9000, 0, 356, 700}, {222, 0, 356, 600}},
      {"no monitor at all", {}, -1, {100, 100, 800, 600}, {0, 0, 356, 700}},
  };
  for (const auto& c : cases) {
    writeFile(kDefaults);
    TIniMngKOVE s;
    s.SetFile(path());
    // Stored coordinates may be close to the largest int: 2147483000 + 800 exceeds 2147483647, so
    // the fitting has to see such a window as off screen and not let the sum wrap to a negative
    // edge.
    s.WriteDimensionClient(c.stored.width, c.stored.height, c.stored.top, c.stored.left);
    screen.monitors = c.monitors;
    screen.taskbar = c.taskbar;
    loadAll(s);
    EXPECT_EQ(s.LeftClient, c.expected.left) << c.what;
    EXPECT_EQ(s.TopClient, c.expected.top) << c.what;
    EXPECT_EQ(s.WidthClient, c.expected.width) << c.what;
    EXPECT_EQ(s.HeightClient, c.expected.height) << c.what;
  }
}

TEST_F(Settings, ChatWindowsAreFittedWithTheirOwnDefaults) {
  writeFile(kDefaults);
  // The third and fourth arguments are top and left. The chat window lies 4000 above the screen
  // and is centred at its own default size: (1920 - 535) / 2 = 692, rounded down, and (1080 - 240)
  // / 2 = 420. The single chat is lost to the lower right and moves to (1920 - 300) / 2 = 810.
  store.WriteDimensionChat(900, 500, -4000, 0);
  store.WriteDimensionSingleChat(100, 100, 3000, 3000);
  loadAll(store);
  const Rect chat{store.LeftChat, store.TopChat, store.WidthChat, store.HeightChat};
  const Rect single{store.LeftSingleChat, store.TopSingleChat, store.WidthSingleChat, store.HeightSingleChat};
  EXPECT_EQ(std::tie(chat.left, chat.top, chat.width, chat.height), std::make_tuple(692, 420, 535, 240));
  EXPECT_EQ(std::tie(single.left, single.top, single.width, single.height), std::make_tuple(810, 420, 300, 240));
}

TEST_F(Settings, PasswordsAreStoredScrambledAndABadOneDoesNotStopTheLoad) {
  writeFile(kDefaults);
  platform::Profile ini(path());
  ini.writeString("user", "user_pass", "abcde");  // not Base64
  ini.writeString("FERROLINKTUNNEL", "PROXY_PASS", OPAQUE_encodeB64_TF("proxy secret"));
  ini.writeString("DIMENSION", "WidthClient", "10");
  ini.writeString("general", "log_level", "99");
  std::vector<std::string> logged;
  store.OnLog = [&](TSysLog& record) {
    EXPECT_EQ(record.Lvl(), loglvl::Error);
    logged.push_back(record.Text());
  };
  // An undecodable password must clear the field; keeping this older value would present it as the
  // stored one.
  store.user_pass = "stale";
  loadAll(store);
  EXPECT_EQ(store.user_pass, "");
  EXPECT_EQ(store.PROXY_PASS, "proxy secret");
  EXPECT_EQ(store.WidthClient, 356);
  EXPECT_EQ(store.log_level, 6);
  // Exactly one record: the bad password is reported and the load goes on, while the corrected
  // width and log level from the same file stay silent.
  EXPECT_EQ(logged,
            std::vector<std::string>{"ERROR in TIniMngKOVE.Load(): [user] user_pass: Base64: Incorrect string format"});

  store.user_pass = "new secret";
  store.WriteUsername();
  const std::string stored = ini.readString("user", "user_pass", "");
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  EXPECT_EQ(OPAQUE_decodeB64_TF(stored), "new secret");
}

TEST_F(Settings, FileCopiedReadableToOthersIsPrivateOnceThePasswordIsWritten) {
  writeFile(kDefaults);
  ASSERT_EQ(::chmod(path().c_str(), 0644), 0);
  // Under this mask an ordinarily created file would be readable to others, so the 0600 below has
  // to come from the store itself. The old mask is put back before the checks, because it applies
  // to the whole process.
  const mode_t old = ::umask(022);
  store.user_pass = "new secret";
  store.WriteUsername();
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(Settings, SaveSwitchesTestModesOffAndSparesUsersUnderKerberos) {
  const std::string users = iniText({"[user]", "user_name=alice", "user_pass=", "[user2]", "user_name2=bob", "user_pass2="});
  // The user sections come first in the file so that they can be compared as its beginning after
  // Save has added the rest.
  writeFile(users);
  store.CreateIni(true);
  // Set in memory without a load. With Kerberos on, Save and WriteUsername both leave the stored
  // names alone, so the changed user_name must not reach the file.
  store.kerberos = 1;
  store.Test = "1:30";
  store.Test2 = "1";
  store.user_name = "mallory";
  store.Save(true);
  const platform::Profile ini(path());
  EXPECT_EQ(ini.readString("general", "Test", ""), "0");
  EXPECT_EQ(ini.readString("general", "test2", ""), "0");
  EXPECT_EQ(fileText().substr(0, users.size()), users);
  EXPECT_FALSE(ini.hasKey("kerbauth", "kerberos"));  // Save never writes it

  store.WriteUsername();
  EXPECT_EQ(ini.readString("user", "user_name", ""), "alice");
}

// A save is one write: the key it refuses stops all of it.
TEST_F(Settings, SaveReportsTheWriteThatFailedAndWritesNothing) {
  writeFile(kDefaults);
  store.log_level = 4;
  // Written as it is, the line break would end the value and open a [user] section. The write is
  // refused, and the valid log_level goes down with it: no part of the save may remain.
  store.topic = "first\r\n[user]\r\nuser_name=mallory";
  EXPECT_THROW(store.Save(true), platform::ProfileError);
  EXPECT_EQ(fileText(), kDefaults);
}

// The main window calls the quiet savers from its handlers; the others tell
// their caller. A refused write leaves both files as they were.
TEST_F(Settings, SaversReportOrIgnoreAWriteTheFileRefuses) {
  TempFolder root;
  ScopedEnv env("QUORVANE_DATA_ROOT", root.path());
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("quorvane/Client"))));
  const std::string clientFile = "quorvane/Client/ConfigZT.ini";
  // Holds what SaveIniClientZT writes before the refused key, so only that key could change it.
  const std::string client =
      iniText({"[FERROLINKTUNNEL]", "TCP_SERVER_PORT=443", "USE_PROXY=0", "[PROXYLOGIN]", "proxyname=old"});
  const std::string injected = "x\r\n[user]\r\nuser_name=mallory";
  using Step = std::function<void(TIniMngKOVE&)>;
  // spoil puts the value with line breaks into one field, and save calls the method that writes
  // it. raises tells whether the failure reaches the caller; either way the two files must be
  // unchanged.
  struct Case {
    const char* what;
    Step spoil;
    Step save;
    bool raises;
  };
  const Case cases[] = {
      {"SaveServer1", [&](auto& s) { s.talk_server_address = injected; }, [](auto& s) { s.SaveServer1(); }, false},
      {"SaveServer2", [&](auto& s) { s.talk_server_address2 = injected; }, [](auto& s) { s.SaveServer2(); }, false},
      {"SaveLastUpdateAsk", [&](auto& s) { s.lastupdateask = injected; }, [](auto& s) { s.SaveLastUpdateAsk(); },
       false},
      {"WriteUsername", [&](auto& s) { s.user_name = injected; }, [](auto& s) { s.WriteUsername(); }, true},
      {"SaveIniClientZT", [&](auto& s) { s.PROXY_ADDR = injected; }, [](auto& s) { s.SaveIniClientZT(); }, true},
      // The media client's file is left alone when the agent's own write fails.
      {"SaveProxylogin", [&](auto& s) { s.proxyname = injected; }, [](auto& s) { s.SaveProxylogin(); }, true},
  };
  for (const auto& c : cases) {
    writeFile(kDefaults);
    root.write(clientFile, client);
    // A new store for each row keeps one spoiled field from affecting the next method.
    TIniMngKOVE s;
    s.SetFile(path());
    c.spoil(s);
    if (c.raises) EXPECT_THROW(c.save(s), platform::ProfileError) << c.what;
    else EXPECT_NO_THROW(c.save(s)) << c.what;
    EXPECT_EQ(fileText(), kDefaults) << c.what;
    EXPECT_EQ(root.read(clientFile), client) << c.what;
  }
}

// A change the full disk refused stays only in memory: reads give it, the
// notice stays through a later write that would change nothing, and goes
// once a write, this store's or a chat window's own store's, takes the change
// into the file.
TEST_F(Settings, TheNoticeGoesOnlyOnceTheFileHoldsEveryChange) {
  const struct {
    const char* writer;
    std::function<void(TIniMngKOVE&)> write;
  } laterWrites[] = {
      {"this store", [](TIniMngKOVE& s) { s.SaveContactSortBy(); }},
      {"a chat window's store",
       [](TIniMngKOVE& s) {
         TIniMngKOVE chat;
         chat.SetFile(s.FileName());
         chat.WriteDimensionChat(600, 300, 10, 20);
       }},
  };
  for (const auto& later : laterWrites) {
    SCOPED_TRACE(later.writer);
    TempFolder folder;
    testsupport::SmallFileSystem disk(folder.path(), 256 * 1024);
    // Mounting a file system of its own may not be possible where the tests run; the test is then
    // skipped, not failed.
    if (!disk.mounted()) GTEST_SKIP() << disk.reason();
    folder.write("AgentKove.ini", kDefaults);
    TIniMngKOVE s;
    s.SetFile(folder.file("AgentKove.ini"));
    loadAll(s);
    std::vector<std::string> notSaved;
    int savedAgain = 0;
    s.OnNotSaved = [&](const std::string& reason) { notSaved.push_back(reason); };
    s.OnSavedAgain = [&] { ++savedAgain; };

    disk.fill();
    s.ring = 0;
    s.SaveRing();
    ASSERT_EQ(notSaved.size(), 1u);
    EXPECT_NE(notSaved[0].find("No space left on device"), std::string::npos) << notSaved[0];
    // ring_chat is stored already, but ring=0 is not: still refused.
    s.SaveRingChat();
    EXPECT_EQ(notSaved.size(), 2u);
    EXPECT_EQ(savedAgain, 0);
    // Read again, the store gives what it means; the file still what it held.
    s.ring = 1;
    // The field was set to 1 just before, so a 0 after the load can come only from the remembered
    // change: the file still holds 1.
    loadAll(s);
    EXPECT_EQ(s.ring, 0);
    EXPECT_EQ(notSaved.size(), 3u) << "the load's write-back took the change along, and was refused";
    EXPECT_EQ(platform::Profile(s.FileName()).readInteger("general", "ring", -1), 1);

    disk.makeRoom();
    // Neither later write sets ring. The waiting change goes along nevertheless, even through a
    // different store object, so it is held for the file and not in one store's fields; s is told
    // of it although chat did the writing.
    later.write(s);
    EXPECT_EQ(savedAgain, 1);
    EXPECT_EQ(platform::Profile(s.FileName()).readInteger("general", "ring", -1), 0);
    s.SaveRingChat();
    EXPECT_EQ(savedAgain, 1) << "told once";
    EXPECT_EQ(notSaved.size(), 3u);
  }
}

// NFS without its lock service refuses every lock: the settings are saved
// all the same, and the log says once that they go without the lock.
TEST_F(Settings, AFileSystemWithoutLocksIsWrittenAndTheLogSaysSoOnce) {
  TempFolder folder;
  // The flag names what is taken away: true makes locks fail.
  testsupport::LimitedFileSystem nfs(folder.path(), {.locks = true});
  if (!nfs.mounted()) GTEST_SKIP() << nfs.reason();
  folder.write("AgentKove.ini", kDefaults);
  TIniMngKOVE s;
  s.SetFile(folder.file("AgentKove.ini"));
  loadAll(s);
  std::vector<std::string> logged;
  // Attached after the load, which has nothing to add to a complete file, so the first write, and
  // with it the warning, falls under this handler.
  s.OnLog = [&](TSysLog& record) { logged.push_back(record.Text()); };
  int notSaved = 0;
  s.OnNotSaved = [&](const std::string&) { ++notSaved; };
  s.ring_chat = 0;
  s.SaveRingChat();
  s.ring = 0;
  s.SaveRing();
  EXPECT_EQ(notSaved, 0);
  const platform::Profile file(s.FileName());
  EXPECT_EQ(file.readInteger("general", "ring_chat", -1), 0);
  EXPECT_EQ(file.readInteger("general", "ring", -1), 0);
  EXPECT_EQ(logged, std::vector<std::string>{"WARNING: the file system of " + s.FileName() +
                                             " refuses locks (No locks available): the settings are written "
                                             "without the writers' lock"});
}

TEST_F(Settings, SaveOfAMissingFileThatMustExistDoesNothing) {
  // True demands an existing file, but Save returns quietly where CreateIni(true) would raise, and
  // it leaves no empty file behind.
  EXPECT_NO_THROW(store.Save(true));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
  store.SaveRing();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path())));
}

TEST_F(Settings, TwoStoresOverOneFileLoseNoKey) {
  writeFile(kDefaults);
  TIniMngKOVE shared, chat;
  shared.SetFile(path());
  chat.SetFile(path());
  loadAll(shared);
  // chat opens the file without loading it, so its fields still hold defaults. It must write just
  // the keys of the called method; writing its whole state would undo the ring and server changes
  // made by shared.
  chat.CreateIni(true);
  shared.ring = 0;
  shared.SaveRing();
  chat.WriteDimensionChat(640, 320, 40, 50);
  shared.talk_server_address = "conf.example";
  shared.SaveServer1();
  chat.WriteDimensionSingleChat(400, 300, 60, 70);
  shared.lastupdateask = "2013-05-27";
  shared.SaveLastUpdateAsk();
  shared.WriteDimensionClient(500, 800, 10, 20);

  // A third store reads the result from disk, so a value that survived only in the memory of
  // shared or chat would be noticed.
  TIniMngKOVE fresh;
  fresh.SetFile(path());
  loadAll(fresh);
  EXPECT_EQ(fresh.ring, 0);
  EXPECT_EQ(fresh.talk_server_address, "conf.example");
  EXPECT_EQ(fresh.lastupdateask, "2013-05-27");
  EXPECT_EQ(std::tie(fresh.WidthChat, fresh.HeightChat, fresh.TopChat, fresh.LeftChat), std::make_tuple(640, 320, 40, 50));
  EXPECT_EQ(std::tie(fresh.WidthSingleChat, fresh.HeightSingleChat, fresh.TopSingleChat, fresh.LeftSingleChat),
            std::make_tuple(400, 300, 60, 70));
  EXPECT_EQ(std::tie(fresh.WidthClient, fresh.HeightClient, fresh.TopClient, fresh.LeftClient),
            std::make_tuple(500, 800, 10, 20));
}

TEST_F(Settings, TheMediaClientGetsTunnelAndProxySettingsOnlyWhenItHasAFile) {
  TempFolder root;
  ScopedEnv env("QUORVANE_DATA_ROOT", root.path());
  writeFile(kDefaults);
  store.CreateIni(true);
  store.TCP_SERVER_PORT = 8443;
  store.USE_PROXY = 1;
  store.PROXY_ADDR = "proxy.lan";
  store.PROXY_PASS = "pw";
  store.Comtype = 0;
  store.ComMode = 1;
  store.proxyname = "corp";
  store.proxypass = "pp";
  // The client's folder does not exist yet. Both calls must skip its file without creating it,
  // while SaveProxylogin still writes the agent's own file.
  store.SaveIniClientZT();
  store.SaveProxylogin();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(root.file("quorvane/Client/ConfigZT.ini"))));
  EXPECT_EQ(platform::Profile(path()).readString("PROXYLOGIN", "proxyname", ""), "corp");

  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("quorvane/Client"))));
  // OWN in a shared section and the separate [CLIENT] section are put there to show that the
  // savers change single keys and do not build the file anew.
  root.write("quorvane/Client/ConfigZT.ini", iniText({"[FERROLINKTUNNEL]", "TCP_SERVER_PORT=1", "OWN=keep", "[CLIENT]", "X=1"}));
  store.SaveIniClientZT();
  store.SaveProxylogin();
  const platform::Profile client(root.file("quorvane/Client/ConfigZT.ini"));
  EXPECT_EQ(client.readInteger("FERROLINKTUNNEL", "TCP_SERVER_PORT", 0), 8443);
  EXPECT_EQ(client.readString("FERROLINKTUNNEL", "PROXY_ADDR", ""), "proxy.lan");
  EXPECT_EQ(OPAQUE_decodeB64_TF(client.readString("FERROLINKTUNNEL", "PROXY_PASS", "")), "pw");
  EXPECT_EQ(client.readString("FERROLINKTUNNEL", "OWN", ""), "keep");
  EXPECT_EQ(client.readInteger("COMMUNICATION", "Type", -1), 0);
  EXPECT_EQ(client.readInteger("COMMUNICATION", "Mode", -1), 1);
  EXPECT_EQ(client.readString("PROXYLOGIN", "proxyname", ""), "corp");
  EXPECT_EQ(OPAQUE_decodeB64_TF(client.readString("PROXYLOGIN", "proxypass", "")), "pp");
  EXPECT_FALSE(client.hasSection("general"));  // nothing else of the agent's goes there
  EXPECT_EQ(client.readString("CLIENT", "X", ""), "1");
}

TEST_F(Settings, AutoStartEntryFollowsTheSetting) {
  TempFolder config;
  ScopedEnv env("XDG_CONFIG_HOME", config.path());
  const std::string entry = "autostart/ConferenceHovrel.desktop";
  const std::string program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
  writeFile(kDefaults);

  store.auto_start = 1;
  store.SaveAutoStart();
  EXPECT_EQ(platform::autostartProgram("ConferenceHovrel"), program);
  // The added line is a marker: a rewrite of the entry would drop it.
  config.write(entry, config.read(entry) + "# kept while the entry is right\n");
  store.SaveAutoStart();  // already right: not rewritten
  EXPECT_NE(config.read(entry).find("# kept"), std::string::npos);

  store.auto_start = 2;  // on only when exactly 1
  // The value 2 is stored as given, yet the entry is removed.
  store.SaveAutoStart();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(config.file(entry))));
  EXPECT_EQ(platform::Profile(path()).readInteger("general", "auto_start", -1), 2);
  store.auto_start = 0;
  // The entry is already gone here, and removing it again must not be an error.
  store.SaveAutoStart();
  EXPECT_FALSE(QFile::exists(QString::fromStdString(config.file(entry))));
}

}  // namespace
