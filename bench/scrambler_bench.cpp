// The keyed message form as every protocol frame takes it (cipher and
// hexadecimal text) beside nettle's Twofish CBC with a key set once, the
// floor any form of this cipher can reach, for the same lengths in one run.

#include <benchmark/benchmark.h>
#include <nettle/cbc.h>
#include <nettle/twofish.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "foundation/scrambler.h"

namespace {

// The text repeats A to Z, so a given length gives the same bytes in each run: 28 characters end
// in "AB".
std::string textOf(std::size_t size) {
  std::string out(size, ' ');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>('A' + i % 26);
  return out;
}

// Mean seconds per pass, keyed by text length; main() pairs the two maps by that key once the runs
// are over.
std::map<std::int64_t, double> formSeconds, cipherSeconds;

// The library may call a benchmark several times with rising iteration counts; each call
// overwrites the entry for its length, so the last run's mean stays.
void record(std::map<std::int64_t, double>& into, const benchmark::State& state, double seconds) {
  into[state.range(0)] = seconds / static_cast<double>(state.iterations());
}

void EncodeMessage(benchmark::State& state) {
  OPAQUE_InitTF();
  const std::string text = textOf(static_cast<std::size_t>(state.range(0)));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(OPAQUE_encodeKOVE_TF(text));
  record(formSeconds, state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void DecodeMessage(benchmark::State& state) {
  OPAQUE_InitTF();
  const std::string coded = OPAQUE_encodeKOVE_TF(textOf(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(OPAQUE_decodeKOVE_TF(coded));
}

void NettleCbcKeptKey(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0));
  twofish_ctx ctx;
  const std::uint8_t key[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
  // The key is set before the clock starts, so the timed loop holds no key schedule.
  twofish_set_key(&ctx, sizeof key, key);
  std::string text = textOf(size);
  auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // cbc_encrypt() leaves the last cipher block in iv, so a new one lets each pass start from the
    // same vector. The text is encrypted in place, each pass working on the output of the one
    // before.
    std::uint8_t iv[TWOFISH_BLOCK_SIZE] = {};
    cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(twofish_encrypt), TWOFISH_BLOCK_SIZE, iv,
                size - size % TWOFISH_BLOCK_SIZE, bytes, bytes);
    benchmark::DoNotOptimize(bytes);
  }
  record(cipherSeconds, state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

BENCHMARK(EncodeMessage)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(DecodeMessage)->Arg(64)->Arg(256)->Arg(4096);
BENCHMARK(NettleCbcKeptKey)->Arg(64)->Arg(256)->Arg(4096);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A length without a cipher figure, as when a command-line filter drops that benchmark, prints
  // no line. With 4 us for the form and 1 us for the cipher the ratio is 0.250.
  for (const auto& [size, form] : formSeconds) {
    const auto cipher = cipherSeconds.find(size);
    if (cipher == cipherSeconds.end()) continue;
    std::printf("text %5lld bytes: message form %8.3f us, nettle CBC %8.3f us, speed ratio %.3f\n",
                static_cast<long long>(size), form * 1e6, cipher->second * 1e6, cipher->second / form);
  }
  return 0;
}
