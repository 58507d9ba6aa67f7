#include "foundation/scrambler.h"

#include "foundation/base64.h"
#include "foundation/error.h"
#include "platform/registry.h"

#include <nettle/cbc.h>
#include <nettle/sha1.h>
#include <nettle/twofish.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string.h>  // explicit_bzero

namespace {

// Development values, used where the registry names none. A deployment writes
// its own into [SOFTWARE\Quorvane]; the README lists these with the stored form
// of the key.
constexpr char kDevelopmentTalkPassphrase[] = "Quorvane development passphrase";
constexpr char kDevelopmentMessageKey[] = "QvDevKey10";

constexpr char kReadyText[] = "Opaque keyed forms ready";

constexpr std::size_t kBlock = TWOFISH_BLOCK_SIZE;
constexpr std::size_t kPiece = 8192;

struct ModuleState {
  std::string ReadyMarker;
  std::string TalkPassphrase;
  std::string MessageKey;
  // The keys do not outlive the process in freed memory.
  ~ModuleState() {
    for (std::string* s : {&ReadyMarker, &TalkPassphrase, &MessageKey}) explicit_bzero(s->data(), s->size());
  }
};

ModuleState& state() {
  static ModuleState s;
  return s;
}

void checkReady() {
  if (state().ReadyMarker != kReadyText) throw foundation::Error("CRITICAL ERROR: password mechanism not ready");
}

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

void encryptBlocks(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  twofish_encrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

void decryptBlocks(const void* ctx, std::size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  twofish_decrypt(static_cast<const twofish_ctx*>(ctx), length, dst, src);
}

enum class Direction { Encipher, Decipher };

// Both directions of the keyed form: CBC over the whole blocks with Z as initial
// vector, the chain carried across the 8192-byte pieces, and the tail of a last
// partial block XORed with Z from its second byte on.
std::string keyedTransform(const std::string& key, const std::string& data, Direction direction) {
  if (data.empty()) return {};
  const std::string digest = OPAQUE_HashString(key);
  twofish_ctx ctx;
  twofish_set_key(&ctx, digest.size(), bytes(digest));
  std::uint8_t z[kBlock] = {};
  twofish_encrypt(&ctx, kBlock, z, z);

  std::uint8_t chain[kBlock];
  std::memcpy(chain, z, kBlock);
  std::string out(data.size(), '\0');
  std::uint8_t piece[kPiece];
  for (std::size_t offset = 0; offset < data.size(); offset += kPiece) {
    const std::size_t length = std::min(kPiece, data.size() - offset);
    const std::size_t whole = length - length % kBlock;
    std::memcpy(piece, data.data() + offset, length);
    if (direction == Direction::Encipher)
      cbc_encrypt(&ctx, encryptBlocks, kBlock, chain, whole, piece, piece);
    else
      cbc_decrypt(&ctx, decryptBlocks, kBlock, chain, whole, piece, piece);
    for (std::size_t i = whole + 1; i < length; ++i) piece[i] ^= z[i - whole];
    std::memcpy(out.data() + offset, piece, length);
  }
  return out;
}

// Either case; anything else counts as -1.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
  return keyedTransform(key, data, Direction::Encipher);
}

std::string OPAQUE_decode(const std::string& key, const std::string& data) {
  return keyedTransform(key, data, Direction::Decipher);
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
  std::string out;
  out.reserve(data.size() * 2);
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0x0F];
  }
  return out;
}

std::string OPAQUE_decodeHex(const std::string& text) {
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out += static_cast<char>(static_cast<unsigned char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1])));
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
  ModuleState& s = state();
  s.ReadyMarker = kReadyText;
  OpaqueKeys keys = OPAQUE_DeploymentKeys();
  s.TalkPassphrase = std::move(keys.TalkPassphrase);
  s.MessageKey = std::move(keys.MessageKey);
}

std::string OPAQUE_encodeB64_TF(const std::string& text) { return OPAQUE_encodeB64(state().TalkPassphrase, text); }

std::string OPAQUE_decodeB64_TF(const std::string& text) { return OPAQUE_decodeB64(state().TalkPassphrase, text); }

std::string OPAQUE_encodeKOVE_TF(const std::string& text) {
  return OPAQUE_encodeHex(OPAQUE_encode(state().MessageKey, text));
}

std::string OPAQUE_decodeKOVE_TF(const std::string& text) {
  return OPAQUE_decode(state().MessageKey, OPAQUE_decodeHex(text));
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
