#pragma once

#include <QRect>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/syslog.h"
#include "foundation/utility.h"
#include "platform/profile.h"

// Values of the deployment built into the agent.
namespace agentdefaults {
inline constexpr const char* ServerHost = "hovrel.quorvane.com";
inline constexpr const char* ProxyAddress = "proxy.quorvane.com";
inline constexpr const char* DefaultSchedulerLink =
    "https://scheduler.quorvane.com/QuorvaneScheduler/login.aspx";
// A server address belongs to a family, whose sign-up link it shows, when it
// holds the family's marker (in lower case) or is the family's address.
struct ServerFamily {
  const char* marker;
  const char* address;
};
inline constexpr ServerFamily FirstFamily{"quorvane", "192.0.2.10"};
inline constexpr ServerFamily SecondFamily{"ostrevo", "198.51.100.10"};
// The autostart entry that mirrors `auto_start`.
inline constexpr const char* AutostartName = "ConferenceHovrel";
// The online manuals, when `help_path` names none: the Italian one for
// language column 1, the English one for every other column.
inline constexpr const char* ManualItalian = "https://manuali.quorvane.com/quorvanehovrel/";
inline constexpr const char* ManualEnglish = "https://manuals.quorvane.com/quorvanehovrel/";
}  // namespace agentdefaults

// The monitors the remembered windows are fitted to.
struct ScreenLayout {
  std::vector<QRect> monitors;  // whole rectangles
  int primary = 0;              // index into monitors
  int taskbar = -1;             // monitor of the task bar; -1: none found

  // The desktop's screens; the task bar is taken to be on the first screen
  // whose panels keep a strip out of its available area.
  static ScreenLayout fromDesktop();
};

// The agent's settings store over "AgentKove.ini": one public field per key,
// a reader that writes every missing key back with its default, and savers for
// the whole file or one key. The per-user contact groups live in the same file
// (contactgroups.cpp). Every write goes straight to the file, so the shared
// store and the chat windows' short-lived ones can work on it side by side.
class TIniMngKOVE {
 public:
  static constexpr std::size_t kReadLimit = 2047;  // the platform's ordinary value length

  TIniMngKOVE();
  ~TIniMngKOVE();
  TIniMngKOVE(const TIniMngKOVE&) = delete;
  TIniMngKOVE& operator=(const TIniMngKOVE&) = delete;

  void Reset();
  // Takes effect only before the file is opened.
  void SetFile(const std::string& path);
  const std::string& FileName() const { return _filename; }
  // Raises foundation::Error when the name is blank, or when mustExist and the
  // file is missing.
  void CreateIni(bool mustExist);

  // Without a screen only webLink is set. A password that cannot be
  // deciphered reads as empty and is logged; the rest of the load goes on.
  void Load(const ScreenLayout* screen, bool rememberLanguage, std::string& webLink,
            std::string& regLink1, std::string& regLink2);
  void LoadResponse();
  void LoadWantUpdate();
  void LoadLastUpdateAsk();

  // Every key's value as the store holds it, with the language before the
  // last change: what a change that could not be saved puts back.
  struct TKeptValues {
    std::vector<int> numbers;
    std::vector<std::string> texts;
    int OldLang = 0;
  };
  TKeptValues KeepValues() const;
  void RestoreValues(const TKeptValues& kept);

  // One write of every key; raises the write error that stopped it, and the
  // file then stays as it was.
  void Save(bool mustExist);
  // One write of the keys whose fields differ from `since` (what KeepValues
  // gave), and both test modes off; every other key stays as the file holds
  // it, so what another writer stored meanwhile is kept. Raises the write
  // error; nothing of this write is then kept for a later one.
  void SaveChanges(const TKeptValues& since);
  // Copies tunnel, proxy and connection mode into the media client's
  // "ConfigZT.ini" when it exists, only the keys whose fields differ from
  // `since` when given; raises a write error.
  void SaveIniClientZT(const TKeptValues* since = nullptr);

  // While one lives, the store's writes of its file wait in memory, and go
  // in one replacement of the file when the last one ends: the start-up's.
  class Batch {
   public:
    explicit Batch(TIniMngKOVE& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    TIniMngKOVE& store_;
  };

  // Single keys; write errors are ignored, but for "never update", whose
  // offer stays open when it could not be kept: false then.
  void SaveContactSortBy();
  void SaveResponse();
  bool SaveWantUpdate();
  void SaveLastUpdateAsk();
  void SaveAutoLogin();
  void SaveRing();
  void SaveRingChat();
  void SaveServer1();
  void SaveServer2();
  // The ports of both servers and of the tunnel, in one write; raises a
  // write error.
  void SaveServerPorts();
  // Writes `auto_start` and brings the desktop's autostart entry in step.
  void SaveAutoStart();
  // PROXYLOGIN here and, when the media client has a "ConfigZT.ini", there too.
  // A refused write of this file is raised and leaves that file alone; one of
  // that file is ignored.
  void SaveProxylogin();
  // These raise a write error.
  void WriteUsername();
  void WriteDimensionClient(int width, int height, int top, int left);
  void WriteDimensionChat(int width, int height, int top, int left);
  void WriteDimensionSingleChat(int width, int height, int top, int left);

