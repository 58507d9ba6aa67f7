// Data frames per second through the stop-and-wait channel to a loopback peer
// that acknowledges at once, beside a raw TCP ping-pong of the same payload
// size, and beside the limit the protocol itself leaves: every frame is
// deflated at level 9 before it goes, so at depth 1 the channel can reach at
// best raw round trip / (raw round trip + deflate).
//
// Where the scheduler puts the two ends decides the round trip more than
// anything the channel does, so the client and the peers are pinned to two
// different cores, and short blocks of channel frames, raw round trips and
// deflates take turns for a number of rounds; the figures are the medians of
// the rounds' ratios, each made of blocks measured side by side.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "serverlink/transport/transportchannel.h"

namespace {

using namespace serverlink;

constexpr std::size_t kAckSize = 23;
constexpr int kFramesPerBlock = 1000;
constexpr int kRounds = 20;

// The two cores the client and the peers run on; -1 when the machine lets
// this process use fewer than two.
struct Cores {
  int client = -1;
  int peer = -1;
};
Cores cores;

Cores chooseCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  std::vector<int> usable;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) usable.push_back(cpu);
  if (usable.size() < 2) return {};
  // The last two: the first cores are where the rest of the machine's work
  // tends to land.
  return {usable[usable.size() - 2], usable[usable.size() - 1]};
}

void pinThisThread(int cpu) {
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

bool readFull(int fd, char* into, std::size_t n) {
  while (n > 0) {
    ssize_t got = ::read(fd, into, n);
    if (got <= 0) return false;
    into += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

void writeFull(int fd, const char* from, std::size_t n) {
  while (n > 0) {
    ssize_t put = ::write(fd, from, n);
    if (put <= 0) return;
    from += put;
    n -= static_cast<std::size_t>(put);
  }
}

// A loopback listener served by a thread of its own on the peer's core;
// `serve` gets the accepted socket and returns when the client has gone.
class Peer {
 public:
  template <typename Serve>
  explicit Peer(Serve serve) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, serve] {
      pinThisThread(cores.peer);
      int fd = ::accept(listener_, nullptr, nullptr);
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      serve(fd);
      ::close(fd);
    });
  }
  ~Peer() {
    thread_.join();
    ::close(listener_);
  }
  quint16 port() const { return port_; }

 private:
  int listener_ = -1;
  quint16 port_ = 0;
  std::thread thread_;
};

std::string payloadOf(std::size_t size) {
  // Scrambled messages travel as printable text that compresses poorly.
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 rng(7);
  std::string out(size, ' ');
  for (char& c : out) c = alphabet[rng() % 64];
  return out;
}

// Acknowledges each frame as it arrives. It reads what the socket holds, as the
// raw peer does, so both peers make one read and one write per round trip.
void acknowledgeFrames(int fd) {
  std::string in;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return;
    in.append(chunk, static_cast<std::size_t>(got));
    std::size_t at = 0;
    std::string acks;
    while (in.size() - at >= kFrameHeaderSize) {
      const std::size_t size = kFrameHeaderSize + wspWordAt(in, at + 12);
      if (in.size() - at < size) break;
      std::string ack;
      wspShakeReply(in.substr(at, size), kAckReply, ack);
      acks += ack;
      at += size;
    }
    in.erase(0, at);
    writeFull(fd, acks.data(), acks.size());
  }
}

double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Wall-clock seconds of `run`.
template <typename Run>
double secondsOf(Run&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The channel to an acknowledging peer, connected, with a fixed number of
// frames handed to it and not yet acknowledged. The next frame is handed over
// either by the sender's loop once the event loop has passed on an
// acknowledgement, or by the acknowledgement's own handler, as a session does
// that answers what it reads: then it comes while the read frees the line.
class ChannelLine {
 public:
  ChannelLine(std::size_t size, int depth, bool fromAck)
      : peer_(acknowledgeFrames), depth_(depth), fromAck_(fromAck) {
    chan_.events.OnSockHND = [this](std::int32_t, TwspCommHand r, const TwspHNDpacket&) {
      if (r != wspCommHandACK) return;
      ++acks_;
      if (fromAck_) topUp();
    };
    chan_.Init({"127.0.0.1", peer_.port()}, 0, 60, nullptr);
    packet_.TimeOut = 60000;
    packet_.Msg = payloadOf(size);
    send(1);  // connected before any block
  }
  ~ChannelLine() { chan_.Disconnect(); }

  // Sends `frames`, at most `depth` of them waiting at a time, and returns
  // once all are acknowledged.
  void send(int frames) {
    last_ = sent_ + frames;
    topUp();
    while (acks_ < last_) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (!fromAck_) topUp();
    }
  }

 private:
  // With a depth of 1 each frame is handed over once the last is
  // acknowledged, its deflate inside the round trip; with 2 the next frame
  // waits in the queue, compressed while the head is on the wire.
  void topUp() {
    for (; sent_ < last_ && sent_ - acks_ < depth_; ++sent_) chan_.Send(packet_);
  }

  Peer peer_;
  TwspTalkChan chan_;
  TwspTXpacket packet_;
  const int depth_;
  const bool fromAck_;
  std::int64_t sent_ = 0;
  std::int64_t acks_ = 0;
  std::int64_t last_ = 0;
};

