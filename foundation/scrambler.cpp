#include "foundation/scrambler.h"

#include "foundation/base64.h"
#include "foundation/error.h"
#include "platform/registry.h"

#include <nettle/cbc.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string.h>  // explicit_bzero
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Development values, used where the registry names none. A deployment writes
// its own into [SOFTWARE\Quorvane]; the README lists these with the stored form
// of the key.
constexpr char kDevelopmentTalkPassphrase[] = "Quorvane development passphrase";
constexpr char kDevelopmentMessageKey[] = "QvDevKey10";

constexpr std::size_t kBlock = TWOFISH_BLOCK_SIZE;

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

void encryptBlocks(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  twofish_encrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

void decryptBlocks(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  twofish_decrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

enum class Direction { Encipher, Decipher };

// The keyed form under one key: Twofish's schedule of the key's SHA-1 digest
// and Z, the encryption of sixteen zero bytes. Deriving them costs far more
// than enciphering a message, so the module's keys keep theirs; a form is only
// read once made, by any thread.
class KeyedForm {
 public:
  explicit KeyedForm(const std::string& key) {
    const std::string digest = OPAQUE_HashString(key);
    twofish_set_key(&ctx_, digest.size(), bytes(digest));
    std::memset(z_, 0, kBlock);
    twofish_encrypt(&ctx_, kBlock, z_, z_);
  }
  ~KeyedForm() {
    explicit_bzero(&ctx_, sizeof ctx_);
    explicit_bzero(z_, sizeof z_);
  }
  KeyedForm(const KeyedForm&) = delete;
  KeyedForm& operator=(const KeyedForm&) = delete;

  // CBC over the whole blocks with Z as initial vector, and the tail of a
  // last partial block XORed with Z from its second byte on.
  std::string transform(std::string data, Direction direction) const {
    auto* text = reinterpret_cast<std::uint8_t*>(data.data());
    const std::size_t whole = data.size() - data.size() % kBlock;
    std::uint8_t chain[kBlock];
    std::memcpy(chain, z_, kBlock);
    if (direction == Direction::Encipher)
      cbc_encrypt(&ctx_, encryptBlocks, kBlock, chain, whole, text, text);
    else
      decipherBlocks(chain, whole, text);
    for (std::size_t i = whole + 1; i < data.size(); ++i) text[i] ^= z_[i - whole];
    return data;
  }

 private:
  // CBC deciphers each block from two cipher blocks alone, so a long text (a
  // large protocol frame) is cut into runs deciphered side by side, each
  // chained from the cipher block before it, taken before any run begins.
  void decipherBlocks(const std::uint8_t* iv, std::size_t length, std::uint8_t* text) const {
    constexpr std::size_t kRunFrom = 1 << 20;
    const std::size_t blocks = length / kBlock;
    const std::size_t runs = std::clamp<std::size_t>(length / kRunFrom, 1, kMostRuns);
    std::uint8_t chains[kMostRuns][kBlock];
    std::size_t begin[kMostRuns + 1];
    for (std::size_t k = 0; k <= runs; ++k) begin[k] = blocks * k / runs * kBlock;
    std::memcpy(chains[0], iv, kBlock);
    for (std::size_t k = 1; k < runs; ++k) std::memcpy(chains[k], text + begin[k] - kBlock, kBlock);
    const auto run = [&](std::size_t k) {
      cbc_decrypt(&ctx_, decryptBlocks, kBlock, chains[k], begin[k + 1] - begin[k], text + begin[k],
                  text + begin[k]);
    };
    std::vector<std::thread> helpers;
    for (std::size_t k = 1; k < runs; ++k) {
      try {
        helpers.emplace_back(run, k);
      } catch (const std::system_error&) {
        run(k);  // no thread to be had: this one does it
      }
    }
    run(0);
    for (std::thread& helper : helpers) helper.join();
  }

  static constexpr std::size_t kMostRuns = 4;
  twofish_ctx ctx_;
  std::uint8_t z_[kBlock];
};

// The module's keys with their forms, made by OPAQUE_InitTF and never changed
// afterwards: a new OPAQUE_InitTF publishes new ones, and a call under way
// keeps the ones it took.
struct ModuleKeys {
  explicit ModuleKeys(OpaqueKeys keys)
      : TalkPassphrase(std::move(keys.TalkPassphrase)),
        MessageKey(std::move(keys.MessageKey)),
        talk(TalkPassphrase),
        message(MessageKey) {}
  // The keys do not outlive the process in freed memory.
  ~ModuleKeys() {
    for (std::string* s : {&TalkPassphrase, &MessageKey}) explicit_bzero(s->data(), s->size());
  }

  std::string TalkPassphrase;
  std::string MessageKey;
  const KeyedForm talk;
  const KeyedForm message;
};

std::mutex keysLock;
std::shared_ptr<const ModuleKeys>& publishedKeys() {
  static std::shared_ptr<const ModuleKeys> keys;
  return keys;
}

std::shared_ptr<const ModuleKeys> moduleKeys() {
  std::lock_guard lock(keysLock);
  return publishedKeys();
}

// The password forms need the keys; their absence is the mechanism not ready.
std::shared_ptr<const ModuleKeys> readyKeys() {
  auto keys = moduleKeys();
  if (!keys) throw foundation::Error("CRITICAL ERROR: password mechanism not ready");
  return keys;
}

void checkReady() { readyKeys(); }

// Before OPAQUE_InitTF the message key is empty.
const KeyedForm& messageForm(const std::shared_ptr<const ModuleKeys>& keys) {
  static const KeyedForm unset{std::string()};
  return keys ? keys->message : unset;
}

// Either case; anything else counts as -1.
int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte of every pair of characters, indexed by the pair: one look-up per
// byte of a protocol frame, which holds megabytes of hexadecimal text.
const std::array<std::uint8_t, 65536>& hexPairs() {
  static const std::array<std::uint8_t, 65536> pairs = [] {
    std::array<std::uint8_t, 65536> table{};
    for (int high = 0; high < 256; ++high)
      for (int low = 0; low < 256; ++low)
        table[high << 8 | low] = static_cast<std::uint8_t>(hexDigit(high) * 16 + hexDigit(low));
    return table;
  }();
  return pairs;
}

std::string eachByte(const std::string& text, std::uint8_t (*f)(std::uint8_t)) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(f(static_cast<std::uint8_t>(c)));
  return out;
}

}  // namespace

