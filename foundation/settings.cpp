/*
 * Mirrors the agent's INI settings in plain fields, driven by one table that ties each section and
 * key to a member pointer, a default and a storage form. Load walks that table, puts back keys the
 * file lacks and then repairs ranges and window positions; the saving methods turn fields into key
 * writes. Those writes pass through fileEdit and commitFile, which first add whatever an earlier
 * refusal left in memory. While a Batch is alive, writes to the store's own file are only
 * collected, and the outermost Batch sends them. Stores on the same file share a list, so one
 * successful write lets the others retry theirs. Passwords use the keyed Base64 form, so
 * OPAQUE_InitTF has to run before they are loaded or saved.
 */
#include "foundation/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <charconv>
#include <utility>

#include "foundation/error.h"
#include "foundation/scrambler.h"
#include "foundation/systemhelpers.h"
#include "platform/autostart.h"

namespace {

using T = TIniMngKOVE;

// One key of the file and the field that mirrors it.
struct KeySpec {
  const char* section;
  const char* key;
  // One of number and text is set and the other stays null; readers of the table pick the field's
  // type by testing which.
  int T::*number = nullptr;
  std::string T::*text = nullptr;
  int numberDefault = 0;
  const char* textDefault = "";
  // The file holds the keyed Base64 form while the field holds the clear text; readPassword and
  // keyWrite convert between them.
  bool scrambled = false;
  bool ownLoader = false;  // read by its own loader, not by Load
};

KeySpec I(const char* s, const char* k, int T::*f, int d) { return {s, k, f, nullptr, d}; }
KeySpec S(const char* s, const char* k, std::string T::*f, const char* d) { return {s, k, nullptr, f, 0, d}; }
KeySpec P(const char* s, const char* k, std::string T::*f) { return {s, k, nullptr, f, 0, "", true}; }

// Load reads these keys in this order, which is also the order in which a file
// filled from nothing lists them.
const std::vector<KeySpec>& keyTable() {
  using namespace agentdefaults;
  // Built once and constant afterwards, so references and pointers to its elements stay valid;
  // SaveIniClientZT relies on that when it compares addresses.
  static const std::vector<KeySpec> table = [] {
    std::vector<KeySpec> t = {
        I("ht", "talk_timeout", &T::talk_timeout, 60),
        I("ht", "talk_ping_timeout", &T::talk_ping_timeout, 60),
        I("ht", "talk_port", &T::talk_port, 8014),
        S("ht", "talk_server_address", &T::talk_server_address, ServerHost),
        S("http", "http_server_address", &T::http_server_address, ServerHost),
        I("http", "http_port", &T::http_port, 8015),
        I("http", "http_timeout", &T::http_timeout, 15),
        I("proxy", "http_proxy_mode", &T::http_proxy_mode, 0),
        S("proxy", "http_proxy_address", &T::http_proxy_address, ProxyAddress),
        I("proxy", "http_proxy_port", &T::http_proxy_port, 8080),
        S("proxy", "http_proxy_user", &T::http_proxy_user, "<USER>"),
        P("proxy", "http_proxy_pass", &T::http_proxy_pass),
        I("secondsrv", "enabless", &T::enabless, 0),
        S("secondsrv", "talk_server_address2", &T::talk_server_address2, ServerHost),
        I("secondsrv", "talk_port2", &T::talk_port2, 8014),
        I("secondsrv", "newlogin", &T::newlogin, 0),
        I("general", "comm_mode", &T::comm_mode, 0),
        I("general", "log_level", &T::log_level, 2),
        I("general", "language", &T::language, 0),
        I("general", "auto_login", &T::auto_login, 1),
        I("general", "auto_start", &T::auto_start, 1),
        S("general", "force_group", &T::force_group, ""),
        S("general", "Test", &T::Test, "0"),
        S("general", "Test2", &T::Test2, "0"),
        I("general", "ring", &T::ring, 1),
        I("general", "ring_chat", &T::ring_chat, 1),
        I("general", "confirmclose", &T::confirmclose, 1),
        I("general", "contactsortby", &T::contactsortby, 0),
        S("help", "help_path", &T::help_path, ""),
        I("kerbauth", "kerberos", &T::kerberos, 0),
        S("kerbauth", "kerbname", &T::kerbname, ""),
        S("conference", "topic", &T::topic, ""),
        I("conference", "duration", &T::duration, 2880),
        I("conference", "apply_to_conf", &T::apply_to_conf, 0),
        S("user", "user_name", &T::user_name, "<USER>"),
        P("user", "user_pass", &T::user_pass),
        S("user2", "user_name2", &T::user_name2, "<USER>"),
        P("user2", "user_pass2", &T::user_pass2),
        S("weblink", "link", &T::link, ""),
        I("weblink", "use_link", &T::use_link, 0),
        I("weblink", "xjq_link", &T::xjq_link, 1),
        S("weblink", "scheduler_link", &T::scheduler_link, DefaultSchedulerLink),
        S("weblink", "scheduler_link2", &T::scheduler_link2, DefaultSchedulerLink),
        I("weblink", "use_registration", &T::use_registration, 1),
        I("weblink", "use_registration2", &T::use_registration2, 1),
        I("weblink", "use_mail", &T::use_mail, 0),
        I("searchlimit", "use_search_limit", &T::use_search_limit, 1),
        I("searchlimit", "search_limit", &T::search_limit, 100),
        I("chatmessages", "enable_save_chat", &T::enable_save_chat, 1),
        I("chatmessages", "chat_msg_toshow", &T::chat_msg_toshow, 30),
        I("FERROLINKTUNNEL", "TCP_SERVER_PORT", &T::TCP_SERVER_PORT, 443),
        I("FERROLINKTUNNEL", "USE_PROXY", &T::USE_PROXY, 0),
        S("FERROLINKTUNNEL", "PROXY_ADDR", &T::PROXY_ADDR, ProxyAddress),
        I("FERROLINKTUNNEL", "PROXY_PORT", &T::PROXY_PORT, 8080),
        I("FERROLINKTUNNEL", "USE_PROXY_AUTH", &T::USE_PROXY_AUTH, 0),
        S("FERROLINKTUNNEL", "PROXY_USER", &T::PROXY_USER, "<USER>"),
        P("FERROLINKTUNNEL", "PROXY_PASS", &T::PROXY_PASS),
        I("COMMUNICATION", "Type", &T::Comtype, 1),
        I("COMMUNICATION", "Mode", &T::ComMode, 0),
        S("PROXYLOGIN", "proxyname", &T::proxyname, ""),
        S("PROXYLOGIN", "proxyuser", &T::proxyuser, "<USER>"),
        P("PROXYLOGIN", "proxypass", &T::proxypass),
        I("WINTIMEOUT", "Invite", &T::Invite, 30),
        I("WINTIMEOUT", "Chat", &T::Chat, 30),
        I("DIMENSION", "WidthClient", &T::WidthClient, 356),
        I("DIMENSION", "HeightClient", &T::HeightClient, 700),
        I("DIMENSION", "WidthChat", &T::WidthChat, 535),
        I("DIMENSION", "HeightChat", &T::HeightChat, 240),
        I("DIMENSION", "WidthSingleChat", &T::WidthSingleChat, 300),
        I("DIMENSION", "HeightSingleChat", &T::HeightSingleChat, 240),
        I("DIMENSION", "LeftClient", &T::LeftClient, 330),
        I("DIMENSION", "TopClient", &T::TopClient, 114),
        I("DIMENSION", "LeftChat", &T::LeftChat, 245),
        I("DIMENSION", "TopChat", &T::TopChat, 265),
        I("DIMENSION", "LeftSingleChat", &T::LeftSingleChat, 245),
        I("DIMENSION", "TopSingleChat", &T::TopSingleChat, 265),
    };
    // Being in the table gives these three their defaults, snapshots and lookup through spec,
    // while the flag makes Load pass over them. LoadResponse, LoadWantUpdate and LoadLastUpdateAsk
    // read them instead.
    for (KeySpec own : {I("general", "response", &T::response, 0), I("general", "wantupdate", &T::wantupdate, 1),
                        S("general", "lastupdateask", &T::lastupdateask, "nd")}) {
      own.ownLoader = true;
      t.push_back(own);
    }
    return t;
  }();
  return table;
}

// Returns the table's own element, not a copy, so two lookups of one key give the same address. An
// unknown name throws, which means a key has to be in keyTable before keyWrite can save it.
const KeySpec& spec(const char* section, const char* key) {
  for (const KeySpec& k : keyTable())
    if (platform::Profile::sameName(k.section, section) && platform::Profile::sameName(k.key, key)) return k;
  throw foundation::Error(std::string("no settings key ") + section + "/" + key);
}

// What Save writes, in order; a literal value replaces the field's.
struct SaveStep {
  const char* section;
  const char* key;
  // Null means that keyWrite takes the value from the field.
  const char* literal = nullptr;
  // Set for the user names and passwords: with Kerberos on, Save skips them and the file keeps the
  // ones it has.
  bool unlessKerberos = false;
};

// Keys left out here, such as help_path, kerberos, response and scheduler_link, are not touched by
// Save. A new setting therefore needs an entry in this list as well as in keyTable.
const std::vector<SaveStep>& saveSteps() {
  static const std::vector<SaveStep> steps = [] {
    std::vector<SaveStep> s;
    auto add = [&](const char* section, std::initializer_list<const char*> keys, bool unlessKerberos = false) {
      for (const char* key : keys) s.push_back({section, key, nullptr, unlessKerberos});
    };
    add("general", {"comm_mode", "log_level", "language", "auto_login", "auto_start", "force_group"});
    // Every save switches both test modes off.
    s.push_back({"general", "test", "0"});
    s.push_back({"general", "test2", "0"});
    add("general", {"ring", "ring_chat", "confirmclose", "contactsortby", "wantupdate"});
    add("conference", {"topic", "duration", "apply_to_conf"});
    add("ht", {"talk_timeout", "talk_ping_timeout", "talk_port", "talk_server_address"});
    add("http", {"http_server_address", "http_port", "http_timeout"});
    add("proxy", {"http_proxy_mode", "http_proxy_address", "http_proxy_port", "http_proxy_user", "http_proxy_pass"});
    add("secondsrv", {"enabless", "talk_server_address2", "talk_port2", "newlogin"});
    add("user", {"user_pass", "user_name"}, true);
    add("user2", {"user_pass2", "user_name2"}, true);
    add("weblink", {"link", "use_link", "xjq_link"});
    add("searchlimit", {"use_search_limit", "search_limit"});
    add("chatmessages", {"enable_save_chat", "chat_msg_toshow"});
    add("FERROLINKTUNNEL",
        {"TCP_SERVER_PORT", "USE_PROXY", "PROXY_ADDR", "PROXY_PORT", "USE_PROXY_AUTH", "PROXY_USER", "PROXY_PASS"});
    add("COMMUNICATION", {"Type", "Mode"});
    add("PROXYLOGIN", {"proxyname", "proxyuser", "proxypass"});
    add("WINTIMEOUT", {"Invite", "Chat"});
    add("DIMENSION", {"HeightClient", "WidthClient", "TopClient", "LeftClient", "HeightChat", "WidthChat",
                      "TopChat", "LeftChat", "HeightSingleChat", "WidthSingleChat", "TopSingleChat",
                      "LeftSingleChat"});
    return s;
  }();
  return steps;
}

// The seconds a frame's wait and the ping watchdog may be set to.
constexpr int kLinkTimeoutMin = 1;
constexpr int kLinkTimeoutMax = 3600;

// The tunnel, proxy and connection-mode keys the media client shares.
const std::pair<const char*, const char*> kClientKeys[] = {
    {"FERROLINKTUNNEL", "TCP_SERVER_PORT"}, {"FERROLINKTUNNEL", "USE_PROXY"},
    {"FERROLINKTUNNEL", "PROXY_ADDR"},      {"FERROLINKTUNNEL", "PROXY_PORT"},
    {"FERROLINKTUNNEL", "USE_PROXY_AUTH"},  {"FERROLINKTUNNEL", "PROXY_USER"},
    {"FERROLINKTUNNEL", "PROXY_PASS"},      {"COMMUNICATION", "Type"},
    {"COMMUNICATION", "Mode"},
};

// --- window geometry -------------------------------------------------------------

struct Window {
  int T::*left;
  int T::*top;
  int T::*width;
  int T::*height;
  // The names under which fitWindowsTo looks up the default size in keyTable, so the defaults are
  // written down only once.
  const char* widthKey;
  const char* heightKey;
};

const Window kWindows[] = {
    {&T::LeftClient, &T::TopClient, &T::WidthClient, &T::HeightClient, "WidthClient", "HeightClient"},
    {&T::LeftChat, &T::TopChat, &T::WidthChat, &T::HeightChat, "WidthChat", "HeightChat"},
    {&T::LeftSingleChat, &T::TopSingleChat, &T::WidthSingleChat, &T::HeightSingleChat, "WidthSingleChat",
     "HeightSingleChat"},
};

// Rectangles in 64 bits: stored positions may lie anywhere in 32.
struct Box {
  long long left, top, width, height;
};

// Takes width and height instead of right() and bottom(), which in QRect name the last pixel
// inside. Edges computed as origin plus length are therefore exclusive.
Box boxOf(const QRect& r) { return {r.left(), r.top(), r.width(), r.height()}; }

// The length two spans share, or 0 when they are apart. A window from 1800 with width 356 on a
// monitor from 0 with width 1920 gives min(2156, 1920) - max(1800, 0) = 120.
long long overlap(long long a, long long aLength, long long b, long long bLength) {
  return std::max(0LL, std::min(a + aLength, b + bLength) - std::max(a, b));
}

// Less than 90 % of the window on the monitor?
bool mostlyHidden(const Box& w, const Box& m) {
  // With that window 700 high and wholly inside vertically, 120 * 700 = 84000 pixels are visible.
  // That is below 0.9 * 356 * 700 = 224280, so it counts as hidden.
  const double visible =
      static_cast<double>(overlap(w.left, w.width, m.left, m.width) * overlap(w.top, w.height, m.top, m.height));
  return static_cast<double>(w.width) * static_cast<double>(w.height) * 0.9 > visible;
}

// On each axis: a window larger than the monitor takes its size and origin,
// any other is centred.
Box centredOn(Box w, const Box& m) {
  auto axis = [](long long& origin, long long& size, long long monitorOrigin, long long monitorSize) {
    if (size > monitorSize) {
      origin = monitorOrigin;
      size = monitorSize;
    } else {
      // A width of 356 on a monitor 1920 wide at origin 0 starts at (1920 - 356) / 2 = 782.
      origin = monitorOrigin + (monitorSize - size) / 2;
    }
  };
  axis(w.left, w.width, m.left, m.width);
  axis(w.top, w.height, m.top, m.height);
  return w;
}

// The first monitor that contains the point, with right and bottom edges exclusive so that
// neighbouring monitors do not both claim a border pixel. A point on none of them yields the
// primary monitor, and -1 when that index is not valid either.
int monitorAt(const ScreenLayout& screen, long long x, long long y) {
  for (std::size_t i = 0; i < screen.monitors.size(); ++i) {
    const Box m = boxOf(screen.monitors[i]);
    if (x >= m.left && x < m.left + m.width && y >= m.top && y < m.top + m.height) return static_cast<int>(i);
  }
  const bool primaryKnown = screen.primary >= 0 && screen.primary < static_cast<int>(screen.monitors.size());
  return primaryKnown ? screen.primary : -1;
}

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of
// multi-byte characters stay as they are.
std::string lowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
  return text;
}

