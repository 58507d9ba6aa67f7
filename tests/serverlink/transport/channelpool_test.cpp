/*
 * Checks how the TwspTalk pool maps destinations to channels, queues packets and frees channels,
 * against FramePeer listeners on loopback. The fixture records results and disconnects through the
 * pool's callbacks. It also supplies the clock, so a time-out is reached by raising `now` instead
 * of waiting, and CheckChannels is called by hand as the tick.
 */
#include "serverlink/transport/channelpool.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "support/fatallogwatch.h"
#include "support/framepeer.h"

namespace serverlink {
namespace {

using fixture::FramePeer;
using fixture::waitUntil;

TwspTXpacket packet(const std::string& msg) {
  TwspTXpacket p;
  p.TimeOut = 60000;
  p.Msg = msg;
  p.MsgID = 77;  // the pool sends every packet as data
  return p;
}

class ChannelPool : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::setTickSource([this] { return now; });
    pool.FOnCommHND = [this](std::int32_t, TwspCommHand r) { results.push_back(r); };
    pool.FOnCommDisconnect = [this](const std::string&, std::int32_t) { ++disconnects; };
  }
  void TearDown() override {
    // The tick source holds the fixture's address and must be removed before the fixture is
    // destroyed.
    platform::setTickSource({});
  }
  TwspChanIPinfo at(const FramePeer& peer, const char* host = "127.0.0.1") {
    return {host, peer.port()};
  }

  fixture::FatalLogWatch fatalLog;  // keeps the real fatal log out of the tests
  platform::Tick now = 5000;
  std::vector<int> results;
  int disconnects = 0;
  FramePeer peer;
  TwspTalk pool;
};

TEST_F(ChannelPool, OneChannelPerDestination) {
  FramePeer other;
  ASSERT_EQ(pool.CommSend(at(peer), packet("a1")), 0);
  ASSERT_EQ(pool.CommSend(at(peer), packet("a2")), 0);
  ASSERT_EQ(pool.CommSend(at(other), packet("b1")), 0);
  EXPECT_EQ(pool.ChannelCount(), 2);
  ASSERT_TRUE(waitUntil([&] { return peer.frames().size() == 1 && other.frames().size() == 1; }));
  // No acknowledgement has been sent yet; the pause gives a wrongly sent second frame time to show
  // up before the count is checked.
  fixture::settle(50);
  EXPECT_EQ(peer.frames().size(), 1u) << "the second packet waits behind the first";
  // Bytes 8 to 11 hold the id, which reads 0 although packet() asked for 77.
  EXPECT_EQ(peer.frames()[0].substr(8, 4), std::string(4, '\0')) << "id word forced to 0";
  peer.ack();
  ASSERT_TRUE(waitUntil([&] { return peer.frames().size() == 2; }));
}

TEST_F(ChannelPool, DestinationsDifferingInLetterCaseShareAChannel) {
  EXPECT_EQ(channelKey({"Server.Example", 8014}), "server.example:8014");
  ASSERT_EQ(pool.CommSend(at(peer, "LOCALHOST"), packet("a")), 0);
  ASSERT_EQ(pool.CommSend(at(peer, "localhost"), packet("b")), 0);
  EXPECT_EQ(pool.ChannelCount(), 1);
}

TEST_F(ChannelPool, SendFromAnotherThreadIsRefused) {
  int result = 0;
  // The join comes before `result` is read, so the two threads don't race on it.
  std::thread([&] { result = pool.CommSend(at(peer), packet("x")); }).join();
  EXPECT_EQ(result, -1);
  EXPECT_EQ(pool.ChannelCount(), 0);
}

TEST_F(ChannelPool, FinishedChannelIsFreedAtTheTickAndTheNextPacketOpensAnother) {
  ASSERT_EQ(pool.CommSend(at(peer), packet("one")), 0);
  ASSERT_TRUE(waitUntil([&] { return peer.frames().size() == 1; }));
  peer.ack();
  ASSERT_TRUE(waitUntil([&] { return results.size() == 1; }));
  peer.close();
  ASSERT_TRUE(waitUntil([&] { return disconnects == 1; }));
  pool.CheckChannels();
  EXPECT_EQ(pool.ChannelCount(), 0);
  ASSERT_EQ(pool.CommSend(at(peer), packet("two")), 0);
  // The peer's frame list runs on across connections, so the first frame on the new channel is its
  // second.
  ASSERT_TRUE(waitUntil([&] { return peer.frames().size() == 2; }));
}

TEST_F(ChannelPool, PacketHandedBackDuringTheTickGoesToANewChannel) {
  ASSERT_EQ(pool.CommSend(at(peer), packet("one")), 0);
  ASSERT_TRUE(waitUntil([&] { return peer.frames().size() == 1; }));
  pool.FOnCommHND = [&](std::int32_t, TwspCommHand r) {
    results.push_back(r);
    // Only the first result triggers a resend; otherwise a later result would queue yet another
    // packet.
    if (results.size() > 1) return;
    ++now;  // the clock moves on while the session handles the result
    pool.CommSend(at(peer), packet("again"));  // as a session resending after a time-out
  };
  // The packet was sent at 5000 with a time-out of 60000, so 65001 is one past its limit. The
  // handler moves the clock to 65002 before resending, which makes the new packet younger than the
  // tick under way; it must not be timed out by that same pass.
  now += 60001;
  pool.CheckChannels();
  EXPECT_EQ(results, (std::vector<int>{wspCommHandTIM}));
  EXPECT_EQ(disconnects, 1);
  ASSERT_EQ(pool.ChannelCount(), 1) << "the timed-out channel is freed, the new one stays";
  ASSERT_TRUE(waitUntil([&] { return peer.frames().size() == 2; }));
  std::string out, error;
  // The first 16 bytes are the frame header; the compressed payload follows.
  wspInflate(peer.frames()[1].substr(16), kMaxPayloadBytes, out, error);
  EXPECT_EQ(out, "again");
}

TEST_F(ChannelPool, DisconnectClosesTheDestinationsChannel) {
  // With no channel open yet there is nothing to close, and the call gives -1.
  EXPECT_EQ(pool.CommDisconnect(at(peer)), -1);
  ASSERT_EQ(pool.CommSend(at(peer), packet("one")), 0);
  ASSERT_TRUE(waitUntil([&] { return peer.frames().size() == 1; }));
  EXPECT_EQ(pool.CommDisconnect(at(peer)), 0);
  // The unacknowledged packet is reported as refused before CommDisconnect returns, so no wait is
  // needed here.
  EXPECT_EQ(results, (std::vector<int>{wspCommHandNAK}));
  EXPECT_EQ(disconnects, 1);
}

}  // namespace
}  // namespace serverlink