  // Every read of the store: a missing key is written back with the default;
  // any error yields the default.
  int MyReadInteger(platform::Profile& ini, const std::string& section, const std::string& key,
                    int fallback);
  std::string MyReadString(platform::Profile& ini, const std::string& section, const std::string& key,
                           const std::string& fallback, std::size_t maxLength = kReadLimit);

  // --- contact groups of the current user (section GroupSect) --------------
  void LoadGroupList();
  void LoadAndCheckGroupList();
  int GetGroupCount() const;
  std::string GetOnlyGroupNameByOrd(int index) const;
  // The name followed by the parts of its entry; nullopt for a blank name or
  // when the file cannot be opened.
  std::optional<StringList> GetGroupByName(const std::string& name);
  std::optional<StringList> GetGroupByOrd(int index);
  // Every listed group, in list order, each as GetGroupByOrd gives it, from
  // one reading of the file; blank names are left out. Empty when the file
  // cannot be opened.
  std::vector<StringList> GetAllGroups();
  bool UserIsInGroup(const std::string& name, int contactId);
  bool IsMainGroup(const std::string& name);
  bool IsGroupClosed(const std::string& name);
  // The same answer for an entry as GetAllGroups gives it (name first).
  static bool IsGroupEntryClosed(const StringList& group);
  void RefreshGroupList();
  // The group operations refuse the name of the list key, "QVGroupList".
  void WriteGroup(const std::string& name, bool isMain);
  void DeleteGroup(const std::string& name);
  bool RenameGroup(const std::string& oldName, const std::string& newName, bool isMain);
  void WriteGroupStatus(const std::string& name, const std::string& state);
  void ReplaceDbIdlistOfAGroup(const std::string& name, const StringList& ids, bool isMain,
                               const std::string& state);
  void AddDbIdlistOfAGroup(const std::string& name, const StringList& ids, int userId);
  void ClearUserInAllGroup();
  void ClearAllGroup();
  // --- groups by user id ----------------------------------------------------
  void RefreshMainForLang(int userId);
  void RefreshFirstInstall(int userId, const StringList& contactIds);
  void MoveOldGroup(int userId, int sessionUser1, int sessionUser2);
  std::string GetOpenCloseStatus(int userId, const std::string& name);

  // Receives the store's log entries (a password that could not be read).
  std::function<void(TSysLog&)> OnLog;
  // Receives the reason (the system's words) of each write the file refused.
  // What a refused write was to change stays changed in this store, reads
  // give it, and the next write of the file takes all of it along.
  std::function<void(const std::string& reason)> OnNotSaved;
  // Told once the file holds every change again, after OnNotSaved: the
  // settings can be saved again.
  std::function<void()> OnSavedAgain;

  // --- the settings, one field per key ----------------------------------------
  // ht
  int talk_timeout;
  int talk_ping_timeout;
  int talk_port;
  std::string talk_server_address;
  // http
  std::string http_server_address;
  int http_port;
  int http_timeout;
  // proxy
  int http_proxy_mode;
  std::string http_proxy_address;
  int http_proxy_port;
  std::string http_proxy_user;
  std::string http_proxy_pass;
  // secondsrv
  int enabless;
  std::string talk_server_address2;
  int talk_port2;
  int newlogin;
  // general
  int comm_mode;
  int log_level;
  int language;
  int auto_login;
  int auto_start;
  std::string force_group;
  std::string Test;
  std::string Test2;
  int ring;
  int ring_chat;
  int confirmclose;
  int contactsortby;
  // help
  std::string help_path;
  // kerbauth
  int kerberos;
  std::string kerbname;
  // conference
  std::string topic;
  int duration;
  int apply_to_conf;
  // user, user2
  std::string user_name;
  std::string user_pass;
  std::string user_name2;
  std::string user_pass2;
  // weblink
  std::string link;
  int use_link;
  int xjq_link;
  std::string scheduler_link;
  std::string scheduler_link2;
  int use_registration;
  int use_registration2;
  int use_mail;
  // searchlimit, chatmessages
  int use_search_limit;
  int search_limit;
  int enable_save_chat;
  int chat_msg_toshow;
  // FERROLINKTUNNEL
  int TCP_SERVER_PORT;
  int USE_PROXY;
  std::string PROXY_ADDR;
  int PROXY_PORT;
  int USE_PROXY_AUTH;
  std::string PROXY_USER;
  std::string PROXY_PASS;
  // COMMUNICATION
  int Comtype;
  int ComMode;
  // PROXYLOGIN
  std::string proxyname;
  std::string proxyuser;
  std::string proxypass;
  // WINTIMEOUT
  int Invite;
  int Chat;
  // DIMENSION
  int WidthClient;
  int HeightClient;
  int WidthChat;
  int HeightChat;
  int WidthSingleChat;
  int HeightSingleChat;
  int LeftClient;
  int TopClient;
  int LeftChat;
  int TopChat;
  int LeftSingleChat;
  int TopSingleChat;
  // general, read by their own loaders
  int response;
  int wantupdate;
  std::string lastupdateask;

