// The record and pool decoders fed any text, the first byte picking the class.
// Records come alone in a message field with "$" between their fields; pools
// with "$" between records and "~" between fields.
#include "foundation/error.h"
#include "foundation/utility.h"
#include "serverlink/pools.h"
#include "serverlink/records.h"
#include "support/fuzzcheck.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace {

using namespace serverlink;

// A decoder raises only its own error, naming its class.
bool raisedBy(const foundation::Error& e, std::string_view record) {
  return std::string_view(e.what()).starts_with("Error in " + std::string(record) + ".Decode(): ");
}

// What a decoded record writes reads back to the same text: nothing the peer
// sent may turn into a text that it, or we, cannot read again.
template <class R>
void record(const std::string& text, std::string_view recordName) {
  R first;
  try {
    first.Decode(text, '$');
  } catch (const foundation::Error& e) {
    FUZZ_CHECK(raisedBy(e, recordName));
    return;
  }
  const std::string written = first.Encode('$');
  R second;
  second.Decode(written, '$');
  FUZZ_CHECK(second.Encode('$') == written);
}

template <class P>
void pool(const std::string& text, std::string_view recordName) {
  StringList items;
  UT_Split(text, '$', items, true);
  P first;
  try {
    first.Decode(text, '$', '~');
  } catch (const foundation::Error& e) {
    FUZZ_CHECK(raisedBy(e, recordName));
    // The records before the failing item stay.
    FUZZ_CHECK(static_cast<std::size_t>(first.GetCount()) < items.size());
    return;
  }
  FUZZ_CHECK(static_cast<std::size_t>(first.GetCount()) == items.size());
  const std::string written = first.Encode('$', '~');
  P second;
  second.Decode(written, '$', '~');
  FUZZ_CHECK(second.GetCount() == first.GetCount());
  FUZZ_CHECK(second.Encode('$', '~') == written);
}

struct Decoder {
  void (*decode)(const std::string& text, std::string_view recordName);
  std::string_view recordName;
};

const Decoder kDecoders[] = {
    {record<TKOVEAgentCallJoin>, "TKOVEAgentCallJoin"},
    {record<TKOVEAgentInvite>, "TKOVEAgentInvite"},
    {record<TKOVEAgentPref>, "TKOVEAgentPref"},
    {record<TKOVEAgentPrefDiff>, "TKOVEAgentPrefDiff"},
    {record<TKOVEAgentMsg>, "TKOVEAgentMsg"},
    {record<TKOVEAgentBackDoorConf>, "TKOVEAgentBackDoorConf"},
    {record<TKOVEAgentCallLost>, "TKOVEAgentCallLost"},
    {record<TKOVEAgentInvNewContact>, "TKOVEAgentInvNewContact"},
    {pool<TKOVEAgentPrefPool>, "TKOVEAgentPref"},
    {pool<TKOVEAgentPrefDiffPool>, "TKOVEAgentPrefDiff"},
    {pool<TKOVEAgentMsgPool>, "TKOVEAgentMsg"},
    {pool<TKOVEAgentInvNewContactPool>, "TKOVEAgentInvNewContact"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const Decoder& decoder = kDecoders[data[0] % std::size(kDecoders)];
  decoder.decode(fuzzsupport::text(data + 1, size - 1), decoder.recordName);
  return 0;
}
