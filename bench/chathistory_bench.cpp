// The chat history's cost. An append to the file as the history left it goes
// in place, before the closing tag, flushed to the disk; a file that another
// writer changed is read, parsed and written whole again. The append's own work
// is measured in memory (/dev/shm, where the flush costs nothing), and on the
// disk with the flush.
#include "agent/chathistory.h"

#include "foundation/utility.h"
#include "platform/atomicfile.h"
#include "residentmemory.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const TDateTime kDay = EncodeDateTime(2013, 5, 27, 9, 0, 0, 0);

// A folder of its own, in memory or on the disk of the build, removed at the end.
class BenchFolder {
 public:
  explicit BenchFolder(bool inMemory) {
    const fs::path root = inMemory && fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::current_path();
    std::string pattern = (root / "chathistory-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern + "/";
  }
  ~BenchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string sentence(int i) { return "Message number " + std::to_string(i) + ", with an ordinary length of text."; }

ChatHistory::Document messages(int count, const std::string& unread = "0") {
  ChatHistory::Document document;
  document.unread = unread;
  for (int i = 0; i < count; ++i)
    document.entries.push_back({"5", "Roberto Bianchi", UT_KoveXMLChatTime(kDay + i / 86400.0), sentence(i)});
  return document;
}

ChatHistory openHistory(const std::string& folder) {
  ChatHistory history = ChatHistory::oneToOne(folder, {"alice", false, 9}, [] { return ChatHistory::Options{}; },
                                              [](const std::string& line, const std::string& exception) {
                                                fprintf(stderr, "%s %s\n", line.c_str(), exception.c_str());
                                              });
  history.setPeer(5, "roberto");
  history.open(false);
  return history;
}

// Appends to a history opened with n messages; the file grows by one message
// an append, so a run is kept short. `unread`: the window is behind, so each
// message counts as unread.
void appendTo(benchmark::State& state, bool inMemory, bool unread = false) {
  const int count = static_cast<int>(state.range(0));
  BenchFolder folder(inMemory);
  ChatHistory history = openHistory(folder.path());
  platform::replaceFileAtomically(history.path(), ChatHistory::serialize(messages(count, unread ? "100" : "0")),
                                  0600);
  history.open(false);
  int i = count;
  for (auto _ : state) history.append("Roberto Bianchi", 5, kDay, sentence(i++), !unread);
}

// One append: finding the file as it was left and writing the message in place.
void BM_Append(benchmark::State& state) { appendTo(state, true); }
BENCHMARK(BM_Append)->Arg(100)->Arg(500)->Arg(1000)->Arg(5000)->Iterations(50)->Unit(benchmark::kMillisecond);

// The same on the disk, flushed. A history nobody opens is never rotated, so
// it may hold many more messages than an opened one keeps.
void BM_AppendOnDisk(benchmark::State& state) { appendTo(state, false); }
BENCHMARK(BM_AppendOnDisk)->Arg(100)->Arg(1000)->Arg(5000)->Arg(50000)->Iterations(50)->Unit(benchmark::kMillisecond);

// The same while the window is behind: the count goes up with each message
// (from 100, so it keeps its three digits; a count that gains a digit has the
// file written whole, at 10, 100, 1000 ...).
void BM_AppendUnreadOnDisk(benchmark::State& state) { appendTo(state, false, true); }
BENCHMARK(BM_AppendUnreadOnDisk)->Arg(1000)->Arg(50000)->Iterations(50)->Unit(benchmark::kMillisecond);

// The heap in use, the blocks large enough to be mapped apart included.
long long heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

// The heap a history keeps between appends to a file of n messages. It is
// opened without a replay, which would rotate the larger file.
void BM_HeapKeptWhileAppending(benchmark::State& state) {
  BenchFolder folder(true);
  const std::string path = openHistory(folder.path()).path();
  platform::replaceFileAtomically(path, ChatHistory::serialize(messages(static_cast<int>(state.range(0)))), 0600);
  int i = 0;
  for (auto _ : state) {
    const long long before = heapInUse();
    ChatHistory history = openHistory(folder.path());
    history.append("Roberto Bianchi", 5, kDay, sentence(i++), true);
    state.counters["kept_kb"] = static_cast<double>(heapInUse() - before) / 1024;
  }
}
BENCHMARK(BM_HeapKeptWhileAppending)->Arg(1000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);

// An append after another writer changed the file: it is parsed again.
void BM_AppendAfterAnotherWriter(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  BenchFolder folder(true);
  ChatHistory history = openHistory(folder.path());
  const std::string bytes = ChatHistory::serialize(messages(count));
  for (auto _ : state) {
    state.PauseTiming();
    platform::replaceFileAtomically(history.path(), bytes, 0600);
    state.ResumeTiming();
    history.append("Roberto Bianchi", 5, kDay, sentence(count), true);
  }
}
BENCHMARK(BM_AppendAfterAnotherWriter)->Arg(1000)->Unit(benchmark::kMillisecond);

// The flushed replacement alone, for a file of n messages.
void BM_FlushedReplaceOnDisk(benchmark::State& state) {
  BenchFolder folder(false);
  const std::string bytes = ChatHistory::serialize(messages(static_cast<int>(state.range(0))));
  const std::string path = folder.path() + "history.xml";
  for (auto _ : state) platform::replaceFileAtomically(path, bytes, 0600);
}
BENCHMARK(BM_FlushedReplaceOnDisk)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The append's parts in memory: reading the file's text and writing it.
void BM_Parse(benchmark::State& state) {
  const std::string bytes = ChatHistory::serialize(messages(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(ChatHistory::parse(bytes));
}
BENCHMARK(BM_Parse)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_Serialize(benchmark::State& state) {
  const ChatHistory::Document document = messages(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ChatHistory::serialize(document));
}
BENCHMARK(BM_Serialize)->Arg(1000)->Unit(benchmark::kMillisecond);

// 5,000 appends one after the other once the window is open, as a long chat
// does: the file grows from nothing to 5,000 messages. Each block of 1,000
// appends reports its mean.
void BM_AppendsAfterOpening(benchmark::State& state) {
  for (auto _ : state) {
    BenchFolder folder(true);
    ChatHistory history = openHistory(folder.path());
    for (int block = 0; block < 5; ++block) {
      const Clock::time_point start = Clock::now();
      for (int i = 0; i < 1000; ++i) history.append("Roberto Bianchi", 5, kDay, sentence(block * 1000 + i), true);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      state.counters["ms_per_append_to_" + std::to_string((block + 1) * 1000)] = ms / 1000;
    }
  }
}
BENCHMARK(BM_AppendsAfterOpening)->Iterations(1)->Unit(benchmark::kMillisecond);

// Opening a history of 1001 messages: the replay of the newest 30 and the rotation.
void BM_Rotation(benchmark::State& state) {
  BenchFolder folder(true);
  ChatHistory history = openHistory(folder.path());
  const std::string bytes = ChatHistory::serialize(messages(1001));
  const std::string archive = history.path().substr(0, history.path().size() - 4) + "_1.xml";
  for (auto _ : state) {
    state.PauseTiming();
    platform::replaceFileAtomically(history.path(), bytes, 0600);
    fs::remove(archive);
    state.ResumeTiming();
    benchmark::DoNotOptimize(history.open(true));
  }
  if (!fs::exists(archive)) state.SkipWithError("no rotation happened");
}
BENCHMARK(BM_Rotation)->Unit(benchmark::kMillisecond);

// A history damaged after its last message, one of 50 MB among them, and the
// peak of resident memory its opening adds. The file is set aside and its
// messages go on in a new history; the replay holds the long one's start.
ChatHistory::Document withLongMessage() {
  ChatHistory::Document document = messages(20);
  document.entries[10].message = std::string(50u << 20, 'x');
  return document;
}

// `junk` after the closing tag; none for the whole file.
void openWithALongMessage(benchmark::State& state, const std::string& junk) {
  BenchFolder folder(true);
  ChatHistory history = openHistory(folder.path());
  const std::string bytes = ChatHistory::serialize(withLongMessage()) + junk;
  for (auto _ : state) {
    state.PauseTiming();
    platform::replaceFileAtomically(history.path(), bytes, 0600);
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(history.path()).parent_path()))
      if (entry.path().string().find(".damaged-") != std::string::npos) fs::remove(entry.path());
    const long resident = ResetPeakResident();
    state.ResumeTiming();
    benchmark::DoNotOptimize(history.open(true));
    state.PauseTiming();
    state.counters["peak_added_mb"] = static_cast<double>(PeakResidentKb() - resident) / 1024;
    state.ResumeTiming();
  }
}

void BM_OpenDamagedWithALongMessage(benchmark::State& state) { openWithALongMessage(state, "<more/>"); }
BENCHMARK(BM_OpenDamagedWithALongMessage)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same file whole: read, not written.
void BM_OpenWholeWithALongMessage(benchmark::State& state) { openWithALongMessage(state, ""); }
BENCHMARK(BM_OpenWholeWithALongMessage)->Iterations(5)->Unit(benchmark::kMillisecond);

// The same file read by the XML reader, as every damaged file was before it
// was read a buffer at a time (the file's own reading and writing left out).
void BM_XmlReadingOfTheDamagedFile(benchmark::State& state) {
  const std::string bytes = ChatHistory::serialize(withLongMessage()) + "<more/>";
  for (auto _ : state) {
    const long resident = ResetPeakResident();
    benchmark::DoNotOptimize(ChatHistory::read(bytes));
    state.PauseTiming();
    state.counters["peak_added_mb"] = static_cast<double>(PeakResidentKb() - resident) / 1024;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_XmlReadingOfTheDamagedFile)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