// A plain socket to a peer that answers each payload with an acknowledgement's
// worth of bytes.
class RawLine {
 public:
  explicit RawLine(std::size_t size)
      : peer_([size](int fd) {
          std::string in(size, '\0');
          const std::string reply(kAckSize, 'A');
          while (readFull(fd, in.data(), size)) writeFull(fd, reply.data(), reply.size());
        }),
        payload_(payloadOf(size)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(peer_.port());
    ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~RawLine() { ::close(fd_); }  // the peer sees the end and returns

  bool roundTrips(int count) {
    char reply[kAckSize];
    for (int i = 0; i < count; ++i) {
      writeFull(fd_, payload_.data(), payload_.size());
      if (!readFull(fd_, reply, sizeof reply)) return false;
    }
    return true;
  }

 private:
  Peer peer_;
  std::string payload_;
  int fd_ = -1;
};

void CompareWithRaw(benchmark::State& state, bool fromAck) {
  const auto size = static_cast<std::size_t>(state.range(0));
  const auto depth = static_cast<int>(state.range(1));
  const std::string payload = payloadOf(size);
  std::vector<double> ratios, limits, channelRates, rawRates, deflateMicros, channelCpu;
  for (auto _ : state) {
    ChannelLine channel(size, depth, fromAck);
    RawLine raw(size);
    for (int round = 0; round < kRounds; ++round) {
      double channelSeconds = 0, rawSeconds = 0, cpu = 0;
      auto channelBlock = [&] {
        const double cpuBefore = threadCpuMicros();
        channelSeconds = secondsOf([&] { channel.send(kFramesPerBlock); });
        cpu = threadCpuMicros() - cpuBefore;
      };
      auto rawBlock = [&] {
        rawSeconds = secondsOf([&] {
          if (!raw.roundTrips(kFramesPerBlock)) state.SkipWithError("raw peer went away");
        });
      };
      // Which kind goes first alternates, so neither always follows the other.
      if (round % 2 == 0) {
        channelBlock();
        rawBlock();
      } else {
        rawBlock();
        channelBlock();
      }
      const double deflateSeconds = secondsOf([&] {
        for (int i = 0; i < kFramesPerBlock; ++i) benchmark::DoNotOptimize(wspDeflate(payload));
      });
      const double rawTrip = rawSeconds / kFramesPerBlock, deflate = deflateSeconds / kFramesPerBlock;
      ratios.push_back(rawSeconds / channelSeconds);
      limits.push_back(rawTrip / (rawTrip + deflate));
      channelRates.push_back(kFramesPerBlock / channelSeconds);
      rawRates.push_back(kFramesPerBlock / rawSeconds);
      deflateMicros.push_back(deflate * 1e6);
      channelCpu.push_back(cpu / kFramesPerBlock);
    }
  }
  const double ratioRaw = median(ratios), limit = median(limits);
  state.counters["ratio_raw"] = ratioRaw;
  state.counters["limit"] = limit;
  state.counters["ratio_limit"] = ratioRaw / limit;
  state.counters["channel_frames_per_s"] = median(channelRates);
  state.counters["raw_round_trips_per_s"] = median(rawRates);
  state.counters["raw_round_trip_us"] = 1e6 / median(rawRates);
  state.counters["deflate_us"] = median(deflateMicros);
  state.counters["channel_client_cpu_us"] = median(channelCpu);
}

void ChannelVsRaw(benchmark::State& state) { CompareWithRaw(state, false); }
void ChannelFromAckVsRaw(benchmark::State& state) { CompareWithRaw(state, true); }

void registerRuns() {
  benchmark::RegisterBenchmark("ChannelVsRaw", ChannelVsRaw)
      ->ArgsProduct({{256, 4096}, {1, 2}})
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("ChannelFromAckVsRaw", ChannelFromAckVsRaw)
      ->ArgsProduct({{256, 4096}, {2}})
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  cores = chooseCores();
  std::string placement;
  if (cores.client < 0) {
    placement = "one core only: client and peer not pinned, the ratios depend on the scheduler";
  } else {
    pinThisThread(cores.client);
    placement = "client on core " + std::to_string(cores.client) + ", peer on core " + std::to_string(cores.peer);
  }
  std::fprintf(stderr, "transport_bench: %s\n", placement.c_str());
  benchmark::AddCustomContext("pinning", placement);
  registerRuns();
  // One run of a benchmark holds all its rounds: a short minimum time keeps
  // the library from repeating it, unless the command line asks otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string once = "--benchmark_min_time=0.001";
  args.insert(args.begin() + 1, once.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
