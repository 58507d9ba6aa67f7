#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "serverlink/transport/frame.h"

namespace serverlink {

// What the frame reader needs of its channel.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Writes an acknowledgement at once, ahead of anything queued; 0 or -1.
  virtual int sendAck(const std::string& ack) = 0;
  // An acknowledgement frame arrived; `payload` is its reply text.
  virtual void onAck(const std::string& payload) = 0;
  // The server pinged.
  virtual void onPing() = 0;
  // A data frame arrived. Address, port and socket are the sink's to fill.
  virtual void onData(TwspRXpacket packet) = 0;
  // A fault for the channel's fatal-log banner.
  virtual void logFatal(const std::string& text) = 0;
  // A frame whose check word does not match; it is handled all the same.
  virtual void onWrongCheckWord(const std::string& text) { logFatal(text); }
  // False once the channel closed: the frames behind are not handled.
  virtual bool reading() const = 0;
};

// The compressed payload of the partial frame at the head of a receive
// buffer, inflated as far as it has arrived, so the frame's last bytes do
// not bring the whole of its inflation at once. Kept beside the buffer.
struct HeadFrameInflation {
  std::unique_ptr<StreamInflater> inflater;  // none until a partial compressed frame leads
  std::size_t fed = 0;                       // payload bytes it has had
};

// Appends `chunk` to the receive buffer `buf` and handles every complete frame
// in it, in order; a partial frame stays in `buf`, its payload inflated ahead
// into `ahead` when one is given. Returns 0, or -1 when the stream cannot be
// framed any more (a length word out of range, or a payload inflating beyond
// its bound): the channel must close.
int wspReadFrames(std::string& buf, std::string_view chunk, FrameSink& sink,
                  HeadFrameInflation* ahead = nullptr);

}  // namespace serverlink
