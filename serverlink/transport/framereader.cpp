#include "serverlink/transport/framereader.h"

#include <cstdio>
#include <exception>

namespace serverlink {
namespace {

const std::string kWhere = "ERROR in TSocketStatus.OnRead(): ";

// Runs one step of the reader; a failure is logged under the step's name and
// the reader goes on with the next frame.
template <typename Step>
bool guarded(FrameSink& sink, const char* step, Step&& run) {
  try {
    run();
    return true;
  } catch (const std::exception& e) {
    sink.logFatal(kWhere + step + e.what());
  } catch (...) {
    sink.logFatal(kWhere + step + "unknown failure");
  }
  return false;
}

std::string hex4(std::uint32_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", v);
  return text;
}

bool isData(std::int32_t id) { return id != kAckId && id != kPingId; }

// Handles one whole frame, whose payload `ahead` may have begun to inflate;
// false when the stream must close. `readOut` is called once the frame's bytes
// are no longer needed, before its packet is handed on.
template <typename ReadOut>
bool handleFrame(std::string_view frame, FrameSink& sink, HeadFrameInflation* ahead, ReadOut&& readOut) {
  const std::uint32_t kind = wspWordAt(frame, 4);
  const auto id = static_cast<std::int32_t>(wspWordAt(frame, 8));
  const std::uint32_t check = wspCRCInt(frame.data() + 4, frame.size() - 4);
  if (check != wspWordAt(frame, 0))
    sink.onWrongCheckWord(kWhere + "wrong check word " + hex4(wspWordAt(frame, 0)) + ", the frame sums to " +
                          hex4(check));

  if (id == kAckId) {
    guarded(sink, "FOnSockHND(): ", [&] { sink.onAck(std::string(frame.substr(kFrameHeaderSize))); });
    return true;
  }

  TwspRXpacket packet;
  if (isData(id)) {
    const std::string_view payload = frame.substr(kFrameHeaderSize);
    if (kind & kCompressedBit) {
      std::string error;
      InflateResult result;
      if (ahead && ahead->inflater) {
        ahead->inflater->feed(payload.substr(ahead->fed));
        result = ahead->inflater->finish(packet.Msg, error);
      } else {
        result = wspInflate(payload, kMaxPayloadBytes, packet.Msg, error);
      }
      switch (result) {
        case InflateResult::Ok:
          break;
        case InflateResult::Corrupt:
          // Not acknowledged: the sender must not take it as delivered.
          sink.logFatal(kWhere + "Copy_3(): " + error);
          return true;
        case InflateResult::TooLarge:
          sink.logFatal(kWhere + "Copy_3(): " + error);
          return false;
      }
    } else {
      packet.Msg = payload;
    }
  }

  std::string ack;
  wspShakeReply(frame, kAckReply, ack);
  sink.sendAck(ack);  // one the socket does not take is dropped; the frame is still handled

  if (id == kPingId) {
    sink.onPing();
    return true;
  }
  packet.MsgID = static_cast<std::uint32_t>(id);
  packet.TalkChanID = kind & ~kCompressedBit;
  readOut();
  guarded(sink, "FOnSockSTR(): ", [&] { sink.onData(std::move(packet)); });
  return true;
}

// Feeds the arrived part of the partial frame at `frame`'s head to `ahead`.
void inflateAhead(std::string_view frame, HeadFrameInflation& ahead) {
  if (!(wspWordAt(frame, 4) & kCompressedBit) || !isData(static_cast<std::int32_t>(wspWordAt(frame, 8)))) return;
  if (!ahead.inflater) {
    ahead.inflater = std::make_unique<StreamInflater>(kMaxPayloadBytes);
    ahead.fed = 0;
  }
  const std::string_view arrived = frame.substr(kFrameHeaderSize);
  ahead.inflater->feed(arrived.substr(ahead.fed));
  ahead.fed = arrived.size();
}

}  // namespace

int wspReadFrames(std::string& buf, std::string_view chunk, FrameSink& sink, HeadFrameInflation* ahead) {
  buf += chunk;
  std::size_t at = 0;
  int result = 0;
  // Handled frames are cut once at the end, not one by one from the front.
  while (sink.reading() && buf.size() - at >= kFrameHeaderSize) {
    const auto length = static_cast<std::int32_t>(wspWordAt(buf, at + 12));
    if (length < 0 || static_cast<std::size_t>(length) > kMaxPayloadBytes) {
      sink.logFatal(kWhere + "length word " + std::to_string(length) + " out of range");
      result = -1;
      break;
    }
    const std::size_t size = kFrameHeaderSize + static_cast<std::size_t>(length);
    if (buf.size() - at < size) {
      if (ahead) inflateAhead(std::string_view(buf).substr(at), *ahead);
      break;
    }
    const std::string_view frame = std::string_view(buf).substr(at, size);
    at += size;
    bool keepReading = true;
    // A frame that ends the buffer lets it go before its packet is handled.
    const auto readOut = [&] {
      if (ahead) ahead->inflater.reset();
      if (at == buf.size()) {
        std::string().swap(buf);
        at = 0;
      }
    };
    guarded(sink, "", [&] { keepReading = handleFrame(frame, sink, ahead, readOut); });
    if (ahead) ahead->inflater.reset();
    if (!keepReading) {
      result = -1;
      break;
    }
  }
  buf.erase(0, at);
  return result;
}

}  // namespace serverlink
