#pragma once

// The transport frame: a 16-byte header of four little-endian words (check,
// kind, id, length) and the payload. Pure byte work; the channel owns the
// buffers and the socket.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct z_stream_s;

namespace serverlink {

inline constexpr std::size_t kFrameHeaderSize = 16;
inline constexpr std::uint32_t kCompressedBit = 0x80000000u;
inline constexpr std::int32_t kAckId = -1;
inline constexpr std::int32_t kPingId = -2;
inline constexpr char kAckReply[] = "WSP_ACK";

// Largest payload accepted from the wire, and largest payload it may inflate
// to. A peer announcing more is broken or hostile; the channel closes.
inline constexpr std::size_t kMaxPayloadBytes = 16u * 1024u * 1024u;

// A message handed to the transport.
struct TwspTXpacket {
  std::uint32_t TimeOut = 0;  // ms to wait for the acknowledgement
  std::string Msg;            // payload before compression
  std::uint32_t MsgID = 0;    // id word of the frame
  std::int32_t MsgReptCnt = 0;
};

// A received data frame handed up.
struct TwspRXpacket {
  std::string Msg;               // inflated when the frame was compressed
  std::uint32_t MsgID = 0;       // id word
  std::uint32_t TalkChanID = 0;  // kind word without the compression bit
  std::string SrcIPadrs;
  std::int32_t SrcIPport = 0;
  std::int32_t sckt = -1;
  bool IsSSL = false;
};

// Handshake record attached to a delivery result.
struct TwspHNDpacket {
  std::uint32_t MsgID = 0;
  std::uint32_t ChanID = 0;
  std::uint32_t TimeBack = 0;
  std::string MsgHND;
};

// Sum of the bytes in bits 8..15, their exclusive-or in bits 0..7.
std::uint32_t wspCRCInt(const char* data, std::size_t count);

// The acknowledgement of a received frame (at least its 16 header bytes): the
// received header with id -1, the reply as payload, the check word renewed.
void wspShakeReply(std::string_view frame, const std::string& reply, std::string& ack);

// Fills hnd from a text of at least 8 bytes: two words, then the rest.
void wspShakeXtract(const std::string& text, TwspHNDpacket& hnd);

// The frame of a packet. Data frames (id neither -1 nor -2) are compressed when
// `compress` is on, which sets the compression bit of the kind word.
std::string wspWriteFrame(const TwspTXpacket& packet, std::uint32_t chanId, bool compress);

// Little-endian word at `offset` of `bytes` (which must hold 4 bytes there).
std::uint32_t wspWordAt(std::string_view bytes, std::size_t offset);

// zlib stream at level 9 of the whole input.
std::string wspDeflate(const std::string& plain);

enum class InflateResult { Ok, Corrupt, TooLarge };
// Inflates one zlib stream into `out`, refusing to grow beyond `limit` bytes.
// `error` says what went wrong.
InflateResult wspInflate(std::string_view packed, std::size_t limit, std::string& out,
                         std::string& error);

// The same, fed piece by piece as the stream arrives: a large payload is
// inflated while the rest of its frame is still on the way. Bytes after the
// stream's end or a fault are ignored.
class StreamInflater {
 public:
  explicit StreamInflater(std::size_t limit);
  ~StreamInflater();
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  void feed(std::string_view packed);
  // Once the stream's bytes are all fed: what wspInflate gives for them.
  InflateResult finish(std::string& out, std::string& error);

 private:
  z_stream_s* zs_;
  std::size_t limit_;
  bool ended_ = false;
  InflateResult result_ = InflateResult::Ok;
  std::string out_;
  std::string error_;
};

}  // namespace serverlink