// The marker may stand anywhere in the lower-cased address, so it has to be in lower case itself
// to match. The full address is compared after trimming and with its case.
bool inFamily(const std::string& address, const agentdefaults::ServerFamily& family) {
  return lowerAscii(address).find(family.marker) != std::string::npos || UT_trim(address) == family.address;
}

std::string runningProgram() {
  return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
}

// The stores of this program, all on its main thread: a write one of them
// got into a file tells the others of that file that it takes writes again.
std::vector<TIniMngKOVE*>& liveStores() {
  // Created by the first store's constructor at the latest, so a store that is itself a static
  // object finds the list ready and is destroyed before it.
  static std::vector<TIniMngKOVE*> stores;
  return stores;
}

// Accepts a number only if it fills the whole text: "12x", an empty text, a leading space or a
// value beyond int give nullopt, while "-5" is read.
std::optional<int> decimal(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ScreenLayout ScreenLayout::fromDesktop() {
  ScreenLayout layout;
  // The cast fails for a missing application object as well as for one without a GUI. The layout
  // then gets no monitors, and fitWindowsTo falls back to default sizes at the origin.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return layout;
  const auto screens = QGuiApplication::screens();
  for (int i = 0; i < screens.size(); ++i) {
    layout.monitors.push_back(screens[i]->geometry());
    if (screens[i] == QGuiApplication::primaryScreen()) layout.primary = i;
    // The first screen whose available area reveals a task bar is kept; later ones do not replace
    // it.
    if (layout.taskbar < 0 && TaskBarFromScreen(screens[i]->geometry(), screens[i]->availableGeometry()))
      layout.taskbar = i;
  }
  return layout;
}

// --- life ---------------------------------------------------------------------------

TIniMngKOVE::TIniMngKOVE() : _filename(UT_getpath() + platform::kAgentSettings.name) {
  // The constructor fills in defaults without opening the file; ensureOpen does that on the first
  // load or save.
  _log.SetCtx(logctx::Gui);
  Reset();
  // From here on a sibling's write to the same file can reach this store through fileTookAWrite,
  // so the destructor has to take the pointer out again.
  liveStores().push_back(this);
}

TIniMngKOVE::~TIniMngKOVE() { std::erase(liveStores(), this); }

// Batches nest by counting. The store is held by reference and has to outlive the Batch.
TIniMngKOVE::Batch::Batch(TIniMngKOVE& store) : store_(store) { ++store_._batches; }

TIniMngKOVE::Batch::~Batch() {
  // Only the end of the outermost Batch writes, and only if a profile is open and something is
  // held. writeUnsaved catches a refused write, so it does not escape this destructor.
  if (--store_._batches > 0 || !store_._ini) return;
  if (store_._unsaved.empty() && store_._unsavedGroups.empty()) return;
  store_.writeUnsaved();
}

void TIniMngKOVE::Reset() {
  // Every field, the three of the own loaders included, starts at its default:
  // a first Save before any load must not write update offers off.
  for (const KeySpec& k : keyTable()) {
    if (k.number) this->*k.number = k.numberDefault;
    if (k.text) this->*k.text = k.textDefault;
  }
  // These have no entry in keyTable and are reset by hand. The open profile, the unsaved writes
  // and the batch count are left alone.
  _grouplist.clear();
  _opencloselist1.clear();
  _opencloselist2.clear();
  GroupSect = "GROUP";
  QVGroupList.clear();
  port = 8010;
  OldLang = language;
}

// Numbers and texts go into two lists in table order, without their names. RestoreValues and
// changedSince have to walk the table in the same way to match them up. Passwords are in the
// snapshot as clear text.
TIniMngKOVE::TKeptValues TIniMngKOVE::KeepValues() const {
  TKeptValues kept;
  for (const KeySpec& k : keyTable()) {
    if (k.number) kept.numbers.push_back(this->*k.number);
    if (k.text) kept.texts.push_back(this->*k.text);
  }
  kept.OldLang = OldLang;
  return kept;
}

// Puts the fields back in memory and writes nothing to the file. If the snapshot is shorter than
// the table, the fields beyond its end keep their values.
void TIniMngKOVE::RestoreValues(const TKeptValues& kept) {
  std::size_t number = 0, text = 0;
  for (const KeySpec& k : keyTable()) {
    if (k.number && number < kept.numbers.size()) this->*k.number = kept.numbers[number++];
    if (k.text && text < kept.texts.size()) this->*k.text = kept.texts[text++];
  }
  OldLang = kept.OldLang;
}

// Sets only the name. A profile that is already open stays in use until CreateIni runs, because
// ensureOpen returns at once when there is one.
void TIniMngKOVE::SetFile(const std::string& path) { _filename = path; }

void TIniMngKOVE::CreateIni(bool mustExist) {
  if (UT_trim(_filename).empty()) throw foundation::Error("ERROR in TIniMngKOVE.CreateIni(): INI file not defined");
  auto ini = std::make_unique<platform::Profile>(_filename, platform::kAgentSettings);
  if (mustExist && !ini->fileExists())
    throw foundation::Error("ERROR in TIniMngKOVE.CreateIni(): INI file [" + _filename + "] does not exist");
  // Replaced only after both checks, so a throw leaves a previously opened profile in place.
  _ini = std::move(ini);
}

// Opens the profile on first need and turns a failure into false, on which the callers return
// quietly. mustExist counts only for the call that opens it.
bool TIniMngKOVE::ensureOpen(bool mustExist) {
  if (_ini) return true;
  try {
    CreateIni(mustExist);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// One record is reused for all messages; its context was set in the constructor, so only level and
// text change here.
void TIniMngKOVE::log(int level, const std::string& text) {
  if (!OnLog) return;
  _log.SetLvl(level);
  _log.SetText(text);
  OnLog(_log);
}

// The flag remembers that a refusal was reported, so that settle can later announce the recovery
// once.
void TIniMngKOVE::notSaved(const std::string& reason) {
  _refused = true;
  if (OnNotSaved) OnNotSaved(reason);
}

// Reports recovery only after a refusal and only when nothing is waiting any more. The flag is
// cleared before the callback, so a save made inside it does not announce the same recovery again.
void TIniMngKOVE::settle() {
  if (!_refused || !_unsaved.empty() || !_unsavedGroups.empty()) return;
  _refused = false;
  if (OnSavedAgain) OnSavedAgain();
}

void TIniMngKOVE::FileEdit::write(const std::string& section, const std::string& key, const std::string& value) {
  write(KeyWrite{section, key, value});
}

// Each write is recorded twice: in the edit for the file, and in the list that commitFile keeps in
// memory if the edit is held back or refused.
void TIniMngKOVE::FileEdit::write(const KeyWrite& w) {
  edit.writeString(w.section, w.key, w.value);
  writes.push_back(w);
}

TIniMngKOVE::FileEdit TIniMngKOVE::fileEdit(platform::Profile& ini) {
  FileEdit file{platform::ProfileEdit(ini), {}};
  // The pending writes belong to this store's own file; an edit of the media client's profile must
  // not carry them.
  if (&ini != _ini.get()) return file;
  // What the file refused before goes first: a group section whole, so a
  // section moved aside never leaves the file without its copy.
  for (const auto& [section, entries] : _unsavedGroups) {
    file.edit.eraseSection(section);
    for (const auto& [key, value] : entries) file.edit.writeString(section, key, value);
  }
  // Pending keys go in before the caller adds its own, so a newer value for the same key comes
  // later. They are not added to file.writes, since _unsaved still holds them.
  for (const KeyWrite& w : _unsaved) file.edit.writeString(w.section, w.key, w.value);
  return file;
}

// Holds one entry per key: talk_port written as 8014 and then as 8020 leaves a single entry with
// 8020, in its old position.
void TIniMngKOVE::keepInMemory(const std::vector<KeyWrite>& writes) {
  for (const KeyWrite& w : writes) {
    const auto held = std::find_if(_unsaved.begin(), _unsaved.end(), [&](const KeyWrite& u) {
      return platform::Profile::sameName(u.section, w.section) && platform::Profile::sameName(u.key, w.key);
    });
    if (held == _unsaved.end()) _unsaved.push_back(w);
    else held->value = w.value;
  }
}

// Lets reads see values that have not reached the file, as inside a Batch or after a refusal;
// otherwise a read would return the older stored value. Another profile has no such values, hence
// nullopt.
std::optional<std::string> TIniMngKOVE::unsavedValue(platform::Profile& ini, const std::string& section,
                                                     const std::string& key) const {
  if (&ini != _ini.get()) return std::nullopt;
  for (auto w = _unsaved.rbegin(); w != _unsaved.rend(); ++w)
    if (platform::Profile::sameName(w->section, section) && platform::Profile::sameName(w->key, key)) return w->value;
  return std::nullopt;
}

// Returns false when a Batch holds the writes back and true when the commit went through; a
// refused commit is reported and thrown on. The keep argument decides whether the new writes of a
// refused commit to the own file stay for a later try.
bool TIniMngKOVE::commitFile(FileEdit& file, bool keep) {
  const bool own = _ini && &file.edit.profile() == _ini.get();
  // The edit is dropped here and only its new writes are stored; the older pending ones it carried
  // are still in the members. Profiles other than the store's own are written even during a Batch.
  if (own && _batches > 0) {
    keepInMemory(file.writes);
    return false;
  }
  platform::ProfileCommit done;
  try {
    done = file.edit.commit();
  } catch (const platform::ProfileError& e) {
    if (own && keep) keepInMemory(file.writes);
    notSaved(e.what());
    throw;
  }
  // The exchange runs only when a lock was refused, so the warning appears once per store, at the
  // first such write.
  if (!done.withoutLock.empty() && !std::exchange(_toldWithoutLock, true))
    log(loglvl::Warning, "WARNING: the file system of " + file.edit.profile().path() + " refuses locks (" +
                             done.withoutLock + "): the settings are written without the writers' lock");
  if (!own) return true;
  // The edit carried everything that was only in memory.
  _unsaved.clear();
  _unsavedGroups.clear();
  settle();
  if (!done.replaced) return true;  // nothing written proves nothing of the disk
  static bool telling = false;
  // A sibling that retries ends up in commitFile itself. The flag is shared by all stores, so that
  // inner commit does not start another round of telling.
  if (std::exchange(telling, true)) return true;
  const std::vector<TIniMngKOVE*> stores = liveStores();
  for (TIniMngKOVE* other : stores)
    if (other != this && other->_filename == _filename && std::ranges::count(liveStores(), other))
      other->fileTookAWrite();
  telling = false;
  return true;
}

// An open Batch is left to write when it ends. A store that was refused but holds nothing, as
// after SaveChanges, has only its recovery to report.
void TIniMngKOVE::fileTookAWrite() {
  if (_batches > 0 || !_ini) return;
  if (_unsaved.empty() && _unsavedGroups.empty()) return settle();
  writeUnsaved();
}

void TIniMngKOVE::writeUnsaved() {
  try {
    // This edit gets no writes of its own: fileEdit has already loaded it with everything pending.
    FileEdit edit = fileEdit(*_ini);
    commitFile(edit);
  } catch (const std::exception&) {
    // Told through OnNotSaved; the writes stay in memory.
  }
}

// --- reading ------------------------------------------------------------------------

int TIniMngKOVE::MyReadInteger(platform::Profile& ini, const std::string& section, const std::string& key,
                               int fallback) {
  // Looks in memory first, then in the file, and writes the default back when neither has the key.
  // An error on the way, including a refused write-back, ends in the fallback, so reading does not
  // throw.
  try {
    if (const auto unsaved = unsavedValue(ini, section, key)) return decimal(*unsaved).value_or(fallback);
    if (ini.hasKey(section, key)) return ini.readInteger(section, key, fallback);
    writeBack(ini, section, key, std::to_string(fallback));
  } catch (const std::exception&) {
  }
  return fallback;
}

std::string TIniMngKOVE::MyReadString(platform::Profile& ini, const std::string& section,
                                      const std::string& key, const std::string& fallback,
                                      std::size_t maxLength) {
  try {
    // A pending value is cut to the same limit that is passed to the file read, so the result does
    // not depend on where the value was found.
    if (const auto unsaved = unsavedValue(ini, section, key)) return unsaved->substr(0, maxLength);
    if (ini.hasKey(section, key)) return ini.readString(section, key, fallback, maxLength);
    writeBack(ini, section, key, fallback);
  } catch (const std::exception&) {
  }
  return fallback;
}

void TIniMngKOVE::writeBack(platform::Profile& ini, const std::string& section, const std::string& key,
                            const std::string& value) {
  // During Load the Batch there turns this into a held write, so many missing keys cost one
  // commit.
  FileEdit edit = fileEdit(ini);
  edit.write(section, key, value);
  commitFile(edit);
}

void TIniMngKOVE::readPassword(platform::Profile& ini, const char* section, const char* key, std::string& field) {
  // A missing key is written back as an empty text, which decodes to an empty password.
  const std::string stored = MyReadString(ini, section, key, "");
  try {
    field = OPAQUE_decodeB64_TF(stored);
  } catch (const std::exception& e) {
    // A text that cannot be decoded, or keys that are not ready, leaves an empty password and a
    // log entry, and loading goes on with the next key.
    field.clear();
    log(loglvl::Error, std::string("ERROR in TIniMngKOVE.Load(): [") + section + "] " + key + ": " + e.what());
  }
}

void TIniMngKOVE::Load(const ScreenLayout* screen, bool rememberLanguage, std::string& webLink,
                       std::string& regLink1, std::string& regLink2) {
  // Set before the early return, so the caller gets a usable link even without a screen or a file.
  // The two registration links are then left as they were passed in.
  webLink = agentdefaults::DefaultSchedulerLink;
  if (!screen || !ensureOpen(true)) return;
  platform::Profile& ini = *_ini;
  // The keys missing from the file go back in one write, at the end.
  const Batch missing(*this);

  for (const KeySpec& k : keyTable()) {
    if (k.ownLoader) continue;
    // Scrambled is tested first because such a spec also has a text pointer and would otherwise be
    // read as plain text.
    if (k.scrambled) readPassword(ini, k.section, k.key, this->*k.text);
    else if (k.number) this->*k.number = MyReadInteger(ini, k.section, k.key, k.numberDefault);
    else this->*k.text = MyReadString(ini, k.section, k.key, k.textDefault);
  }
  help_path = UT_trim(help_path);

  // The second scheduler link is the standard choice; the configured link replaces it only when
  // use_link is on and the link is not blank.
  webLink = scheduler_link2;
  if (UT_int2bool(use_link) && !UT_trim(link).empty()) webLink = UT_trim(link);
  // Each server's registration link follows from its address: the first family gets
  // scheduler_link, the second scheduler_link2, any other address the default. An address that
  // matches both counts as the first.
  auto signUpLink = [this](const std::string& address) -> std::string {
    if (inFamily(address, agentdefaults::FirstFamily)) return scheduler_link;
    if (inFamily(address, agentdefaults::SecondFamily)) return scheduler_link2;
    return agentdefaults::DefaultSchedulerLink;
  };
  regLink1 = signUpLink(talk_server_address);
  regLink2 = signUpLink(talk_server_address2);

  // Corrects the fields only; the positions in the file stay as they are until something saves
  // them.
  fitWindowsTo(*screen);

  log_level = std::clamp(log_level, loglvl::Trace, loglvl::Critical);
  struct Range {
    // Out of range means the fallback here, not the nearest bound as for log_level: a Comtype of
    // -1 or 5 becomes 1, a ComMode of 5 becomes 0.
    int T::*field;
    int low, high, fallback;
  };
  for (const Range& r : {Range{&T::Comtype, 0, 1, 1}, Range{&T::ComMode, 0, 1, 0}, Range{&T::auto_login, 0, 1, 1},
                         Range{&T::auto_start, 0, 1, 1}, Range{&T::confirmclose, 0, 1, 1},
                         Range{&T::contactsortby, 0, 1, 0}, Range{&T::kerberos, 0, 1, 0}})
    if (this->*r.field < r.low || this->*r.field > r.high) this->*r.field = r.fallback;
  // A frame's wait and the ping watchdog, in seconds: at 0 or below every frame
  // would run out at the transport's next tick.
  for (const auto& [field, key] : {std::pair{&T::talk_timeout, "talk_timeout"},
                                   std::pair{&T::talk_ping_timeout, "talk_ping_timeout"}}) {
    // Kept for the comparison and the warning: a stored 0 is used as 1 and 5000 as 3600. The file
    // itself is not corrected here.
    const int stored = this->*field;
    this->*field = std::clamp(stored, kLinkTimeoutMin, kLinkTimeoutMax);
    if (this->*field != stored)
      log(loglvl::Warning, std::string("WARNING in TIniMngKOVE.Load(): [ht] ") + key + "=" + std::to_string(stored) +
                               " is out of range [" + std::to_string(kLinkTimeoutMin) + ".." +
                               std::to_string(kLinkTimeoutMax) + "], " + std::to_string(this->*field) + " is used");
  }

  // When the flag is false, OldLang keeps its earlier value and can differ from the language just
  // loaded.
  if (rememberLanguage) OldLang = language;
}

void TIniMngKOVE::fitWindowsTo(const ScreenLayout& screen) {
  for (const Window& w : kWindows) {
    const int defaultWidth = spec("DIMENSION", w.widthKey).numberDefault;
    const int defaultHeight = spec("DIMENSION", w.heightKey).numberDefault;
    // The default size is also the minimum: a stored client width of 200 becomes 356, a stored 900
    // stays.
    this->*w.width = std::max(this->*w.width, defaultWidth);
    this->*w.height = std::max(this->*w.height, defaultHeight);
  }
  if (screen.monitors.empty()) {  // nothing to fit to: default size at the origin
    for (const Window& w : kWindows) {
      this->*w.left = 0;
      this->*w.top = 0;
      this->*w.width = spec("DIMENSION", w.widthKey).numberDefault;
      this->*w.height = spec("DIMENSION", w.heightKey).numberDefault;
    }
    return;
  }
  // The monitor with the task bar is where lost windows are centred; without a valid index the
  // first monitor serves. The list is not empty at this point, so index 0 exists.
  const bool taskbarKnown = screen.taskbar >= 0 && screen.taskbar < static_cast<int>(screen.monitors.size());
  const Box taskbar = boxOf(screen.monitors[taskbarKnown ? screen.taskbar : 0]);
  for (const Window& w : kWindows) {
    Box box{this->*w.left, this->*w.top, this->*w.width, this->*w.height};
    // The top left corner decides which monitor a window belongs to. A corner off every monitor is
    // measured against the primary one, where such a window usually counts as hidden.
    const int at = monitorAt(screen, box.left, box.top);
    Box monitor = taskbar;
    if (at >= 0) monitor = boxOf(screen.monitors[at]);
    else box = centredOn(box, taskbar);
    // Tries the default size in place before moving the window. A chat window of 1000 by 700 at
    // 1500, 114 on a 1920 by 1080 monitor shows only 420 of its 1000 columns. At the default 535
    // by 240 it still shows only 420 of 535, below 90 %, so it is centred.
    if (mostlyHidden(box, monitor)) {
      box.width = spec("DIMENSION", w.widthKey).numberDefault;
      box.height = spec("DIMENSION", w.heightKey).numberDefault;
      if (mostlyHidden(box, monitor)) box = centredOn(box, taskbar);
    }
    this->*w.left = static_cast<int>(box.left);
    this->*w.top = static_cast<int>(box.top);
    this->*w.width = static_cast<int>(box.width);
    this->*w.height = static_cast<int>(box.height);
  }
}

void TIniMngKOVE::LoadResponse() {
  if (!ensureOpen(true)) return;
  // Load's Batch does not cover this call, so a missing key is written at once unless the caller
  // holds a Batch.
  response = MyReadInteger(*_ini, "general", "response", 0);
  if (response < 0 || response > 2) response = 0;
}

void TIniMngKOVE::LoadWantUpdate() {
  if (!ensureOpen(true)) return;
  wantupdate = MyReadInteger(*_ini, "general", "wantupdate", 1);
  // An invalid value counts as 1, the same as a missing key.
  if (wantupdate < 0 || wantupdate > 1) wantupdate = 1;
}

void TIniMngKOVE::LoadLastUpdateAsk() {
  if (!ensureOpen(true)) return;
  lastupdateask = MyReadString(*_ini, "general", "lastupdateask", "nd");
}

// --- writing ------------------------------------------------------------------------

TIniMngKOVE::KeyWrite TIniMngKOVE::keyWrite(const char* section, const char* key) const {
  // Section and key are written as keyTable spells them, whatever spelling the caller used.
  const KeySpec& k = spec(section, key);
  if (k.number) return {k.section, k.key, std::to_string(this->*k.number)};
  // Throws while the keys are not set, even for an empty password. The callers build their edit
  // before committing, so in that case nothing of it reaches the file.
  if (k.scrambled) return {k.section, k.key, OPAQUE_encodeB64_TF(this->*k.text)};
  return {k.section, k.key, this->*k.text};
}

void TIniMngKOVE::writeKeys(platform::Profile& ini, const char* section, std::initializer_list<const char*> keys) {
  // One edit for all keys, so they reach the file in a single commit. Errors go to the caller.
  FileEdit edit = fileEdit(ini);
  for (const char* key : keys) edit.write(keyWrite(section, key));
  commitFile(edit);
}

void TIniMngKOVE::writeKeys(platform::Profile& ini, std::initializer_list<KeyName> keys) {
  FileEdit edit = fileEdit(ini);
  for (const auto& [section, key] : keys) edit.write(keyWrite(section, key));
  commitFile(edit);
}

// True means that no error occurred. Inside a Batch the write may still be waiting in memory, as
// commitFile's result is not looked at.
bool TIniMngKOVE::saveQuietly(const char* section, const char* key) {
  if (!ensureOpen(true)) return false;
  try {
    writeKeys(*_ini, section, {key});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TIniMngKOVE::Save(bool mustExist) {
  // With mustExist false, a store that has no open profile may start on a file that does not exist
  // yet. A refused commit is thrown to the caller.
  if (!ensureOpen(mustExist)) return;
  const bool kerberosOn = kerberos > 0;
  FileEdit edit = fileEdit(*_ini);
  for (const SaveStep& step : saveSteps()) {
    if (step.unlessKerberos && kerberosOn) continue;
    // A literal goes only to the file; the Test and Test2 fields keep their values here, whereas
    // SaveChanges sets them as well.
    edit.write(step.literal ? KeyWrite{step.section, step.key, step.literal} : keyWrite(step.section, step.key));
  }
  commitFile(edit);
}

namespace {

// The keys whose fields differ from those kept.
std::vector<const KeySpec*> changedSince(const TIniMngKOVE& store, const TIniMngKOVE::TKeptValues& since) {
  std::vector<const KeySpec*> changed;
  std::size_t number = 0, text = 0;
  for (const KeySpec& k : keyTable()) {
    // The index advances inside the comparison, so the comparison has to run for each numeric key.
    // Testing something else about the field first would shift all later pairs.
    if (k.number && number < since.numbers.size() && since.numbers[number++] != store.*k.number)
      changed.push_back(&k);
    if (k.text && text < since.texts.size() && since.texts[text++] != store.*k.text) changed.push_back(&k);
  }
  return changed;
}

}  // namespace

void TIniMngKOVE::SaveChanges(const TKeptValues& since) {
  if (!ensureOpen(true)) return;
  // A save switches both test modes off, as every save does.
  Test = Test2 = "0";
  // The edit may carry older pending writes even if no field has changed. The test modes were set
  // to "0" above, so they are included only if the snapshot held something else.
  FileEdit edit = fileEdit(*_ini);
  for (const KeySpec* k : changedSince(*this, since)) edit.write(keyWrite(k->section, k->key));
  // With false, a refused save does not leave these new values waiting in memory; the caller gets
  // the exception and can go back with RestoreValues.
  commitFile(edit, false);
}

void TIniMngKOVE::SaveIniClientZT(const TKeptValues* since) {
  platform::Profile client(platform::kClientSettings);
  // The media client's file is only updated, never created here.
  if (!client.fileExists()) return;
  // Without a snapshot all of kClientKeys is written; with one, only those whose fields have
  // changed.
  const std::vector<const KeySpec*> changed = since ? changedSince(*this, *since) : std::vector<const KeySpec*>{};
  // One write, so the media client never reads half a tunnel.
  FileEdit edit = fileEdit(client);
  for (const auto& [section, key] : kClientKeys) {
    const KeySpec& k = spec(section, key);
    // Comparing addresses is enough, because spec and changedSince both point into the same static
    // table.
    if (since && std::ranges::find(changed, &k) == changed.end()) continue;
    edit.write(keyWrite(section, key));
  }
  commitFile(edit);
}

// These single-key saves swallow errors; a refusal is still announced through OnNotSaved. Only
// SaveWantUpdate passes the outcome on.
void TIniMngKOVE::SaveContactSortBy() { saveQuietly("general", "contactsortby"); }
void TIniMngKOVE::SaveResponse() { saveQuietly("general", "response"); }
bool TIniMngKOVE::SaveWantUpdate() { return saveQuietly("general", "wantupdate"); }
void TIniMngKOVE::SaveLastUpdateAsk() { saveQuietly("general", "lastupdateask"); }
void TIniMngKOVE::SaveAutoLogin() { saveQuietly("general", "auto_login"); }
void TIniMngKOVE::SaveRing() { saveQuietly("general", "ring"); }
void TIniMngKOVE::SaveRingChat() { saveQuietly("general", "ring_chat"); }
void TIniMngKOVE::SaveServer1() { saveQuietly("ht", "talk_server_address"); }
void TIniMngKOVE::SaveServer2() { saveQuietly("secondsrv", "talk_server_address2"); }

void TIniMngKOVE::SaveServerPorts() {
  if (!ensureOpen(true)) return;
  // The three ports go in one commit, so the file does not end up with some of them changed.
  // Unlike the quiet saves above, this one throws when refused.
  writeKeys(*_ini, {{"ht", "talk_port"}, {"secondsrv", "talk_port2"}, {"FERROLINKTUNNEL", "TCP_SERVER_PORT"}});
}

void TIniMngKOVE::SaveAutoStart() {
  if (!ensureOpen(true)) return;
  try {
    // The setting is written first; if that fails, the autostart entry is left as it was and the
    // two do not drift apart.
    writeKeys(*_ini, "general", {"auto_start"});
  } catch (const std::exception&) {
    return;
  }
  try {
    const std::string entry = platform::autostartProgram(agentdefaults::AutostartName);
    const std::string program = runningProgram();
    // Compares the registered path with the running program, so a program that has moved is
    // registered again and a correct entry is not rewritten. An error here is swallowed after the
    // setting itself has been handled.
    if (auto_start == 1 && entry != program) platform::setAutostartProgram(agentdefaults::AutostartName, program);
    else if (auto_start != 1 && !entry.empty()) platform::removeAutostart(agentdefaults::AutostartName);
  } catch (const std::exception&) {
  }
}

void TIniMngKOVE::SaveProxylogin() {
  if (!ensureOpen(true)) return;
  // Deduced as an initializer_list, whose array lives as long as this variable, so both calls
  // below can use it.
  const auto keys = {"proxyname", "proxyuser", "proxypass"};
  writeKeys(*_ini, "PROXYLOGIN", keys);
  try {
    // Saving to the own file may throw to the caller; the copy for the media client is an extra
    // whose errors are swallowed.
    platform::Profile client(platform::kClientSettings);
    if (!client.fileExists()) return;
    writeKeys(client, "PROXYLOGIN", keys);
  } catch (const std::exception&) {
  }
}

void TIniMngKOVE::WriteUsername() {
  if (kerberos > 0 || !ensureOpen(true)) return;
  // Names and passwords of both servers travel in one commit, so a name is not stored beside
  // another user's password.
  writeKeys(*_ini, {{"user", "user_name"}, {"user", "user_pass"}, {"user2", "user_name2"}, {"user2", "user_pass2"}});
}

// The suffix completes the key names, so "Chat" gives WidthChat. The values go to the file and not
// to the fields, so a later Save writes the fields' own values unless the caller updates them too.
void TIniMngKOVE::writeDimension(const std::string& suffix, int width, int height, int top, int left) {
  if (!ensureOpen(true)) return;
  FileEdit edit = fileEdit(*_ini);
  edit.write("DIMENSION", "Width" + suffix, std::to_string(width));
  edit.write("DIMENSION", "Height" + suffix, std::to_string(height));
  edit.write("DIMENSION", "Top" + suffix, std::to_string(top));
  edit.write("DIMENSION", "Left" + suffix, std::to_string(left));
  commitFile(edit);
}

// The order is width, height, top, left; as all four are int, swapped arguments compile without
// complaint.
void TIniMngKOVE::WriteDimensionClient(int width, int height, int top, int left) {
  writeDimension("Client", width, height, top, left);
}

void TIniMngKOVE::WriteDimensionChat(int width, int height, int top, int left) {
  writeDimension("Chat", width, height, top, left);
}

void TIniMngKOVE::WriteDimensionSingleChat(int width, int height, int top, int left) {
  writeDimension("SingleChat", width, height, top, left);
}
