#pragma once

// One transport channel per destination, made on the first packet for it,
// checked for time-outs every 500 ms and freed once finished.

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serverlink/transport/transportchannel.h"

namespace serverlink {

// "host:port", letter case ignored.
std::string channelKey(const TwspChanIPinfo& destination);

class TwspTalk : public QObject {
  Q_OBJECT
 public:
  explicit TwspTalk(QObject* owner = nullptr);
  ~TwspTalk() override;

  // The channel's answer (0 queued, -2 closed, -3 queue full, -1 after a
  // logged failure); -1 on failure, or when called from a thread other than
  // the pool's.
  int CommSend(const TwspChanIPinfo& destination, TwspTXpacket packet);
  // Closes the destination's channel: its index, or -1 when there is none.
  int CommDisconnect(const TwspChanIPinfo& destination);
  // Frames the destination's channel still holds, the one in flight included.
  int Pending(const TwspChanIPinfo& destination) const;
  // The 500 ms tick: time-outs checked, finished channels freed.
  void CheckChannels();
  int ChannelCount() const { return static_cast<int>(channels.size()); }

  std::int32_t FPing_Interval = 60;  // seconds, for channels made from now on
  bool FCompress = true;
  SSL_CTX* Fsslctx = nullptr;  // owned when set; no context means plain TCP

  std::function<void(std::int32_t elapsed, TwspCommHand result)> FOnCommHND;
  std::function<void(TwspRXpacket&&)> FOnCommMSG;
  std::function<void(const std::string& address, std::int32_t port)> FOnCommDisconnect;
  std::function<void(int code, const std::string& host, std::int32_t port)> FOnCommError;
  std::function<void(const std::string& address, std::int32_t port, std::int32_t socket)>
      FOnPingFailed;

 private:
  struct Channel {
    std::string key;
    std::unique_ptr<TwspTalkChan> chan;
  };
  // The live channel of a key; a finished one waiting to be freed is skipped,
  // so a packet sent meanwhile opens a new connection.
  int find(const std::string& key) const;
  TwspTalkChan& create(const std::string& key, const TwspChanIPinfo& destination);

  std::vector<Channel> channels;
  QTimer FTOtimer;
};

}  // namespace serverlink
