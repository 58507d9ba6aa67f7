#pragma once

#include <QString>

#include <optional>
#include <string>

class TIniMngKOVE;

// What the options dialog edits, apart from its controls: read from the store,
// reset by tab, checked as a whole and only then written back, so a refused
// value leaves the store as it was.
namespace options {

enum class Tab { General = 0, Communication = 1, Advanced = 2 };

struct TOptionValues {
  // General
  bool auto_start = false, auto_login = false, ring = false, ring_chat = false, wantupdate = false,
       confirmclose = false;
  int language = 0;       // list index
  int contactsortby = 0;  // list index
  std::string topic;
  std::string duration;  // as typed
  bool apply_to_conf = false;
  bool enable_save_chat = false;
  std::string chat_msg_toshow;  // as typed
  // Communication
  std::string talk_server_address;
  bool automatic = true;  // G_CM index 0
  bool web_mode = false;  // WEBUse, else XJQUse
  bool use_proxy = false, use_proxy_auth = false;
  std::string proxy_addr, proxy_port, proxy_user, proxy_pass;  // the port as typed
  bool enabless = false;
  std::string talk_server_address2;
  int newlogin = 0;  // list index
  // Advanced
  int invite = 30, chat = 30;  // seconds, 1 to 60
  bool use_link = false;
  std::string link;
  int log_level = 2;  // list index
  bool use_search_limit = false;
  std::string search_limit;  // as typed
};

TOptionValues ReadOptionValues(const TIniMngKOVE& store);

// The values Reset puts into the controls of one tab; the other tabs keep theirs.
void ResetTab(TOptionValues& values, Tab tab);

// The message of the first value that cannot be saved, in that language
// column; nothing when all can.
std::optional<QString> CheckOptionValues(const TOptionValues& values, int language);

// A second server or a web link switched on without an address is switched off.
void SettleOptionValues(TOptionValues& values);

// Writes checked values into the store (not to the file).
void AssignOptionValues(const TOptionValues& values, TIniMngKOVE& store);
// The store's fields with the user's changes on top: a field takes its value
// from `edited` only where `edited` and `shown` (what the dialog showed) give
// it different values; any other keeps what the store holds now, such as a
// tray menu's change made while the dialog was open.
void AssignChangedOptionValues(const TOptionValues& shown, const TOptionValues& edited, TIniMngKOVE& store);

}  // namespace options