std::string OPAQUE_HashString(const std::string& key) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, key.size(), bytes(key));
  std::string digest(SHA1_DIGEST_SIZE, '\0');
  sha1_digest(&ctx, digest.size(), reinterpret_cast<std::uint8_t*>(digest.data()));
  return digest;
}

std::string OPAQUE_encode(const std::string& key, const std::string& data) {
  return data.empty() ? std::string() : KeyedForm(key).transform(data, Direction::Encipher);
}

std::string OPAQUE_decode(const std::string& key, const std::string& data) {
  return data.empty() ? std::string() : KeyedForm(key).transform(data, Direction::Decipher);
}

std::string OPAQUE_encodeB64(const std::string& key, const std::string& data) {
  checkReady();
  return data.empty() ? std::string() : B64Encode(OPAQUE_encode(key, data));
}

std::string OPAQUE_decodeB64(const std::string& key, const std::string& text) {
  checkReady();
  return text.empty() ? std::string() : OPAQUE_decode(key, B64Decode(text));
}

std::string OPAQUE_encodeHex(const std::string& data) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out(data.size() * 2, '\0');
  char* at = out.data();
  for (const unsigned char c : data) {
    *at++ = kDigits[c >> 4];
    *at++ = kDigits[c & 0x0F];
  }
  return out;
}

