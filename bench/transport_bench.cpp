// Data frames per second through the stop-and-wait channel to a loopback peer
// that acknowledges at once, beside a raw TCP ping-pong of the same payload size.
// The runs of both are interleaved and repeated, and the ratio printed is the
// median's, so a machine busy with other work weighs on both alike.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "serverlink/transport/transportchannel.h"

namespace {

using namespace serverlink;

constexpr std::size_t kAckSize = 23;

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

// A loopback listener served by a thread of its own; `serve` gets the accepted
// socket and returns when the client has gone.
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

// Frames per second and the client thread's CPU µs per frame, one pair a run.
struct Run {
  double rate;
  double cpuMicros;
};
std::map<std::pair<std::int64_t, std::int64_t>, std::vector<Run>> channelRuns;  // by size and depth
std::map<std::int64_t, std::vector<Run>> rawRuns;

double threadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Measures the loop `frames` runs, as rate and CPU per frame.
class RunClock {
 public:
  RunClock() : start_(std::chrono::steady_clock::now()), cpu_(threadCpuMicros()) {}
  Run stop(std::int64_t frames) const {
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return {static_cast<double>(frames) / spent, (threadCpuMicros() - cpu_) / static_cast<double>(frames)};
  }

 private:
  std::chrono::steady_clock::time_point start_;
  double cpu_;
};

double median(const std::vector<Run>& runs, double Run::*field) {
  std::vector<double> values;
  for (const Run& run : runs) values.push_back(run.*field);
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void ChannelFrames(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  Peer peer(acknowledgeFrames);
  TwspTalkChan chan;
  std::int64_t acks = 0;
  chan.events.OnSockHND = [&](std::int32_t, TwspCommHand r, const TwspHNDpacket&) {
    if (r == wspCommHandACK) ++acks;
  };
  chan.Init({"127.0.0.1", peer.port()}, 0, 60, nullptr);
  TwspTXpacket packet;
  packet.TimeOut = 60000;
  packet.Msg = payloadOf(size);
  // With a depth of 1 each frame is sent once the last is acknowledged, its
  // deflate inside the round trip; with 2 the next frame waits in the queue and
  // the one after is compressed while the head is on the wire.
  const std::int64_t depth = state.range(1);
  std::int64_t sent = 0;
  auto acknowledged = [&] {
    const std::int64_t before = acks;
    while (acks == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  };
  chan.Send(packet);
  ++sent;
  acknowledged();  // connected before the clock starts

  const RunClock clock;
  for (auto _ : state) {
    for (; sent - acks < depth; ++sent) chan.Send(packet);
    acknowledged();
  }
  channelRuns[{state.range(0), depth}].push_back(clock.stop(state.iterations()));
  state.SetItemsProcessed(state.iterations());
  chan.Disconnect();
}

void RawPingPong(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  Peer peer([size](int fd) {
    std::string in(size, '\0');
    const std::string reply(kAckSize, 'A');
    while (readFull(fd, in.data(), size)) writeFull(fd, reply.data(), reply.size());
  });
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(peer.port());
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  const std::string out = payloadOf(size);
  char reply[kAckSize];

  const RunClock clock;
  for (auto _ : state) {
    writeFull(fd, out.data(), out.size());
    if (!readFull(fd, reply, sizeof reply)) state.SkipWithError("peer went away");
  }
  rawRuns[state.range(0)].push_back(clock.stop(state.iterations()));
  state.SetItemsProcessed(state.iterations());
  ::close(fd);
}

// The protocol's own work per frame beside the round trip: the level-9 deflate.
void DeflatePayload(benchmark::State& state) {
  const std::string payload = payloadOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(wspDeflate(payload));
}

// Each run has a fixed count: the short runs that would find one by themselves
// would enter the medians too.
struct Size {
  std::int64_t bytes;
  std::int64_t frames;
  std::int64_t roundTrips;
};
constexpr Size kSizes[] = {{256, 4000, 10000}, {4096, 2000, 10000}, {65536, 100, 4000}};
constexpr int kRepetitions = 7;

void registerRuns() {
  for (const Size& size : kSizes) {
    benchmark::RegisterBenchmark("ChannelFrames", ChannelFrames)
        ->ArgsProduct({{size.bytes}, {1, 2}})->ArgNames({"", "depth"})
        ->Iterations(size.frames)->Repetitions(kRepetitions)->UseRealTime();
    benchmark::RegisterBenchmark("RawPingPong", RawPingPong)
        ->Arg(size.bytes)->Iterations(size.roundTrips)->Repetitions(kRepetitions)->UseRealTime();
    benchmark::RegisterBenchmark("DeflatePayload", DeflatePayload)->Arg(size.bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Interleaved unless the command line says otherwise.
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  registerRuns();
  benchmark::Initialize(&count, args.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The CPU figures are the client thread's: on a busy machine the wall-clock
  // rates swing with where the peers get scheduled, the CPU per frame much less.
  for (const auto& [key, runs] : channelRuns) {
    const auto [size, depth] = key;
    auto raw = rawRuns.find(size);
    if (raw == rawRuns.end()) continue;
    const double channel = median(runs, &Run::rate), pingPong = median(raw->second, &Run::rate);
    std::printf("payload %6lld bytes, depth %lld: channel %9.0f frames/s, raw ping-pong %9.0f round trips/s "
                "(medians of %zu), ratio %.3f; client CPU per frame %.1f us, raw %.1f us\n",
                static_cast<long long>(size), static_cast<long long>(depth), channel, pingPong, runs.size(),
                channel / pingPong, median(runs, &Run::cpuMicros), median(raw->second, &Run::cpuMicros));
  }
  return 0;
}
