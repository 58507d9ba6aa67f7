// The transport's frame reader fed a byte stream in chunks. The first input
// byte sets the chunk size (0: the whole stream at once); the stream is read
// that way, in one chunk and byte by byte, and every way must handle the same
// frames alike. Each frame is checked against the wire form: the header's four
// little-endian words, the acknowledgement written for it, what is delivered.
#include "serverlink/transport/framereader.h"
#include "support/fuzzcheck.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace serverlink;

struct Event {
  enum Kind { AckSent, AckReceived, Ping, Data, Fault } kind;
  std::string bytes;  // the ack written, the reply received, the payload delivered, the fault text
  std::uint32_t id = 0, channel = 0;
  bool operator==(const Event&) const = default;
};

class RecordingSink : public FrameSink {
 public:
  std::vector<Event> events;
  int sendAck(const std::string& ack) override {
    events.push_back({Event::AckSent, ack});
    return 0;
  }
  void onAck(const std::string& payload) override { events.push_back({Event::AckReceived, payload}); }
  void onPing() override { events.push_back({Event::Ping, {}}); }
  void onData(TwspRXpacket packet) override {
    events.push_back({Event::Data, packet.Msg, packet.MsgID, packet.TalkChanID});
  }
  void logFatal(const std::string& text) override { events.push_back({Event::Fault, text}); }
  bool reading() const override { return true; }
};

struct Reading {
  std::vector<Event> events;
  std::string left;  // the buffer after the last chunk
  int result = 0;
};

// A closing stream ends the feed, as the channel then closes.
Reading read(const std::string& stream, std::size_t chunk) {
  RecordingSink sink;
  Reading r;
  for (std::size_t at = 0; at < stream.size() && r.result == 0; at += chunk)
    r.result = wspReadFrames(r.left, stream.substr(at, chunk), sink);
  r.events = std::move(sink.events);
  return r;
}

std::uint32_t word(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

// Sum of the bytes in bits 8..15, their exclusive-or in bits 0..7.
std::uint32_t checkWord(std::string_view bytes) {
  std::uint32_t sum = 0, x = 0;
  for (const char c : bytes) {
    sum = (sum + static_cast<std::uint8_t>(c)) & 0xFF;
    x ^= static_cast<std::uint8_t>(c);
  }
  return sum << 8 | x;
}

bool isAckFor(const std::string& ack, std::string_view frame) {
  return ack.size() == 16 + 7 && word(ack, 4) == word(frame, 4) && word(ack, 8) == 0xFFFFFFFFu &&
         word(ack, 12) == 7 && ack.substr(16) == "WSP_ACK" && word(ack, 0) == checkWord(std::string_view(ack).substr(4));
}

bool startsWith(const Event& e, std::string_view text) {
  return e.kind == Event::Fault && std::string_view(e.bytes).starts_with(text);
}

// Walks the stream frame by frame and checks the events each one gave.
void checkAgainstWireForm(const std::string& stream, const Reading& r) {
  std::size_t at = 0, next = 0;
  const auto event = [&]() -> const Event* { return next < r.events.size() ? &r.events[next] : nullptr; };
  while (stream.size() - at >= 16) {
    const auto length = static_cast<std::int32_t>(word(stream, at + 12));
    if (length < 0 || static_cast<std::size_t>(length) > kMaxPayloadBytes) {
      FUZZ_CHECK(r.result == -1 && event() && startsWith(*event(), "ERROR in TSocketStatus.OnRead(): "));
      FUZZ_CHECK(next + 1 == r.events.size());
      return;
    }
    if (stream.size() - at < 16u + length) break;
    const std::string_view frame = std::string_view(stream).substr(at, 16u + length);
    const std::string_view payload = frame.substr(16);
    at += frame.size();
    const std::uint32_t kind = word(frame, 4);
    const auto id = static_cast<std::int32_t>(word(frame, 8));

    // A wrong check word is reported and the frame handled all the same.
    if (word(frame, 0) != checkWord(frame.substr(4))) {
      FUZZ_CHECK(event() && startsWith(*event(), "ERROR in TSocketStatus.OnRead(): wrong check word"));
      ++next;
    }
    if (id == -1) {  // an acknowledgement is taken, never answered
      FUZZ_CHECK(event() && event()->kind == Event::AckReceived && event()->bytes == payload);
      ++next;
      continue;
    }
    if (id != -2 && (kind & kCompressedBit) && event() && event()->kind == Event::Fault) {
      // A payload that does not inflate is not acknowledged; past the bound the stream closes.
      FUZZ_CHECK(startsWith(*event(), "ERROR in TSocketStatus.OnRead(): Copy_3(): "));
      ++next;
      if (r.result == -1 && next == r.events.size()) return;
      continue;
    }
    FUZZ_CHECK(event() && event()->kind == Event::AckSent && isAckFor(event()->bytes, frame));
    ++next;
    FUZZ_CHECK(event());
    if (id == -2) {
      FUZZ_CHECK(event()->kind == Event::Ping);
    } else {
      FUZZ_CHECK(event()->kind == Event::Data && event()->id == static_cast<std::uint32_t>(id) &&
                 event()->channel == (kind & ~kCompressedBit));
      if (!(kind & kCompressedBit)) FUZZ_CHECK(event()->bytes == payload);
    }
    ++next;
  }
  FUZZ_CHECK(r.result == 0 && next == r.events.size());
  FUZZ_CHECK(r.left == stream.substr(at));
}

// What the writer frames, the reader delivers as it was.
void writeAndRead(const std::string& message) {
  TwspTXpacket packet;
  packet.Msg = message;
  const std::string frame = wspWriteFrame(packet, 0, true);
  FUZZ_CHECK(word(frame, 4) == kCompressedBit && word(frame, 8) == 0 && word(frame, 12) == frame.size() - 16);
  FUZZ_CHECK(word(frame, 0) == checkWord(std::string_view(frame).substr(4)));
  const Reading r = read(frame, frame.size());
  FUZZ_CHECK(r.result == 0 && r.left.empty() && r.events.size() == 2);
  FUZZ_CHECK(r.events[1].kind == Event::Data && r.events[1].bytes == message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string stream = fuzzsupport::text(data + 1, size - 1);
  const Reading whole = read(stream, std::max<std::size_t>(stream.size(), 1));
  checkAgainstWireForm(stream, whole);
  for (const std::size_t chunk : {std::size_t{data[0]}, std::size_t{1}}) {
    if (chunk == 0) continue;
    const Reading pieces = read(stream, chunk);
    FUZZ_CHECK(pieces.events == whole.events && pieces.result == whole.result);
    if (whole.result == 0) FUZZ_CHECK(pieces.left == whole.left);
  }
  writeAndRead(stream);

  TwspHNDpacket hnd;
  hnd.MsgHND = "unchanged";
  wspShakeXtract(stream, hnd);
  if (stream.size() < 8)
    FUZZ_CHECK(hnd.MsgHND == "unchanged" && hnd.MsgID == 0);
  else
    FUZZ_CHECK(hnd.MsgID == word(stream, 0) && hnd.ChanID == word(stream, 4) && hnd.MsgHND == stream.substr(8));
  return 0;
}
