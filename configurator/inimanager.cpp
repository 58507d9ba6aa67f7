#include "configurator/inimanager.h"

#include "configurator/builtins.h"
#include "foundation/scrambler.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>

namespace {

using T = TIniManager;

enum class File { Config, Route };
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
  OnWhenPositive,   // a flag that is on only above 0 (any other flag: on when not 0)
  ReadAgain,        // a missing key is written, then read like a present one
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
  int& (*integer)(T&) = nullptr;
  std::string& (*textField)(T&) = nullptr;
  bool& (*flag)(T&) = nullptr;
};

template <auto Section, auto Field>
auto& fieldOf(T& store) {
  return (store.*Section).*Field;
}

template <auto Section, auto Field>
KeySpec integerKey(const char* section, const char* key, int fallback, Rule rule = Rule::None,
                   WriteBack writeBack = WriteBack::Default) {
  KeySpec k;
  k.section = section;
  k.key = key;
  k.number = fallback;
  k.rule = rule;
  k.writeBack = writeBack;
  k.integer = &fieldOf<Section, Field>;
  return k;
}

template <auto Section, auto Field>
KeySpec textKey(const char* section, const char* key, const char* fallback, Kind kind = Kind::Text,
                Rule rule = Rule::None) {
  KeySpec k;
  k.section = section;
  k.key = key;
  k.kind = kind;
  k.text = fallback;
  k.rule = rule;
  k.textField = &fieldOf<Section, Field>;
  return k;
}

template <auto Section, auto Field>
KeySpec flagKey(const char* section, const char* key, bool fallback, Rule rule = Rule::None) {
  KeySpec k;
  k.section = section;
  k.key = key;
  k.kind = Kind::Flag;
  k.number = fallback ? 1 : 0;
  k.rule = rule;
  k.flag = &fieldOf<Section, Field>;
  return k;
}

KeySpec routeKey(KeySpec k) {
  k.file = File::Route;
  k.writeBack = WriteBack::Empty;
  return k;
}

KeySpec listsStep() {
  KeySpec k;
  k.kind = Kind::Lists;
  return k;
}

// Field and key share their names, so each row names them once.
#define INT(S, K, ...) integerKey<&T::S, &decltype(T::S)::K>(#S, #K, __VA_ARGS__)
#define TEXT(S, K, ...) textKey<&T::S, &decltype(T::S)::K>(#S, #K, __VA_ARGS__)
#define FLAG(S, K, ...) flagKey<&T::S, &decltype(T::S)::K>(#S, #K, __VA_ARGS__)

