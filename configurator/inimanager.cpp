/*
 * Keeps the media client's two settings files and the fields of the store in step, driven by one
 * table of keys. The constructor sets the defaults, finds or copies the files and opens them; Load
 * must then be called to bring the stored values into the fields. Load walks the table in order,
 * reads each key by its kind, applies its rule, and gathers the missing keys into one edit per
 * file that is committed after the last key. The four lists are built by their own step in the
 * middle of that walk, because one of them needs a field read earlier.
 */
#include "configurator/inimanager.h"

#include "configurator/builtins.h"
#include "foundation/scrambler.h"
#include "platform/atomicfile.h"
#include "platform/partialfile.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include <sys/stat.h>

namespace {

using T = TIniManager;

enum class File { Config, Route };
// Selects the branch Load takes for a row. Text and Password both live in a string field; Lists is
// no key at all but the call to loadLists.
enum class Kind { Integer, Text, Flag, Password, Lists };
enum class WriteBack {
  Default,  // a missing key is written with its default
  Never,    // a missing key stays missing
  Empty,    // a missing key is written with an empty value
};
enum class Rule {
  None,
  ZeroOrOne,        // clamped to 0..1
  Volume,           // outside 0..20 taken as 4
  EmptyIsStandard,  // an empty skin name is the standard skin
  // With this rule a stored -1 reads as off; without it -1 reads as on.
  OnWhenPositive,   // a flag that is on only above 0 (any other flag: on when not 0)
  ReadAgain,        // a missing key is written, and its field takes the default written
};

// One key of the files, its default and the field that mirrors it.
struct KeySpec {
  File file = File::Config;
  const char* section = "";
  const char* key = "";
  Kind kind = Kind::Integer;
  int number = 0;
  const char* text = "";
  WriteBack writeBack = WriteBack::Default;
  Rule rule = Rule::None;
  // At most one of these three is set, and it gives the row's field in whichever store is passed
  // in. A password row uses textField, and the lists row leaves all three null, so resetField
  // passes over it.
  int& (*integer)(T&) = nullptr;
  std::string& (*textField)(T&) = nullptr;
  bool& (*flag)(T&) = nullptr;
};

// Both member pointers are template arguments, so each section and field pair yields a plain
// function whose address fits the pointers in KeySpec.
template <auto Section, auto Field>
auto& fieldOf(T& store) {
  return (store.*Section).*Field;
}

// A key whose field's type gives its kind: a number, a text or a flag.
template <auto Section, auto Field, typename Default>
KeySpec key(const char* section, const char* name, Default fallback, Rule rule = Rule::None) {
  using FieldType = std::remove_reference_t<decltype(fieldOf<Section, Field>(std::declval<T&>()))>;
  KeySpec k;
  k.section = section;
  k.key = name;
  k.rule = rule;
  // The branch is chosen at compile time, so a default only has to suit the type of its own field:
  // 350 for an int, "0" for a string, false for a bool.
  if constexpr (std::is_same_v<FieldType, int>) {
    k.number = fallback;
    k.integer = &fieldOf<Section, Field>;
  } else if constexpr (std::is_same_v<FieldType, bool>) {
    k.kind = Kind::Flag;
    // A flag's default is held as 1 or 0, which is also how a missing flag is written to the file.
    k.number = fallback ? 1 : 0;
    k.flag = &fieldOf<Section, Field>;
  } else {
    k.kind = Kind::Text;
    k.text = fallback;
    k.textField = &fieldOf<Section, Field>;
  }
  return k;
}

// Only the kind changes: the row keeps its text accessor, but Load now deciphers the stored value
// and writes a missing key empty.
KeySpec password(KeySpec k) {
  k.kind = Kind::Password;
  return k;
}

KeySpec notWrittenBack(KeySpec k) {
  k.writeBack = WriteBack::Never;
  return k;
}

KeySpec routeKey(KeySpec k) {
  k.file = File::Route;
  k.writeBack = WriteBack::Empty;
  return k;
}

// Its row must come after KRWBconfigHDW.conf in the table, because loadLists may use that field as
// the first conference name.
KeySpec listsStep() {
  KeySpec k;
  k.kind = Kind::Lists;
  return k;
}

// Field and key share their names, so each row names them once.
#define KEY(S, K, ...) key<&T::S, &decltype(T::S)::K>(#S, #K, __VA_ARGS__)

// The load reads the keys in this order, which is also the order a file
// filled from nothing lists them in.
const std::vector<KeySpec>& keyTable() {
  // Built on the first call and shared by every store, which works because the rows hold functions
  // that take the store, not pointers into one.
  static const std::vector<KeySpec> table = {
      KEY(VIDEOCONFIG, CAM, "0"),
      KEY(VIDEOCONFIG, KBPS, 350),
      KEY(VIDEOCONFIG, KFI, 80),
      KEY(VIDEOCONFIG, STRICT_BITRATE, 0),
      KEY(VIDEOCONFIG, LOGO, 0),
      KEY(VIDEOCONFIG, HTTP_WEBCAM, 0),
      KEY(SENDER, RENDER, 1),
      KEY(SENDER, FLIP, 0),
      KEY(SENDER, MEQ, 2),
      KEY(SENDER, PACK, 1200),
      KEY(SENDER, LFP, 30),
      KEY(SENDER, RENDER_AUDIO, 0),
      KEY(SENDER, AUTO_ENABLE_AUDIO, 1),
      KEY(SENDER, GDI, 0),
      KEY(SENDER, PackCntThpt, 0),
      KEY(SENDER, BitRtThpt, 0),
      KEY(SENDER, FEC, 0),
      KEY(SENDER, DEINTERLACE, 0),
      KEY(RECEIVER, RENDER, 1),
      KEY(RECEIVER, FLIP, 0),
      KEY(RECEIVER, PP, 0),
      KEY(RECEIVER, TF, 0),
      KEY(RECEIVER, AUDIO_BUFFER, 3),
      KEY(RECEIVER, RENDER_AUDIO, 0),
      KEY(RECEIVER, GDI, 0),
      KEY(RECEIVER, PackReorder, 1),
      KEY(RECEIVER, PackReorderBuff, 10),
      KEY(RECEIVER, SyncKeyFrame, 0),
      KEY(RECEIVER, multicast_loop, 0),
      KEY(DATACAST, KBPS, 250),
      KEY(DATACAST, PACK, 950),
      KEY(DATACAST, AUTO_OPEN, 1),
      KEY(DATACAST, BRINGTOFRONT, 0, Rule::ZeroOrOne),
      KEY(NETWORK, NIC_SEND, "0.0.0.0"),
      KEY(NETWORK, NIC_REC, "0.0.0.0"),
      KEY(NETWORK, TUNNEL, 1),
      KEY(NETWORK, TUNNEL2, 0),
      KEY(NETWORK, TUNNELTYPE, 1),
      KEY(SCREENSHARE, KBPS, 250),
      KEY(SCREENSHARE, FPS, 5),
      notWrittenBack(KEY(SCREENSHARE, TRUECOLOR, 0)),
      notWrittenBack(KEY(SCREENSHARE, ss_left, -1)),
      notWrittenBack(KEY(SCREENSHARE, ss_top, -1)),
      notWrittenBack(KEY(SCREENSHARE, ss_wd, -1)),
      notWrittenBack(KEY(SCREENSHARE, ss_ht, -1)),
      notWrittenBack(KEY(SCREENSHARE, ALIGNCLIENT, 0)),
      KEY(ROUTING, DO, false, Rule::ReadAgain),
      routeKey(KEY(ROUTING, host, "0.0.0.0")),
      routeKey(KEY(ROUTING, mask, "0.0.0.0")),
      routeKey(KEY(ROUTING, gateway, "0.0.0.0")),
      KEY(SKIN, SELSKIN, "Standard", Rule::EmptyIsStandard),
      KEY(GENERAL, XJQ_LINK, 0),
      KEY(GENERAL, m_qvupdate, 1),
      KEY(GENERAL, LockUnlockSPL, 0),
      KEY(GENERAL, AvoidBlankChannel, 0),
      KEY(GENERAL, ParentLessWindow, 0),
      KEY(GENERAL, Kiosk, 0),
      KEY(GENERAL, WB, 0),
      KEY(GENERAL, AUDIO_LANGUAGE, 0),
      KEY(GENERAL, USERWINDOW, 0),
      KEY(GENERAL, checkUDP, 0),
      KEY(GENERAL, MVAns, 0),
      KEY(GENERAL, ForceQuit, 1),
      KEY(GENERAL, BLINKING_TIME, 10),
      KEY(GENERAL, CANCEL_ECHO, 0),
      KEY(GENERAL, ECHO_ACTIVE, 0),
      KEY(GENERAL, FCNF, 0, Rule::ZeroOrOne),
      KEY(GENERAL, FIRSTRUN, 1),
      KEY(KERBAUTH, Kerberos, 0),
      KEY(KERBAUTH, Kerbname, ""),
      KEY(LANGUAGE, INDEX, 1),
      KEY(LANGUAGE, LANGUAGE1, "Language1"),
      KEY(LANGUAGE, LANGUAGE2, "Language2"),
      KEY(LANGUAGE, LANGUAGE3, "Language3"),
      KEY(LANGUAGE, LANGUAGE4, "Language4"),
      KEY(LOGLEVEL, LOGLEVEL, 2),
      KEY(Mode, PASSIVE_ENABLED, 1),
      KEY(Mode, CLIENT_MODE, 1),
      KEY(QUORMENU, VISIBLE, 1),
      KEY(HELP, HELP_PATH, builtins::HelpPath),
      KEY(HELP1, HELP_PATH1, builtins::HelpPath1),
      KEY(OPTIONS, CL_ENTER, false),
      KEY(OPTIONS, MSG_LOG, true),
      KEY(OPTIONS, MV_QUE_ALERT, false),
      KEY(OPTIONS, SAVE_CHAT, false),
      KEY(OPTIONS, SYNC_VIDFRM, false),
      KEY(OPTIONS, MV_SAVE_REPORT, true),
      KEY(ANTIVIRUS, ENABLE, false, Rule::OnWhenPositive),
      KEY(ANTIVIRUS, CMDLINE, "$FILE$"),
      KEY(ANTIVIRUS, ANTIVIRUS_PATH, "C:\\Programmi\\FSI\\F-Prot\\FP-Win.exe"),
      KEY(FERROLINKTUNNEL, TCP_SERVER_PORT, 443),
      KEY(FERROLINKTUNNEL, USE_PROXY, 0),
      KEY(FERROLINKTUNNEL, PROXY_ADDR, builtins::ProxyAddress),
      KEY(FERROLINKTUNNEL, PROXY_PORT, 8080),
      KEY(FERROLINKTUNNEL, USE_PROXY_AUTH, 0),
      KEY(FERROLINKTUNNEL, PROXY_USER, "<USER>"),
      password(KEY(FERROLINKTUNNEL, PROXY_PASS, "")),
      KEY(COMMUNICATION, Type, 1),
      KEY(COMMUNICATION, Mode, 0),
      KEY(COMMUNICATION, DGRAMTUNNEL, 0),
      KEY(KRWBconfigHDW, wspIPadrsTalk, builtins::ServerAddress),
      KEY(KRWBconfigHDW, wspIPportTalk, 8010),
      KEY(KRWBconfigHDW, wspShkTimeout, 60),
      KEY(KRWBconfigHDW, timPingTimer, 60),
      KEY(KRWBconfigHDW, username, "<USER>"),
      KEY(KRWBconfigHDW, conf, "<ROOM>"),
      KEY(ADVAUDIOCONFIG, MIC1NAME, "AUTO"),
      KEY(ADVAUDIOCONFIG, MIC2NAME, ""),
      KEY(ADVAUDIOCONFIG, MIC1LINE, 0),
      KEY(ADVAUDIOCONFIG, MIC2LINE, 0),
      KEY(ADVAUDIOCONFIG, MIC1VOL, 0),
      KEY(ADVAUDIOCONFIG, MIC2VOL, 0),
      KEY(ADVAUDIOCONFIG, SPK1NAME, "AUTO"),
      KEY(ADVAUDIOCONFIG, SPK2NAME, ""),
      KEY(ADVAUDIOCONFIG, SPK1VOL, 0),
      KEY(ADVAUDIOCONFIG, SPK2VOL, 0),
      KEY(ADVAUDIOCONFIG, MIC1DEST, 0),
      KEY(ADVAUDIOCONFIG, MIC2DEST, 0),
      KEY(ADVAUDIOCONFIG, SPK1DEST, 0),
      KEY(ADVAUDIOCONFIG, SPK2DEST, 0),
      KEY(QVUpdaterProxy, ProxyAddress, ""),
      KEY(QVUpdaterProxy, ProxyPort, 3128),
      KEY(QVUpdaterProxy, ProxyUser, ""),
      KEY(QVUpdaterProxy, ProxyPassword, ""),
      KEY(AUDIOALERTSTATE, STATE, 0),
      KEY(AUDIOALERTSTATE, VOL, 4, Rule::Volume),
      KEY(PROXYLOGIN, PROXYNAME, ""),
      KEY(PROXYLOGIN, PROXYUSER, "<USER>"),
      password(KEY(PROXYLOGIN, PROXYPASS, "")),
      KEY(VORLANET, URL, builtins::VorlanetUrl),
      KEY(VORLANET, USE, 0),
      KEY(Kelmora, URL, builtins::KelmoraUrl),
      KEY(Kelmora, USE, 0),
      KEY(Kelmora, URL_L, 1),
      KEY(Kelmora, URL_T, 1),
      KEY(Kelmora, URL_W, 640),
      KEY(Kelmora, URL_H, 480),
      listsStep(),
      KEY(GWCONFIG, PREFIXAC, "0"),
      KEY(GWCONFIG, PREFIXEC, "7"),
      KEY(GWCONFIG, GWAC, builtins::PhoneGateway),
      KEY(GWCONFIG, GWEC, builtins::PhoneGateway),
      KEY(GWCONFIG, gateway_addressbook, 0),
      KEY(GWCONFIG, gateway_addressbook_url, ""),
  };
  return table;
}

#undef KEY

// A missing path, one that cannot be examined and a folder all count as no file; a link counts by
// what it points to.
bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The media client's folders hold its passwords: what the store creates is
// its owner's alone.
void makePrivateFolders(const std::string& folder) {
  if (!platform::makePrivateFolders(folder)) throw std::runtime_error("cannot create " + folder);
}

// The source is read in full before anything is created, so one that cannot be opened raises
// without touching the destination.
void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + from);
  // The part up to and including the last slash is the folder: "/a/b.ini" gives "/a/".
  makePrivateFolders(to.substr(0, to.rfind('/') + 1));
  // Mode 0600 lets only the owner read and write the copy, since the settings can hold passwords.
  platform::replaceFileAtomically(to, bytes.str(), 0600, nullptr, platform::FileContent::Secret);
}

