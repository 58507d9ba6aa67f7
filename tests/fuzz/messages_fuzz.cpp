// The message frame and body decoders. The whole input is read as a received
// frame; then its first byte picks a type id and the rest is the body of a frame
// of that type, decoded by the class of the catalogue that the session would
// create for it.
#include "foundation/error.h"
#include "serverlink/messages/catalogue.h"
#include "support/fuzzcheck.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace serverlink;

template <class... M>
struct Classes {
  static std::unique_ptr<TKOVEMessageSpecialized> Create(std::int32_t type) {
    std::unique_ptr<TKOVEMessageSpecialized> message;
    ((M::kInfo.typeId == type ? (message = std::make_unique<M>(), 0) : 0), ...);
    return message;
  }
};

using Catalogue = Classes<
    TMessageKOVE_AUTH_REQ, TMessageKOVE_AUTH_REPLY, TMessageKOVE_NEWS_REQ, TMessageKOVE_NEWS_REPLY,
    TMessageKOVE_PREF_REFRESH, TMessageKOVE_REJECT, TMessageKOVE_CALL_REQ, TMessageKOVE_CALL_REPLY,
    TMessageKOVE_CALL_JOIN, TMessageKOVE_INVITE_REQ, TMessageKOVE_INVITE_REPLY, TMessageKOVE_DUMMY,
    TMessageKOVE_SEARCH_REQ, TMessageKOVE_SEARCH_REPLY, TMessageKOVE_SAVE_PREF_REQ,
    TMessageKOVE_SAVE_PREF_REPLY, TMessageKOVE_SEND_MSG, TMessageKOVE_RECV_MSG,
    TMessageKOVE_CHANGE_ST_REQ, TMessageKOVE_QUIT, TMessageKOVE_PROFILE_REQ,
    TMessageKOVE_PROFILE_REPLY, TMessageKOVE_GROUP_REQ, TMessageKOVE_GROUP_REPLY,
    TMessageKOVE_POST_INVITE, TMessageKOVE_INVITE_REFUSED_TIMEOUT, TMessageKOVE_ENTER_BY_BACKDOOR,
    TMessageKOVE_REDIRECT, TMessageKOVE_FORCE_STATUS, TMessageKOVE_KILL_CLIENTZT,
    TMessageKOVE_FORCE_PREF, TMessageKOVE_MNG_GROUP, TMessageKOVE_KERB_AUTH, TMessageKOVE_STOP_CALL,
    TMessageKOVE_INVITE_NEW_CONTACT, TMessageKOVE_RESPONSE_NEW_CONTACT>;

bool startsWith(const foundation::Error& e, std::string_view prefix) {
  return std::string_view(e.what()).starts_with(prefix);
}

// A frame is read exactly when it is one, and writes back the same bytes.
void readFrame(const std::string& bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  bool valid = bytes.size() > 6 && byte(0) == 3 && byte(1) >= 1 && byte(1) <= 38;
  if (valid) {
    const std::uint64_t declared = std::uint64_t{byte(2)} << 24 | byte(3) << 16 | byte(4) << 8 | byte(5);
    valid = declared + 6 == bytes.size();
  }
  try {
    TKOVEBaseMessage frame(bytes);
    FUZZ_CHECK(valid);
    FUZZ_CHECK(frame.Version() == 3 && frame.MType() == byte(1));
    FUZZ_CHECK(frame.Body() == bytes.substr(6));
    FUZZ_CHECK(frame.Encode() == bytes);
  } catch (const foundation::Error& e) {
    FUZZ_CHECK(!valid);
    FUZZ_CHECK(startsWith(e, "ERROR in TKOVEBaseMessage.Decode(): bad KOVE "));
  }
}

// What the session does with a received frame, and what it must be able to do
// with any message it read: log it, and write it again in a body that reads back.
void readMessage(std::int32_t type, const std::string& body) {
  TKOVEBaseMessage sent;
  sent.SetMType(type);
  sent.SetBody(body);
  const std::string bytes = sent.Encode();
  std::unique_ptr<TKOVEBaseMessage> frame;
  try {
    frame = std::make_unique<TKOVEBaseMessage>(bytes);
  } catch (const foundation::Error& e) {
    FUZZ_CHECK(body.empty() || type < 1);
    return;
  }
  FUZZ_CHECK(frame->MType() == type && frame->Body() == body);

  std::unique_ptr<TKOVEMessageSpecialized> message = Catalogue::Create(type);
  if (!message) return;  // 29 and 38 are left to the dispatch
  try {
    message->Decode(frame->Body());
  } catch (const foundation::Error& e) {
    // The body codec raises nothing of its own but for an empty body; what
    // its records and pools raise passes through.
    FUZZ_CHECK(startsWith(e, "Error in TKOVEAgent"));
    return;
  }
  FUZZ_CHECK(message->Aux() == body.substr(0, body.find('$')));
  FUZZ_CHECK(!message->Dump().empty());

  // An empty pool or list goes out as an empty value, which reads back as
  // absent; past that one step the written body must stay the same.
  std::string written = message->Encode();
  for (int round = 0; round < 2; ++round) {
    std::unique_ptr<TKOVEMessageSpecialized> again = Catalogue::Create(type);
    again->Decode(written);
    const std::string rewritten = again->Encode();
    if (round == 1) FUZZ_CHECK(rewritten == written);
    written = rewritten;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::text(data, size);
  readFrame(input);
  if (size > 0) readMessage(data[0] % 39, input.substr(1));
  return 0;
}
