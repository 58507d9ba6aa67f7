/*
 * Turns messages into scrambled transport payloads and back, and into log lines. Payload wraps a
 * type id and body in a base frame and passes its bytes to Scramble; Read undoes those steps in
 * reverse order. Describe is apart from this and needs no key, since it works on the unwrapped
 * message.
 */
#include "tools/conference-server/messagecodec.h"

#include "foundation/error.h"
#include "foundation/scrambler.h"

namespace conference {

namespace {

using namespace serverlink;

// Tries the listed classes in order and stops at the first whose type id matches, so at most one
// decode is made.
template <class... M>
std::string DescribeAs(const WireMessage& message) {
  // The fallback line. It is replaced only once both decoding and Dump have succeeded, so the
  // catch below can still append the reason to it.
  std::string text = "message type #" + std::to_string(message.type);
  const auto describe = [&]<class C>() {
    try {
      text = Decoded<C>(message.body)->Dump();
    } catch (const foundation::Error& e) {
      text += " that does not read (" + std::string(e.what()) + ")";
    }
  };
  ((message.type == M::kInfo.typeId ? (describe.template operator()<M>(), true) : false) || ...);
  return text;
}

}  // namespace

// A message class left out of this list is still sent and read normally, but its log line shows no
// more than the type number.
std::string Describe(const WireMessage& message) {
  return DescribeAs<TMessageKOVE_AUTH_REQ, TMessageKOVE_AUTH_REPLY, TMessageKOVE_NEWS_REQ,
                    TMessageKOVE_NEWS_REPLY, TMessageKOVE_PREF_REFRESH, TMessageKOVE_REJECT,
                    TMessageKOVE_CALL_REQ, TMessageKOVE_CALL_REPLY, TMessageKOVE_CALL_JOIN,
                    TMessageKOVE_INVITE_REQ, TMessageKOVE_INVITE_REPLY, TMessageKOVE_DUMMY,
                    TMessageKOVE_SEARCH_REQ, TMessageKOVE_SEARCH_REPLY, TMessageKOVE_SAVE_PREF_REQ,
                    TMessageKOVE_SAVE_PREF_REPLY, TMessageKOVE_SEND_MSG, TMessageKOVE_RECV_MSG,
                    TMessageKOVE_CHANGE_ST_REQ, TMessageKOVE_QUIT, TMessageKOVE_PROFILE_REQ,
                    TMessageKOVE_PROFILE_REPLY, TMessageKOVE_GROUP_REQ, TMessageKOVE_GROUP_REPLY,
                    TMessageKOVE_POST_INVITE, TMessageKOVE_INVITE_REFUSED_TIMEOUT,
                    TMessageKOVE_ENTER_BY_BACKDOOR, TMessageKOVE_REDIRECT,
                    TMessageKOVE_FORCE_STATUS, TMessageKOVE_KILL_CLIENTZT, TMessageKOVE_FORCE_PREF,
                    TMessageKOVE_MNG_GROUP, TMessageKOVE_KERB_AUTH, TMessageKOVE_STOP_CALL,
                    TMessageKOVE_INVITE_NEW_CONTACT, TMessageKOVE_RESPONSE_NEW_CONTACT>(message);
}

// The body goes into the frame unchecked, which lets a caller send a type that has no class or a
// body that its class would not read.
std::string MessageCodec::Payload(const WireMessage& message) const {
  serverlink::TKOVEBaseMessage frame;
  frame.SetMType(message.type);
  frame.SetBody(message.body);
  return Scramble(frame.Encode());
}

// The key is applied first and the hex step second, so Read has to take off the hex before it uses
// the key.
std::string MessageCodec::Scramble(const std::string& bytes) const {
  return OPAQUE_encodeHex(OPAQUE_encode(key_, bytes));
}

WireMessage MessageCodec::Read(const std::string& payload) const {
  const serverlink::TKOVEBaseMessage frame(OPAQUE_decode(key_, OPAQUE_decodeHex(payload)));
  return {frame.MType(), frame.Body()};
}

}  // namespace conference