void resetField(const KeySpec& k, T& store) {
  if (k.integer) k.integer(store) = k.number;
  if (k.textField) k.textField(store) = k.text;
  if (k.flag) k.flag(store) = k.number != 0;
}

bool sameText(const std::string& a, const std::string& b) { return platform::Profile::sameName(a, b); }

}  // namespace

// The defaults come first because the number and flag fields have no initial value of their own.
// The paths must be set before findOrCopyFiles, which tests and fills them.
TIniManager::TIniManager(std::string programFolder, Host host) : host_(std::move(host)) {
  ResetDefaults();
  DataFolder = platform::clientDataFolder();
  ConfigPath = platform::kClientSettings.path();
  RoutePath = platform::kClientRoutes.path();
  // What a write killed here left goes before the files are read.
  platform::removeInterruptedWrites(DataFolder);
  // A failure here must not stop the construction: OpenFiles still has to run so that both
  // profiles exist for Load and the windows.
  try {
    findOrCopyFiles(programFolder);
  } catch (const std::exception&) {
  }
  OpenFiles();
}

// An existing settings file ends the search at once, even when the routing file is missing. No
// separator is put between folder and name, so the folder must bring its own.
void TIniManager::findOrCopyFiles(const std::string& programFolder) {
  if (isRegularFile(ConfigPath)) return;
  const std::string configTemplate = programFolder + platform::kClientSettings.name;
  const std::string routeTemplate = programFolder + platform::kClientRoutes.name;
  bool copied = false;
  if (isRegularFile(configTemplate)) {
    try {
      copyFile(configTemplate, ConfigPath);
      copied = true;
    } catch (const std::exception&) {
    }
    // A routing file of the user's own is never replaced by the template,
    // whether or not the settings file could be copied.
    if (!isRegularFile(RoutePath) && isRegularFile(routeTemplate)) {
      try {
        copyFile(routeTemplate, RoutePath);
      } catch (const std::exception&) {
      }
    }
  }
  // Only the settings file counts as success. If just the routing file was copied, the message
  // still appears and the program is still asked to end.
  if (copied) return;
  if (host_.showPlainMessage) host_.showPlainMessage("Configuration (configZT.ini) file is missing! Quiting the application");
  // This only asks: control returns here, and the constructor goes on to open the files.
  if (host_.askToEnd) host_.askToEnd();
}

