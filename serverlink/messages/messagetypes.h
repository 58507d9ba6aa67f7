#pragma once

#include <cstdint>

namespace serverlink {

// The type ids that a frame's second byte carries. 29 and 38 have no message;
// a received frame may still carry them and is left to the dispatch.
enum KoveMessageType : std::int32_t {
  KOVE_AUTH_REQ = 1,
  KOVE_AUTH_REPLY = 2,
  KOVE_NEWS_REQ = 3,
  KOVE_NEWS_REPLY = 4,
  KOVE_PREF_REFRESH = 5,
  KOVE_REJECT = 6,
  KOVE_CALL_REQ = 7,
  KOVE_CALL_REPLY = 8,
  KOVE_CALL_JOIN = 9,
  KOVE_INVITE_REQ = 10,
  KOVE_INVITE_REPLY = 11,
  KOVE_DUMMY = 12,
  KOVE_SEARCH_REQ = 13,
  KOVE_SEARCH_REPLY = 14,
  KOVE_SAVE_PREF_REQ = 15,
  KOVE_SAVE_PREF_REPLY = 16,
  KOVE_SEND_MSG = 17,
  KOVE_RECV_MSG = 18,
  KOVE_CHANGE_ST_REQ = 19,
  KOVE_QUIT = 20,
  KOVE_PROFILE_REQ = 21,
  KOVE_PROFILE_REPLY = 22,
  KOVE_GROUP_REQ = 23,
  KOVE_GROUP_REPLY = 24,
  KOVE_POST_INVITE = 25,
  KOVE_INVITE_REFUSED_TIMEOUT = 26,
  KOVE_ENTER_BY_BACKDOOR = 27,
  KOVE_REDIRECT = 28,
  KOVE_FORCE_STATUS = 30,
  KOVE_KILL_CLIENTZT = 31,
  KOVE_FORCE_PREF = 32,
  KOVE_MNG_GROUP = 33,
  KOVE_KERB_AUTH = 34,
  KOVE_STOP_CALL = 35,
  KOVE_INVITE_NEW_CONTACT = 36,
  KOVE_RESPONSE_NEW_CONTACT = 37,
};

// The range a received frame is accepted in.
inline constexpr std::int32_t kFirstMessageType = 1;
inline constexpr std::int32_t kLastMessageType = 38;

}  // namespace serverlink
