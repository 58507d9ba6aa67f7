/*
 * Routes each packet to the channel of its destination, creating that channel on demand, and
 * relays channel events to the pool's own callbacks. CommSend, CommDisconnect and Pending find a
 * channel by its lower-cased key, while the timer drives CheckChannels, the one place where a
 * living pool removes entries. Sending and disconnecting are refused off the pool's thread.
 */
#include "serverlink/transport/channelpool.h"

#include <QThread>

namespace serverlink {

std::string channelKey(const TwspChanIPinfo& destination) {
  std::string key = destination.adrs + ":" + std::to_string(destination.port);
  // Only ASCII letters are folded: "Host.A" and "host.a" on port 443 both give "host.a:443" and so
  // share one channel.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

TwspTalk::TwspTalk(QObject* owner) : QObject(owner) {
  FTOtimer.setObjectName("FTOtimer");
  FTOtimer.setInterval(500);
  connect(&FTOtimer, &QTimer::timeout, this, &TwspTalk::CheckChannels);
  FTOtimer.start();
}

TwspTalk::~TwspTalk() {
  // Channels go before the context they were initialised with; left to member destruction, they
  // would outlive it.
  channels.clear();
  SSL_CTX_free(Fsslctx);
}

int TwspTalk::find(const std::string& key) const {
  for (std::size_t i = 0; i < channels.size(); ++i)
    if (channels[i].key == key && !channels[i].chan->finished()) return static_cast<int>(i);
  return -1;
}

TwspTalkChan& TwspTalk::create(const std::string& key, const TwspChanIPinfo& destination) {
  auto chan = std::make_unique<TwspTalkChan>();
  ChannelEvents& ev = chan->events;
  // Each callback is looked up when its event fires, so a handler assigned after the channel was
  // made still receives it.
  ev.OnSockHND = [this](std::int32_t elapsed, TwspCommHand result, const TwspHNDpacket&) {
    if (FOnCommHND) FOnCommHND(elapsed, result);
  };
  ev.OnSockSTR = [this](TwspRXpacket&& packet) {
    if (FOnCommMSG) FOnCommMSG(std::move(packet));
  };
  ev.OnSockDisconnect = [this](const std::string& address, std::int32_t port) {
    if (FOnCommDisconnect) FOnCommDisconnect(address, port);
  };
  ev.OnSockError = [this](int code, const std::string& host, std::int32_t port) {
    if (FOnCommError) FOnCommError(code, host, port);
  };
  ev.OnPingFailed = [this](const std::string& address, std::int32_t port, std::int32_t socket) {
    if (FOnPingFailed) FOnPingFailed(address, port, socket);
  };
  chan->FCompress = FCompress;
  // This reference survives growth of the vector, which moves the owning pointer and not the
  // channel itself.
  TwspTalkChan& made = *chan;
  channels.push_back({key, std::move(chan)});
  made.Init(destination, 0, FPing_Interval, Fsslctx);
  return made;
}

int TwspTalk::CommSend(const TwspChanIPinfo& destination, TwspTXpacket packet) {
  // Channels and their sockets belong to the pool's thread.
  if (QThread::currentThread() != thread()) return -1;
  try {
    packet.MsgID = 0;
    const std::string key = channelKey(destination);
    int at = find(key);
    TwspTalkChan& chan = at >= 0 ? *channels[static_cast<std::size_t>(at)].chan : create(key, destination);
    return chan.Send(packet);
  } catch (...) {
    return -1;
  }
}

int TwspTalk::CommDisconnect(const TwspChanIPinfo& destination) {
  if (QThread::currentThread() != thread()) return -1;
  try {
    int at = find(channelKey(destination));
    if (at >= 0) channels[static_cast<std::size_t>(at)].chan->Disconnect();
    // The index shows only that a channel was found; a later tick may erase entries and shift it.
    return at;
  } catch (...) {
    return -1;
  }
}

int TwspTalk::Pending(const TwspChanIPinfo& destination) const {
  const int at = find(channelKey(destination));
  if (at < 0) return 0;
  const TSocketStatus* status = channels[static_cast<std::size_t>(at)].chan->status();
  return status ? status->ElementCount() : 0;
}

void TwspTalk::CheckChannels() {
  const platform::Tick now = platform::tickNow();
  // Handlers of the events raised here may add channels; none is removed but
  // here. A channel added meanwhile started its wait after `now` was read, so
  // it waits for the next tick instead of looking as if its wait ran out.
  std::size_t end = channels.size();
  for (std::size_t i = 0; i < end;) {
    if (channels[i].chan->CheckTimeOut(now)) {
      // The next channel slides into slot i, so i stays and end shrinks: removing index 1 of 3
      // leaves i at 1 and end at 2.
      channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(i));
      --end;
    } else {
      ++i;
    }
  }
}

}  // namespace serverlink