// Replaces both open profiles, so a pointer to an earlier one is no longer valid afterwards. The
// fields return to their defaults and the lists are emptied, so a Load has to follow before they
// mirror the files again.
void TIniManager::OpenFiles() {
  // Both marks go back to "not looked for" first, so an error raised part way does not leave an
  // old answer standing.
  ConfigFound = -1;
  RouteFound = -1;
  ConfigFound = isRegularFile(ConfigPath) ? 1 : 0;
  ConfigFile = std::make_unique<platform::Profile>(platform::kClientSettings);
  RouteFound = isRegularFile(RoutePath) ? 1 : 0;
  RouteFile = std::make_unique<platform::Profile>(platform::kClientRoutes);
  ResetDefaults();
  ServerList.clear();
  ConferenceList.clear();
  GatewayList.clear();
  PhoneList.clear();
}

void TIniManager::ResetDefaults() {
  for (const KeySpec& k : keyTable()) resetField(k, *this);
}

// Fields are filled as the walk goes, and the files are written only at the end. Without both
// profiles it does nothing.
void TIniManager::Load() {
  if (!ConfigFile || !RouteFile) return;
  UnreadablePasswords.clear();
  // The missing keys go back in one write of each file, once all are read;
  // one another writer stored meanwhile stays as it wrote it.
  platform::ProfileEdit configMissing(*ConfigFile);
  platform::ProfileEdit routeMissing(*RouteFile);
  for (const KeySpec& k : keyTable()) {
    if (k.kind == Kind::Lists) {
      loadLists();
      continue;
    }
    const bool route = k.file == File::Route;
    const platform::Profile& ini = route ? *RouteFile : *ConfigFile;
    bool present = ini.hasKey(k.section, k.key);
    // A key marked Never is left out of the file when missing, and its field keeps the value it
    // already held.
    if (!present && k.writeBack != WriteBack::Never) {
      platform::ProfileEdit& missing = route ? routeMissing : configMissing;
      if (k.writeBack == WriteBack::Empty || k.kind == Kind::Password) missing.addString(k.section, k.key, "");
      else if (k.textField) missing.addString(k.section, k.key, k.text);
      else missing.addString(k.section, k.key, std::to_string(k.number));
      present = false;
      // Other rows leave the field of a missing key as it was; this rule makes it equal to the
      // default just queued for the file, which matters when Load runs again without OpenFiles.
      if (k.rule == Rule::ReadAgain) resetField(k, *this);
    }
    if (k.kind == Kind::Password) {
      // A missing password was written back empty: it reads as empty too.
      std::string& field = k.textField(*this);
      try {
        field = OPAQUE_decodeB64_TF(present ? ini.readString(k.section, k.key, "") : "");
      } catch (const std::exception&) {
        // One password that cannot be deciphered must not end the load. The field is emptied and
        // the key noted, for example as "[PROXYLOGIN] PROXYPASS".
        field.clear();
        UnreadablePasswords.push_back(std::string("[") + k.section + "] " + k.key);
      }
      // Passwords are finished here: the plain reading below would put the enciphered text into
      // the field.
      continue;
    }
    if (present) {
      if (k.integer) k.integer(*this) = ini.readInteger(k.section, k.key, k.number);
      else if (k.textField) k.textField(*this) = ini.readString(k.section, k.key, k.text);
      else {
        const int value = ini.readInteger(k.section, k.key, k.number);
        k.flag(*this) = k.rule == Rule::OnWhenPositive ? value > 0 : value != 0;
      }
    }
    // Rules run whether or not the key was present, and they correct only the field, not the file.
    // A stored BRINGTOFRONT of 7 becomes 1 and -3 becomes 0; a stored VOL of 25 becomes 4, while
    // 20 stays.
    switch (k.rule) {
      case Rule::ZeroOrOne: k.integer(*this) = std::clamp(k.integer(*this), 0, 1); break;
      case Rule::Volume:
        if (k.integer(*this) < 0 || k.integer(*this) > 20) k.integer(*this) = 4;
        break;
      case Rule::EmptyIsStandard:
        if (k.textField(*this).empty()) k.textField(*this) = "standard";
        break;
      default: break;
    }
  }
  // Every field is loaded by now, so a write error raised here costs none of the values read. If
  // the settings file fails, the routing file is not attempted.
  configMissing.commit();
  routeMissing.commit();
}