// The load reads the keys in this order, which is also the order a file
// filled from nothing lists them in.
const std::vector<KeySpec>& keyTable() {
  static const std::vector<KeySpec> table = {
      TEXT(VIDEOCONFIG, CAM, "0"),
      INT(VIDEOCONFIG, KBPS, 350),
      INT(VIDEOCONFIG, KFI, 80),
      INT(VIDEOCONFIG, STRICT_BITRATE, 0),
      INT(VIDEOCONFIG, LOGO, 0),
      INT(VIDEOCONFIG, HTTP_WEBCAM, 0),
      INT(SENDER, RENDER, 1),
      INT(SENDER, FLIP, 0),
      INT(SENDER, MEQ, 2),
      INT(SENDER, PACK, 1200),
      INT(SENDER, LFP, 30),
      INT(SENDER, RENDER_AUDIO, 0),
      INT(SENDER, AUTO_ENABLE_AUDIO, 1),
      INT(SENDER, GDI, 0),
      INT(SENDER, PackCntThpt, 0),
      INT(SENDER, BitRtThpt, 0),
      INT(SENDER, FEC, 0),
      INT(SENDER, DEINTERLACE, 0),
      INT(RECEIVER, RENDER, 1),
      INT(RECEIVER, FLIP, 0),
      INT(RECEIVER, PP, 0),
      INT(RECEIVER, TF, 0),
      INT(RECEIVER, AUDIO_BUFFER, 3),
      INT(RECEIVER, RENDER_AUDIO, 0),
      INT(RECEIVER, GDI, 0),
      INT(RECEIVER, PackReorder, 1),
      INT(RECEIVER, PackReorderBuff, 10),
      INT(RECEIVER, SyncKeyFrame, 0),
      INT(RECEIVER, multicast_loop, 0),
      INT(DATACAST, KBPS, 250),
      INT(DATACAST, PACK, 950),
      INT(DATACAST, AUTO_OPEN, 1),
      INT(DATACAST, BRINGTOFRONT, 0, Rule::ZeroOrOne),
      TEXT(NETWORK, NIC_SEND, "0.0.0.0"),
      TEXT(NETWORK, NIC_REC, "0.0.0.0"),
      INT(NETWORK, TUNNEL, 1),
      INT(NETWORK, TUNNEL2, 0),
      INT(NETWORK, TUNNELTYPE, 1),
      INT(SCREENSHARE, KBPS, 250),
      INT(SCREENSHARE, FPS, 5),
      INT(SCREENSHARE, TRUECOLOR, 0, Rule::None, WriteBack::Never),
      INT(SCREENSHARE, ss_left, -1, Rule::None, WriteBack::Never),
      INT(SCREENSHARE, ss_top, -1, Rule::None, WriteBack::Never),
      INT(SCREENSHARE, ss_wd, -1, Rule::None, WriteBack::Never),
      INT(SCREENSHARE, ss_ht, -1, Rule::None, WriteBack::Never),
      INT(SCREENSHARE, ALIGNCLIENT, 0, Rule::None, WriteBack::Never),
      FLAG(ROUTING, DO, false, Rule::ReadAgain),
      routeKey(TEXT(ROUTING, host, "0.0.0.0")),
      routeKey(TEXT(ROUTING, mask, "0.0.0.0")),
      routeKey(TEXT(ROUTING, gateway, "0.0.0.0")),
      TEXT(SKIN, SELSKIN, "Standard", Kind::Text, Rule::EmptyIsStandard),
      INT(GENERAL, XJQ_LINK, 0),
      INT(GENERAL, m_qvupdate, 1),
      INT(GENERAL, LockUnlockSPL, 0),
      INT(GENERAL, AvoidBlankChannel, 0),
      INT(GENERAL, ParentLessWindow, 0),
      INT(GENERAL, Kiosk, 0),
      INT(GENERAL, WB, 0),
      INT(GENERAL, AUDIO_LANGUAGE, 0),
      INT(GENERAL, USERWINDOW, 0),
      INT(GENERAL, checkUDP, 0),
      INT(GENERAL, MVAns, 0),
      INT(GENERAL, ForceQuit, 1),
      INT(GENERAL, BLINKING_TIME, 10),
      INT(GENERAL, CANCEL_ECHO, 0),
      INT(GENERAL, ECHO_ACTIVE, 0),
      INT(GENERAL, FCNF, 0, Rule::ZeroOrOne),
      INT(GENERAL, FIRSTRUN, 1),
      INT(KERBAUTH, Kerberos, 0),
      TEXT(KERBAUTH, Kerbname, ""),
      INT(LANGUAGE, INDEX, 1),
      TEXT(LANGUAGE, LANGUAGE1, "Language1"),
      TEXT(LANGUAGE, LANGUAGE2, "Language2"),
      TEXT(LANGUAGE, LANGUAGE3, "Language3"),
      TEXT(LANGUAGE, LANGUAGE4, "Language4"),
      INT(LOGLEVEL, LOGLEVEL, 2),
      INT(Mode, PASSIVE_ENABLED, 1),
      INT(Mode, CLIENT_MODE, 1),
      INT(QUORMENU, VISIBLE, 1),
      TEXT(HELP, HELP_PATH, builtins::HelpPath),
      TEXT(HELP1, HELP_PATH1, builtins::HelpPath1),
      FLAG(OPTIONS, CL_ENTER, false),
      FLAG(OPTIONS, MSG_LOG, true),
      FLAG(OPTIONS, MV_QUE_ALERT, false),
      FLAG(OPTIONS, SAVE_CHAT, false),
      FLAG(OPTIONS, SYNC_VIDFRM, false),
      FLAG(OPTIONS, MV_SAVE_REPORT, true),
      FLAG(ANTIVIRUS, ENABLE, false, Rule::OnWhenPositive),
      TEXT(ANTIVIRUS, CMDLINE, "$FILE$"),
      TEXT(ANTIVIRUS, ANTIVIRUS_PATH, "C:\\Programmi\\FSI\\F-Prot\\FP-Win.exe"),
      INT(FERROLINKTUNNEL, TCP_SERVER_PORT, 443),
      INT(FERROLINKTUNNEL, USE_PROXY, 0),
      TEXT(FERROLINKTUNNEL, PROXY_ADDR, builtins::ProxyAddress),
      INT(FERROLINKTUNNEL, PROXY_PORT, 8080),
      INT(FERROLINKTUNNEL, USE_PROXY_AUTH, 0),
      TEXT(FERROLINKTUNNEL, PROXY_USER, "<USER>"),
      TEXT(FERROLINKTUNNEL, PROXY_PASS, "", Kind::Password),
      INT(COMMUNICATION, Type, 1),
      INT(COMMUNICATION, Mode, 0),
      INT(COMMUNICATION, DGRAMTUNNEL, 0),
      TEXT(KRWBconfigHDW, wspIPadrsTalk, builtins::ServerAddress),
      INT(KRWBconfigHDW, wspIPportTalk, 8010),
      INT(KRWBconfigHDW, wspShkTimeout, 60),
      INT(KRWBconfigHDW, timPingTimer, 60),
      TEXT(KRWBconfigHDW, username, "<USER>"),
      TEXT(KRWBconfigHDW, conf, "<ROOM>"),
      TEXT(ADVAUDIOCONFIG, MIC1NAME, "AUTO"),
      TEXT(ADVAUDIOCONFIG, MIC2NAME, ""),
      INT(ADVAUDIOCONFIG, MIC1LINE, 0),
      INT(ADVAUDIOCONFIG, MIC2LINE, 0),
      INT(ADVAUDIOCONFIG, MIC1VOL, 0),
      INT(ADVAUDIOCONFIG, MIC2VOL, 0),
      TEXT(ADVAUDIOCONFIG, SPK1NAME, "AUTO"),
      TEXT(ADVAUDIOCONFIG, SPK2NAME, ""),
      INT(ADVAUDIOCONFIG, SPK1VOL, 0),
      INT(ADVAUDIOCONFIG, SPK2VOL, 0),
      INT(ADVAUDIOCONFIG, MIC1DEST, 0),
      INT(ADVAUDIOCONFIG, MIC2DEST, 0),
      INT(ADVAUDIOCONFIG, SPK1DEST, 0),
      INT(ADVAUDIOCONFIG, SPK2DEST, 0),
      TEXT(QVUpdaterProxy, ProxyAddress, ""),
      INT(QVUpdaterProxy, ProxyPort, 3128),
      TEXT(QVUpdaterProxy, ProxyUser, ""),
      TEXT(QVUpdaterProxy, ProxyPassword, ""),
      INT(AUDIOALERTSTATE, STATE, 0),
      INT(AUDIOALERTSTATE, VOL, 4, Rule::Volume),
      TEXT(PROXYLOGIN, PROXYNAME, ""),
      TEXT(PROXYLOGIN, PROXYUSER, "<USER>"),
      TEXT(PROXYLOGIN, PROXYPASS, "", Kind::Password),
      TEXT(VORLANET, URL, builtins::VorlanetUrl),
      INT(VORLANET, USE, 0),
      TEXT(Kelmora, URL, builtins::KelmoraUrl),
      INT(Kelmora, USE, 0),
      INT(Kelmora, URL_L, 1),
      INT(Kelmora, URL_T, 1),
      INT(Kelmora, URL_W, 640),
      INT(Kelmora, URL_H, 480),
      listsStep(),
      TEXT(GWCONFIG, PREFIXAC, "0"),
      TEXT(GWCONFIG, PREFIXEC, "7"),
      TEXT(GWCONFIG, GWAC, builtins::PhoneGateway),
      TEXT(GWCONFIG, GWEC, builtins::PhoneGateway),
      INT(GWCONFIG, gateway_addressbook, 0),
      TEXT(GWCONFIG, gateway_addressbook_url, ""),
  };
  return table;
}

