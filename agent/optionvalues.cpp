/*
 * Carries the option values from the settings store to an editable TOptionValues and back. Numbers
 * typed in boxes stay text until they are assigned, so CheckOptionValues has to run first:
 * AssignOptionValues reports nothing and keeps the stored number where a text does not parse.
 * SettleOptionValues likewise belongs before the assignment, since it only changes the values.
 * AssignChangedOptionValues runs AssignOptionValues twice against the store to find out which
 * fields the user really changed.
 */
#include "agent/optionvalues.h"

#include <charconv>

#include "foundation/settings.h"
#include "foundation/texts.h"
#include "foundation/utility.h"

namespace options {

namespace {

// Accepts the whole text or nothing: "12a" stops short of the end, " 12" and "+12" do not parse,
// and a number too large for an int gives an error. A minus sign is accepted, so callers check the
// range.
std::optional<int> WholeNumber(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

bool Blank(const std::string& text) { return UT_trim(text).empty(); }

// Joins two message texts: `where` names the place of the bad value, `reason` says what is wrong
// with it.
QString Failure(int where, int reason, int language) {
  return MSG_LKoveMsgStr(where, language) + QStringLiteral(": ") + MSG_LKoveMsgStr(reason, language);
}

// A number typed in a box: not a number gives the plain message, one outside
// low..high the message with the range.
std::optional<QString> OutOfRange(const std::string& text, int low, int high, int where, int reason,
                                  int language) {
  const std::optional<int> value = WholeNumber(text);
  if (!value) return Failure(where, reason, language);
  if (*value < low || *value > high)
    return Failure(where, reason, language) + QStringLiteral(" (%1..%2)").arg(low).arg(high);
  return std::nullopt;
}

int Tick(bool ticked) { return ticked ? 1 : 0; }

}  // namespace

TOptionValues ReadOptionValues(const TIniMngKOVE& s) {
  TOptionValues v;
  v.auto_start = s.auto_start > 0;
  v.auto_login = s.auto_login > 0;
  v.ring = s.ring > 0;
  v.ring_chat = s.ring_chat > 0;
  v.wantupdate = s.wantupdate > 0;
  v.confirmclose = s.confirmclose > 0;
  v.language = s.language;
  v.contactsortby = s.contactsortby;
  v.topic = s.topic;
  v.duration = std::to_string(s.duration);
  v.apply_to_conf = s.apply_to_conf > 0;
  v.enable_save_chat = s.enable_save_chat > 0;
  v.chat_msg_toshow = std::to_string(s.chat_msg_toshow);
  v.talk_server_address = s.talk_server_address;
  // Nonzero values of Comtype and ComMode read as true here, while the proxy switches below count
  // only when they are exactly 1.
  v.automatic = s.Comtype != 0;
  v.web_mode = s.ComMode != 0;
  v.use_proxy = s.USE_PROXY == 1;
  // Authentication shows as on only together with the proxy, the same rule AssignOptionValues
  // applies when writing.
  v.use_proxy_auth = s.USE_PROXY == 1 && s.USE_PROXY_AUTH == 1;
  v.proxy_addr = s.PROXY_ADDR;
  v.proxy_port = std::to_string(s.PROXY_PORT);
  v.proxy_user = s.PROXY_USER;
  v.proxy_pass = s.PROXY_PASS;
  v.enabless = s.enabless > 0;
  v.talk_server_address2 = s.talk_server_address2;
  v.newlogin = s.newlogin;
  v.invite = s.Invite;
  v.chat = s.Chat;
  v.use_link = s.use_link > 0;
  v.link = s.link;
  v.log_level = s.log_level;
  v.use_search_limit = s.use_search_limit > 0;
  v.search_limit = std::to_string(s.search_limit);
  return v;
}

// Changes only the edited values; the store keeps its own until they are assigned.
void ResetTab(TOptionValues& v, Tab tab) {
  switch (tab) {
    case Tab::General:
      v.auto_start = v.auto_login = v.ring = v.ring_chat = v.wantupdate = v.confirmclose = true;
      v.language = 1;
      v.contactsortby = 0;
      v.topic.clear();
      v.duration = "2880";
      v.apply_to_conf = false;
      v.enable_save_chat = true;
      v.chat_msg_toshow = "30";
      break;
    case Tab::Communication:
      // The proxy fields and the second login mode keep what the user has.
      v.talk_server_address = agentdefaults::ServerHost;
      v.automatic = true;
      v.web_mode = false;
      v.enabless = false;
      v.talk_server_address2 = agentdefaults::ServerHost;
      break;
    case Tab::Advanced:
      v.invite = v.chat = 30;
      v.use_link = false;
      v.link.clear();
      v.log_level = 2;
      v.use_search_limit = true;
      v.search_limit = "100";
      break;
  }
}

// Stops at the first failure, so the order of the checks decides which message the user sees. The
// search limit is checked even when its switch is off, while the proxy fields matter only in web
// mode with the proxy on.
std::optional<QString> CheckOptionValues(const TOptionValues& v, int language) {
  if (!WholeNumber(v.duration)) return Failure(51, 240, language);
  if (Blank(v.talk_server_address)) return Failure(135, 233, language);
  if (auto failed = OutOfRange(v.search_limit, 1, 500, 368, 276, language)) return failed;
  if (auto failed = OutOfRange(v.chat_msg_toshow, 1, 150, 51, 380, language)) return failed;
  if (v.web_mode && v.use_proxy) {
    if (Blank(v.proxy_addr)) return Failure(202, 235, language);
    if (auto failed = OutOfRange(v.proxy_port, 1, 65535, 202, 199, language)) return failed;
  }
  return std::nullopt;
}

// Clears only the switch; the text of the address stays as typed.
void SettleOptionValues(TOptionValues& v) {
  if (v.enabless && Blank(v.talk_server_address2)) v.enabless = false;
  if (v.use_link && Blank(v.link)) v.use_link = false;
}

void AssignOptionValues(const TOptionValues& v, TIniMngKOVE& s) {
  s.comm_mode = 0;
  s.log_level = v.log_level;
  // Must come before the next line, which overwrites the language being remembered.
  s.OldLang = s.language;
  s.language = v.language;
  s.auto_login = Tick(v.auto_login);
  s.auto_start = Tick(v.auto_start);
  s.confirmclose = Tick(v.confirmclose);
  s.contactsortby = v.contactsortby;
  s.ring = Tick(v.ring);
  s.ring_chat = Tick(v.ring_chat);
  s.wantupdate = Tick(v.wantupdate);
  s.topic = v.topic;
  s.duration = WholeNumber(v.duration).value_or(s.duration);
  s.apply_to_conf = Tick(v.apply_to_conf);
  s.Invite = v.invite;
  s.Chat = v.chat;
  s.talk_server_address = v.talk_server_address;
  s.talk_server_address2 = v.talk_server_address2;
  s.newlogin = v.newlogin;
  s.enabless = Tick(v.enabless);
  s.link = v.link;
  s.use_link = Tick(v.use_link);
  s.use_search_limit = Tick(v.use_search_limit);
  s.search_limit = WholeNumber(v.search_limit).value_or(s.search_limit);
  s.enable_save_chat = Tick(v.enable_save_chat);
  s.chat_msg_toshow = WholeNumber(v.chat_msg_toshow).value_or(s.chat_msg_toshow);
  // ComMode is written only for a manual choice, so switching to automatic keeps the stored mode.
  if (!v.automatic) {
    s.Comtype = 0;
    s.ComMode = Tick(v.web_mode);
  } else {
    s.Comtype = 1;
  }
  s.USE_PROXY = Tick(v.use_proxy);
  s.USE_PROXY_AUTH = Tick(v.use_proxy && v.use_proxy_auth);
  // Outside web mode with the proxy on, the stored address and port stay, since CheckOptionValues
  // has not looked at the typed ones.
  if (v.web_mode && v.use_proxy) {
    s.PROXY_ADDR = v.proxy_addr;
    s.PROXY_PORT = WholeNumber(v.proxy_port).value_or(s.PROXY_PORT);
  }
  if (v.web_mode && v.use_proxy_auth) {
    s.PROXY_USER = v.proxy_user;
    s.PROXY_PASS = v.proxy_pass;
  }
}

// Example: the dialog opened with ring on, a tray menu then turned it off, and the user edited
// only the topic. Both trial runs give ring 1, so the store's 0 stays and only the topic is taken
// over.
void AssignChangedOptionValues(const TOptionValues& shown, const TOptionValues& edited, TIniMngKOVE& s) {
  using Kept = TIniMngKOVE::TKeptValues;
  const Kept now = s.KeepValues();
  // Uses the store itself as scratch space and puts `now` back afterwards, so both runs start from
  // the same base. A field that AssignOptionValues leaves alone in both runs therefore compares
  // equal.
  const auto assigned = [&](const TOptionValues& values) {
    AssignOptionValues(values, s);
    Kept fields = s.KeepValues();
    s.RestoreValues(now);
    return fields;
  };
  const Kept untouched = assigned(shown);
  const Kept changed = assigned(edited);
  Kept result = now;
  // Compares by position, so KeepValues must list the fields in the same order on each call.
  const auto merge = [](auto& into, const auto& before, const auto& after) {
    for (std::size_t i = 0; i < into.size() && i < before.size() && i < after.size(); ++i)
      if (before[i] != after[i]) into[i] = after[i];
  };
  merge(result.numbers, untouched.numbers, changed.numbers);
  merge(result.texts, untouched.texts, changed.texts);
  // Taken over outside the merge because both runs set the same OldLang, and a comparison would
  // find no change.
  result.OldLang = changed.OldLang;  // the language the store had, as every save keeps it
  s.RestoreValues(result);
}

}  // namespace options