// Reads the list keys without queuing missing ones for writing. Servers and conferences end with
// four entries each; gateways and phones may end with fewer.
void TIniManager::loadLists() {
  ServerList.clear();
  ConferenceList.clear();
  GatewayList.clear();
  PhoneList.clear();
  const platform::Profile& ini = *ConfigFile;

  for (int n = 1; n <= 4; ++n) {
    const std::string value = ini.readString("SERVER", "SL" + std::to_string(n), "0.0.0.0");
    ServerList.push_back(value.empty() ? builtins::FallbackServers[n - 1] : value);
  }

  // Number of the next spare conference name. It rises only when a spare is used, and its final
  // value goes into the gateway and phone defaults below.
  int c = 1;
  // Compares with the names already taken, by the same test the profile uses for names, so the
  // first of two equal entries keeps its name.
  const auto listed = [this](const std::string& name) {
    return std::any_of(ConferenceList.begin(), ConferenceList.end(),
                       [&](const std::string& held) { return sameText(held, name); });
  };
  const auto nextSpare = [&c] { return "Conf" + std::to_string(c++); };
  // An empty first entry takes the configured conference name unless that is blank; a later empty
  // or repeated entry takes a spare. Stored A, A, empty, B gives A, Conf1, Conf2, B and leaves c
  // at 3.
  for (int n = 1; n <= 4; ++n) {
    const std::string value =
        ini.readString("CONFERENCE", "CONF_" + std::to_string(n), "Conf" + std::to_string(n));
    if (!value.empty()) ConferenceList.push_back(listed(value) ? nextSpare() : value);
    else if (n > 1) ConferenceList.push_back(nextSpare());
    else if (KRWBconfigHDW.conf.find_first_not_of(" \t") != std::string::npos) ConferenceList.push_back(KRWBconfigHDW.conf);
  }
  while (ConferenceList.size() < 4) ConferenceList.push_back(nextSpare());

  for (int n = 1; n <= 4; ++n) {
    const std::string gateway = ini.readString("GATEWAY", "GW" + std::to_string(n), "0.0.0." + std::to_string(c));
    if (!gateway.empty()) GatewayList.push_back(gateway);
  }
  for (int n = 1; n <= 4; ++n) {
    const std::string phone = ini.readString("PHONE", "PH" + std::to_string(n), "000000000" + std::to_string(c));
    if (!phone.empty()) PhoneList.push_back(phone);
  }
}

// Writes straight to the open settings file, which must exist. The lists in memory do not change
// until the next Load.
void TIniManager::writeDefaultList(const char* section, const char* prefix, const char* address,
                                   const char* failure) {
  // One try covers all four writes: the first failure ends the loop with a single message, and the
  // keys written before it stay.
  try {
    for (int n = 1; n <= 4; ++n) ConfigFile->writeString(section, prefix + std::to_string(n), address);
  } catch (const std::exception&) {
    if (host_.showPlainMessage) host_.showPlainMessage(failure);
  }
}

void TIniManager::DefaultServerList() {
  writeDefaultList("SERVER", "SL", builtins::ServerAddress,
                   "IniManager::TIniManager.DefaultServerList ,Error in writing Default ServerList");
}

void TIniManager::DefaultGateWayList() {
  writeDefaultList("GATEWAY", "GW", builtins::GatewayAddress,
                   "IniManager::TIniManager.DefaultGateWayList ,Error in writing Default Gateway list");
}