#undef INT
#undef TEXT
#undef FLAG

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The media client's folders hold its passwords: what the store creates is
// its owner's alone.
void makePrivateFolders(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
    if (::mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST)
      throw std::runtime_error("cannot create " + folder.substr(0, slash));
}

void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) throw std::runtime_error("cannot read " + from);
  makePrivateFolders(to.substr(0, to.rfind('/') + 1));
  platform::replaceFileAtomically(to, bytes.str(), 0600);
}

bool sameText(const std::string& a, const std::string& b) { return platform::Profile::sameName(a, b); }

}  // namespace

TIniManager::TIniManager(std::string programFolder, Host host) : host_(std::move(host)) {
  ResetDefaults();
  DataFolder = platform::clientDataFolder();
  ConfigPath = DataFolder + "ConfigZT.ini";
  RoutePath = DataFolder + "RouteZT.ini";
  try {
    findOrCopyFiles(programFolder);
  } catch (const std::exception&) {
  }
  OpenFiles();
}

void TIniManager::findOrCopyFiles(const std::string& programFolder) {
  if (isRegularFile(ConfigPath)) return;
  const std::string configTemplate = programFolder + "ConfigZT.ini";
  const std::string routeTemplate = programFolder + "RouteZT.ini";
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
  if (copied) return;
  if (host_.showPlainMessage) host_.showPlainMessage("Configuration (configZT.ini) file is missing! Quiting the application");
  if (host_.askToEnd) host_.askToEnd();
}