  int port;  // the media client's server port, filled from "ConfigZT.ini" by its readers
  std::string GroupSect;
  std::string QVGroupList;
  int OldLang;

 private:
  bool ensureOpen(bool mustExist);
  // Write errors of the single-key savers are caught: false then.
  bool saveQuietly(const char* section, const char* key);
  // One key's value as the file takes it, and a write of it.
  struct KeyWrite {
    std::string section;
    std::string key;
    std::string value;
  };
  // An edit of a file with the key writes it carries. One of this store's
  // file begins with everything only in memory, so one commit takes it along.
  struct FileEdit {
    platform::ProfileEdit edit;
    std::vector<KeyWrite> writes;
    void write(const std::string& section, const std::string& key, const std::string& value);
    void write(const KeyWrite& w);
  };
  FileEdit fileEdit(platform::Profile& ini);
  KeyWrite keyWrite(const char* section, const char* key) const;  // the field's value
  // The keys of one section in one write.
  void writeKeys(platform::Profile& ini, const char* section, std::initializer_list<const char*> keys);
  // Keys of several sections, each named by its section and key, in one write.
  using KeyName = std::pair<const char*, const char*>;
  void writeKeys(platform::Profile& ini, std::initializer_list<KeyName> keys);
  // A read's default goes back into the file, with the store's other writes
  // while a batch (the load's) is open.
  void writeBack(platform::Profile& ini, const std::string& section, const std::string& key,
                 const std::string& value);
  // What this store holds for a key of its file that the file does not yet.
  std::optional<std::string> unsavedValue(platform::Profile& ini, const std::string& section,
                                          const std::string& key) const;
  void readPassword(platform::Profile& ini, const char* section, const char* key, std::string& field);
  void fitWindowsTo(const ScreenLayout& screen);
  void writeDimension(const std::string& suffix, int width, int height, int top, int left);
  void log(int level, const std::string& text);
  // Every write goes through here. A refused one is told to OnNotSaved and
  // raised on; what it was to write of this store's file stays in memory.
  // False when a batch holds the writes back. `keep` false: a refused write
  // leaves nothing in memory (its caller puts its fields back).
  bool commitFile(FileEdit& edit, bool keep = true);
  void notSaved(const std::string& reason);
  // The one place that decides the notice: OnSavedAgain once nothing is only
  // in memory after OnNotSaved was told.
  void settle();
  // Another store of this file replaced it: the file takes writes again.
  void fileTookAWrite();
  // What only memory holds, to the file in one write now; a refusal is told.
  void writeUnsaved();
  void keepInMemory(const std::vector<KeyWrite>& writes);

  // Group helpers. Group sections are read and changed through these, so a
  // section the file refused is read as this store means it.
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct GroupChange {
    enum class Kind { Write, DeleteKey, EraseSection } kind;
    std::string section;
    std::string key;
    std::string value;
  };
  Entries groupEntries(const std::string& section);
  // The changes in one write, a refused name or value left out: false then.
  bool changeGroups(const std::vector<GroupChange>& changes);
  // The groups as `taken` changes them, kept in memory until a write takes them.
  void keepGroupsInMemory(const std::vector<const GroupChange*>& taken);
  bool writeGroupValue(const std::string& section, const std::string& key, const std::string& value);
  std::string readGroupValue(const std::string& section, const std::string& key,
                             const std::string& fallback);
  StringList readGroupNames(const std::string& section);
  std::string mainGroupName() const;

  std::string _filename;
  StringList _grouplist;
  std::unique_ptr<platform::Profile> _ini;
  int _batches = 0;                                             // open batches
  std::vector<KeyWrite> _unsaved;                               // writes the file does not hold yet
  std::vector<std::pair<std::string, Entries>> _unsavedGroups;  // sections likewise
  bool _refused = false;  // OnNotSaved was told, and the file has not held every change since
  bool _toldWithoutLock = false;
  StringList _opencloselist1;
  StringList _opencloselist2;
  TSysLog _log;
};