std::string OPAQUE_decodeHex(const std::string& text) {
  const auto& pairs = hexPairs();
  std::string out(text.size() / 2, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (char& byte : out) {
    byte = static_cast<char>(pairs[in[0] << 8 | in[1]]);
    in += 2;
  }
  return out;
}

std::string OPAQUE_CreateTalkPWD() {
  using namespace platform::registry;
  return readString(kQuorvaneKey, "TalkPassphrase").value_or(kDevelopmentTalkPassphrase);
}

OpaqueKeys OPAQUE_DeploymentKeys() {
  using namespace platform::registry;
  OpaqueKeys keys;
  keys.TalkPassphrase = OPAQUE_CreateTalkPWD();
  std::optional<std::string> stored = readString(kQuorvaneKey, "MessageKey");
  if (!stored) stored = B64Encode(OPAQUE_encode(keys.TalkPassphrase, kDevelopmentMessageKey));
  keys.MessageKey = OPAQUE_decode(keys.TalkPassphrase, B64Decode(*stored));
  return keys;
}

void OPAQUE_InitTF() {
  auto keys = std::make_shared<const ModuleKeys>(OPAQUE_DeploymentKeys());
  std::lock_guard lock(keysLock);
  publishedKeys() = std::move(keys);
}

std::string OPAQUE_encodeB64_TF(const std::string& text) {
  const auto keys = readyKeys();
  return text.empty() ? std::string() : B64Encode(keys->talk.transform(text, Direction::Encipher));
}

std::string OPAQUE_decodeB64_TF(const std::string& text) {
  const auto keys = readyKeys();
  return text.empty() ? std::string() : keys->talk.transform(B64Decode(text), Direction::Decipher);
}

std::string OPAQUE_encodeKOVE_TF(const std::string& text) {
  return OPAQUE_encodeHex(messageForm(moduleKeys()).transform(text, Direction::Encipher));
}

std::string OPAQUE_decodeKOVE_TF(const std::string& text) {
  return messageForm(moduleKeys()).transform(OPAQUE_decodeHex(text), Direction::Decipher);
}

// Positions k and n+1-k (from 1) swap their high nibbles for odd k, their low
// nibbles for even k; a middle byte stays.
std::string OPAQUE_ZencNibbleExcEncode(const std::string& text) {
  std::string out = text;
  const std::size_t n = out.size();
  for (std::size_t k = 1; k <= n / 2; ++k) {
    const std::uint8_t mask = k % 2 ? 0xF0 : 0x0F;
    const auto a = static_cast<std::uint8_t>(out[k - 1]);
    const auto b = static_cast<std::uint8_t>(out[n - k]);
    out[k - 1] = static_cast<char>((a & ~mask) | (b & mask));
    out[n - k] = static_cast<char>((b & ~mask) | (a & mask));
  }
  return out;
}

std::string OPAQUE_ZencNibbleExcDecode(const std::string& text) { return OPAQUE_ZencNibbleExcEncode(text); }

std::string OPAQUE_ZencXOREncode(const std::string& text) {
  return eachByte(text, [](std::uint8_t b) { return static_cast<std::uint8_t>(b ^ 3); });
}

std::string OPAQUE_ZencXORDecode(const std::string& text) { return OPAQUE_ZencXOREncode(text); }

std::string OPAQUE_ZencBitExcEncode(const std::string& text) {
  return eachByte(text, [](std::uint8_t b) {
    return static_cast<std::uint8_t>((b & 0x7E) | ((b & 0x01) << 7) | (b >> 7));
  });
}

std::string OPAQUE_ZencBitExcDecode(const std::string& text) { return OPAQUE_ZencBitExcEncode(text); }

std::string OPAQUE_ZencTeskChainEncode(const std::string& text) {
  std::string out = text;
  char previous = 5;
  for (char& c : out) previous = c = static_cast<char>(c ^ previous);
  return out;
}

std::string OPAQUE_ZencTeskChainDecode(const std::string& text) {
  std::string out = text;
  for (std::size_t i = out.size(); i-- > 0;) out[i] = static_cast<char>(out[i] ^ (i ? out[i - 1] : 5));
  return out;
}

std::string OPAQUE_ZencEncode(const std::string& text) {
  return OPAQUE_encodeHex(OPAQUE_ZencTeskChainEncode(
      OPAQUE_ZencBitExcEncode(OPAQUE_ZencXOREncode(OPAQUE_ZencNibbleExcEncode(text)))));
}

std::string OPAQUE_ZencDecode(const std::string& text) {
  return OPAQUE_ZencNibbleExcDecode(OPAQUE_ZencXORDecode(
      OPAQUE_ZencBitExcDecode(OPAQUE_ZencTeskChainDecode(OPAQUE_decodeHex(text)))));
}