void TIniManager::OpenFiles() {
  ConfigFound = -1;
  RouteFound = -1;
  ConfigFound = isRegularFile(ConfigPath) ? 1 : 0;
  ConfigFile = std::make_unique<platform::Profile>(ConfigPath, platform::ProfileAccess::OwnerOnly);
  RouteFound = isRegularFile(RoutePath) ? 1 : 0;
  RouteFile = std::make_unique<platform::Profile>(RoutePath, platform::ProfileAccess::OwnerOnly);
  ResetDefaults();
  ServerList.clear();
  ConferenceList.clear();
  GatewayList.clear();
  PhoneList.clear();
}

void TIniManager::ResetDefaults() {
  for (const KeySpec& k : keyTable()) {
    if (k.integer) k.integer(*this) = k.number;
    if (k.textField) k.textField(*this) = k.text;
    if (k.flag) k.flag(*this) = k.number != 0;
  }
}

void TIniManager::Load() {
  if (!ConfigFile || !RouteFile) return;
  UnreadablePasswords.clear();
  for (const KeySpec& k : keyTable()) {
    if (k.kind == Kind::Lists) {
      loadLists();
      continue;
    }
    platform::Profile& ini = k.file == File::Route ? *RouteFile : *ConfigFile;
    bool present = ini.hasKey(k.section, k.key);
    if (!present && k.writeBack != WriteBack::Never) {
      if (k.writeBack == WriteBack::Empty || k.kind == Kind::Password) ini.writeString(k.section, k.key, "");
      else if (k.textField) ini.writeString(k.section, k.key, k.text);
      else ini.writeInteger(k.section, k.key, k.number);
      present = k.rule == Rule::ReadAgain;
    }
    if (k.kind == Kind::Password) {
      // A missing password was written back empty: it reads as empty too.
      std::string& field = k.textField(*this);
      try {
        field = OPAQUE_decodeB64_TF(present ? ini.readString(k.section, k.key, "") : "");
      } catch (const std::exception&) {
        field.clear();
        UnreadablePasswords.push_back(std::string("[") + k.section + "] " + k.key);
      }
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
}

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

  int c = 1;
  const auto listed = [this](const std::string& name) {
    return std::any_of(ConferenceList.begin(), ConferenceList.end(),
                       [&](const std::string& held) { return sameText(held, name); });
  };
  const auto nextSpare = [&c] { return "Conf" + std::to_string(c++); };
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

void TIniManager::writeDefaultList(const char* section, const char* prefix, const char* address,
                                   const char* failure) {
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
