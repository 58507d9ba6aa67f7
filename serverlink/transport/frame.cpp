#include "serverlink/transport/frame.h"

#include <zlib.h>

#include <stdexcept>

#include "platform/clock.h"

namespace serverlink {
namespace {

void putWord(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Header words after the check word are already in place: write the check word.
void seal(std::string& frame) {
  putWord(frame, 0, wspCRCInt(frame.data() + 4, frame.size() - 4));
}

std::string frameOf(std::uint32_t kind, std::uint32_t id, const std::string& payload) {
  std::string frame(kFrameHeaderSize, '\0');
  frame += payload;
  putWord(frame, 4, kind);
  putWord(frame, 8, id);
  putWord(frame, 12, static_cast<std::uint32_t>(payload.size()));
  seal(frame);
  return frame;
}

}  // namespace

std::uint32_t wspCRCInt(const char* data, std::size_t count) {
  std::uint8_t sum = 0;
  std::uint8_t x = 0;
  for (std::size_t i = 0; i < count; ++i) {
    auto b = static_cast<std::uint8_t>(data[i]);
    sum = static_cast<std::uint8_t>(sum + b);
    x ^= b;
  }
  return (static_cast<std::uint32_t>(sum) << 8) | x;
}

std::uint32_t wspWordAt(std::string_view bytes, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
  return v;
}

void wspShakeReply(std::string_view frame, const std::string& reply, std::string& ack) {
  if (frame.size() < kFrameHeaderSize) throw std::invalid_argument("frame shorter than its header");
  ack.assign(frame, 0, kFrameHeaderSize);
  putWord(ack, 8, static_cast<std::uint32_t>(kAckId));
  putWord(ack, 12, static_cast<std::uint32_t>(reply.size()));
  ack += reply;
  seal(ack);
}

void wspShakeXtract(const std::string& text, TwspHNDpacket& hnd) {
  if (text.size() < 8) return;
  hnd.MsgID = wspWordAt(text, 0);
  hnd.ChanID = wspWordAt(text, 4);
  hnd.TimeBack = platform::tickNow();
  hnd.MsgHND = text.substr(8);
}

namespace {

// One pair of compressors per thread, reset for every payload: setting up a
// level-9 stream for each frame costs far more than compressing a message.
//
// A reset clears the stream's hash table, 64 KB at zlib's default memory
// level, which is most of the cost of a short message. A stream at memory
// level 3 has a 2 KB table, and on an input shorter than its 512-entry symbol
// buffer it chooses the same matches and writes the same single block: its
// bytes are the default stream's, which the frame tests check byte for byte.
class Deflater {
 public:
  static constexpr std::size_t kSmallInput = 512;

  Deflater() {
    if (deflateInit2(&small_, 9, Z_DEFLATED, 15, 3, Z_DEFAULT_STRATEGY) != Z_OK ||
        deflateInit(&full_, 9) != Z_OK)
      throw std::runtime_error("deflateInit failed");
  }
  ~Deflater() {
    deflateEnd(&small_);
    deflateEnd(&full_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Appends the zlib stream of `plain` to `out`.
  void appendTo(const std::string& plain, std::string& out) {
    z_stream& zs = plain.size() < kSmallInput ? small_ : full_;
    deflateReset(&zs);
    const std::size_t at = out.size();
    out.resize(at + deflateBound(&zs, static_cast<uLong>(plain.size())));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    zs.avail_in = static_cast<uInt>(plain.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    zs.avail_out = static_cast<uInt>(out.size() - at);
    int rc = deflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed: " + std::to_string(rc));
    out.resize(at + zs.total_out);
  }

 private:
  z_stream small_{};
  z_stream full_{};
};

Deflater& threadDeflater() {
  thread_local Deflater deflater;
  return deflater;
}

}  // namespace

std::string wspWriteFrame(const TwspTXpacket& packet, std::uint32_t chanId, bool compress) {
  auto id = static_cast<std::int32_t>(packet.MsgID);
  if (id != kAckId && id != kPingId && compress) {
    // Compressed straight behind the header: the frame is built in one string.
    std::string frame(kFrameHeaderSize, '\0');
    threadDeflater().appendTo(packet.Msg, frame);
    putWord(frame, 4, chanId | kCompressedBit);
    putWord(frame, 8, packet.MsgID);
    putWord(frame, 12, static_cast<std::uint32_t>(frame.size() - kFrameHeaderSize));
    seal(frame);
    return frame;
  }
  return frameOf(chanId, packet.MsgID, packet.Msg);
}

std::string wspDeflate(const std::string& plain) {
  std::string packed;
  threadDeflater().appendTo(plain, packed);
  return packed;
}

StreamInflater::StreamInflater(std::size_t limit) : zs_(new z_stream{}), limit_(limit) {
  if (inflateInit(zs_) != Z_OK) {
    error_ = "inflateInit failed";
    result_ = InflateResult::Corrupt;
  }
}

StreamInflater::~StreamInflater() {
  inflateEnd(zs_);
  delete zs_;
}

void StreamInflater::feed(std::string_view packed) {
  if (ended_ || result_ != InflateResult::Ok || packed.empty()) return;
  zs_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs_->avail_in = static_cast<uInt>(packed.size());
  char chunk[16384];
  while (true) {
    zs_->next_out = reinterpret_cast<Bytef*>(chunk);
    zs_->avail_out = sizeof chunk;
    const int rc = inflate(zs_, Z_NO_FLUSH);
    const std::size_t produced = sizeof chunk - zs_->avail_out;
    if (out_.size() + produced > limit_) {
      error_ = "payload inflates beyond " + std::to_string(limit_) + " bytes";
      result_ = InflateResult::TooLarge;
      return;
    }
    out_.append(chunk, produced);
    if (rc == Z_STREAM_END) {
      ended_ = true;
      return;
    }
    // Z_BUF_ERROR: the bytes fed so far are used up.
    if (rc == Z_BUF_ERROR) return;
    if (rc != Z_OK) {
      error_ = zs_->msg ? std::string("zlib: ") + zs_->msg : "zlib error " + std::to_string(rc);
      result_ = InflateResult::Corrupt;
      return;
    }
  }
}

InflateResult StreamInflater::finish(std::string& out, std::string& error) {
  if (result_ == InflateResult::Ok && !ended_) {
    // The input ended before the stream did.
    error_ = zs_->msg ? std::string("zlib: ") + zs_->msg : std::string("truncated zlib stream");
    result_ = InflateResult::Corrupt;
  }
  out.clear();
  if (result_ == InflateResult::Ok)
    out.swap(out_);
  else
    error = error_;
  return result_;
}

InflateResult wspInflate(std::string_view packed, std::size_t limit, std::string& out,
                         std::string& error) {
  StreamInflater inflater(limit);
  inflater.feed(packed);
  return inflater.finish(out, error);
}

}  // namespace serverlink
