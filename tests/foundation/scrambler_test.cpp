/*
 * Checks the scrambling routines against a model built here from the plain block cipher, against
 * fixed known values, and by round trips. Reference derives its key and its mask from the key text
 * and encodes a text in one pass; the library must give the same bytes at lengths around block,
 * piece and run boundaries. The keyed forms depend on process-wide state set by OPAQUE_InitTF, so
 * their behaviour before that call is tested in a separate process, and the sources of the keys
 * with a temporary registry.
 */
#include "foundation/scrambler.h"

#include "foundation/base64.h"
#include "foundation/error.h"
#include "support/tempregistry.h"

#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::string unhex(const char* hex) {
  std::string out;
  for (const char* p = hex; p[0] && p[1]; p += 2) out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  return out;
}

// The result has the length of a, so b must be at least as long. The tail rule meets this: it
// passes 15 bytes of z for at most 14 tail bytes.
std::string xored(const std::string& a, const std::string& b) {
  std::string out = a;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ b[i]);
  return out;
}

// Bytes of every value, none repeating with a short period.
std::string sample(std::size_t n) {
  std::string out(n, '\0');
  // A fixed non-zero seed makes the text the same in each run, and a shorter sample is the
  // beginning of a longer one. Zero would be a dead end, since shifting and XORing zero gives
  // zero.
  std::uint32_t x = 0x2545F491u;
  for (char& c : out) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

// The published primitive alone, with the key spelt out at 192 bits: the
// reference against which the keyed form is checked.
class Twofish192 {
 public:
  // Takes 24 bytes from the key without checking its length, so the caller must supply them.
  explicit Twofish192(const std::string& key24) { twofish192_set_key(&ctx_, bytes(key24)); }
  std::string encrypt(const std::string& block) const {
    std::string out(16, '\0');
    twofish_encrypt(&ctx_, 16, reinterpret_cast<std::uint8_t*>(out.data()), bytes(block));
    return out;
  }

 private:
  twofish_ctx ctx_;
};

// The key is the 20-byte SHA-1 of the key text, filled up with 4 zero bytes to 24. Enciphering a
// zero block gives z, which serves twice: as the start of the chain and as the mask of the tail.
struct Reference {
  explicit Reference(const std::string& keyText)
      : cipher(OPAQUE_HashString(keyText) + std::string(4, '\0')), z(cipher.encrypt(std::string(16, '\0'))) {}

  // One CBC pass over the whole text, block by block, then the tail rule.
  std::string encode(const std::string& data) const {
    std::string out;
    std::string chain = z;
    const std::size_t whole = data.size() / 16 * 16;
    for (std::size_t b = 0; b < whole; b += 16) out += chain = cipher.encrypt(xored(data.substr(b, 16), chain));
    // For 20 bytes, whole is 16: byte 16 is copied in clear, and bytes 17 to 19 are XORed with
    // z[1] to z[3]. A text of whole blocks skips this step.
    if (whole < data.size()) out += data[whole] + xored(data.substr(whole + 1), z.substr(1));
    return out;
  }

  // Must stay declared before z, because members are initialised in this order and z is computed
  // with the cipher.
  Twofish192 cipher;
  std::string z;
};

const char kKey[] = "a message key";

TEST(Twofish, PublishedVectorWithA192BitKey) {
  Twofish192 cipher(unhex("0123456789ABCDEFFEDCBA98765432100011223344556677"));
  EXPECT_EQ(cipher.encrypt(std::string(16, '\0')), unhex("CFD1D2E5A9BE9CDF501F13B892BD2248"));
}

TEST(Opaque, HashStringIsSha1) {
  EXPECT_EQ(OPAQUE_encodeHex(OPAQUE_HashString("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(OPAQUE_encodeHex(OPAQUE_HashString("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

TEST(Opaque, BlocksAndTailsOfShortTexts) {
  const Reference ref(kKey);
  const std::string p = sample(31);
  const std::string firstBlock = ref.cipher.encrypt(xored(p.substr(0, 16), ref.z));

  EXPECT_EQ(OPAQUE_encode(kKey, ""), "");
  // Shorter than a block: the first byte in clear, the others XORed with Z from its byte 1.
  EXPECT_EQ(OPAQUE_encode(kKey, p.substr(0, 1)), p.substr(0, 1));
  EXPECT_EQ(OPAQUE_encode(kKey, p.substr(0, 15)), p.substr(0, 1) + xored(p.substr(1, 14), ref.z.substr(1, 14)));
  EXPECT_EQ(OPAQUE_encode(kKey, p.substr(0, 16)), firstBlock);
  EXPECT_EQ(OPAQUE_encode(kKey, p.substr(0, 17)), firstBlock + p[16]);
  EXPECT_EQ(OPAQUE_encode(kKey, p), firstBlock + p[16] + xored(p.substr(17, 14), ref.z.substr(1, 14)));
}

TEST(Opaque, EveryShortLengthMatchesOneCbcPassAndRoundTrips) {
  for (const char* key : {kKey, ""}) {
    const Reference ref(key);
    for (std::size_t n = 0; n <= 40; ++n) {
      SCOPED_TRACE(n);
      const std::string plain = sample(n);
      const std::string coded = OPAQUE_encode(key, plain);
      EXPECT_EQ(coded, ref.encode(plain));
      EXPECT_EQ(OPAQUE_decode(key, coded), plain);
    }
  }
  // No integrity check: the wrong key gives other bytes, not an error.
  const std::string plain = sample(40);
  EXPECT_NE(OPAQUE_decode("another key", OPAQUE_encode(kKey, plain)), plain);
}

TEST(Opaque, PieceBoundaryIsInvisible) {
  const Reference ref(kKey);
  // Lengths around 8192 bytes: 8191 is 511 blocks and a tail of 15, 8202 is 512 blocks and a tail
  // of 10, and 16401 is 1025 blocks and a single clear byte.
  for (std::size_t n : {8191u, 8192u, 8193u, 8192u + 10u, 8192u + 16u, 2u * 8192u + 17u}) {
    SCOPED_TRACE(n);
    const std::string plain = sample(n);
    const std::string coded = OPAQUE_encode(kKey, plain);
    EXPECT_EQ(coded, ref.encode(plain));
    EXPECT_EQ(OPAQUE_decode(kKey, coded), plain);
  }
}

// Long texts are deciphered in runs side by side: every run boundary, and a
// tail behind the last run, must read back as one pass wrote them.
TEST(Opaque, LongTextsDecipherInRunsAsOnePass) {
  const Reference ref(kKey);
  for (std::size_t n : {(1u << 20) - 1, 2u << 20, (3u << 20) + 16 * 7 + 9, (9u << 20) + 5}) {
    SCOPED_TRACE(n);
    const std::string plain = sample(n);
    const std::string coded = OPAQUE_encode(kKey, plain);
    // Compared whole, not printed: a mismatch of megabytes says nothing more.
    if (n < (3u << 20)) EXPECT_TRUE(coded == ref.encode(plain));
    EXPECT_TRUE(OPAQUE_decode(kKey, coded) == plain);
  }
}

TEST(Opaque, HexFormAndTolerantDecoder) {
  EXPECT_EQ(OPAQUE_encodeHex(std::string("\x00\x7F\xA7\xFF", 4)), "007fa7ff");
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"007fa7ff", std::string("\x00\x7F\xA7\xFF", 4)},
      {"007FA7FF", std::string("\x00\x7F\xA7\xFF", 4)},
      {"abc", "\xAB"},  // an odd last character is ignored
      {"7", ""},
      // A character that is not a digit counts as -1, the byte modulo 256.
      {"zz", "\xEF"},
      {"z0", "\xF0"},
      {"0z", "\xFF"},
      {"1g", "\x0F"},
  };
  // Worked through: "1g" is 1 * 16 - 1 = 15, hence 0F, and "zz" is -16 - 1 = -17, which modulo 256
  // is 239, hence EF.
  for (const auto& c : cases) EXPECT_EQ(OPAQUE_decodeHex(c.text), c.bytes) << c.text;
}

TEST(Opaque, KeylessForm) {
  const struct {
    std::string plain;
    const char* coded;
  } cases[] = {
      {"", ""},
      {std::string(1, '\0'), "87"},  // 00 ^ 3 = 03, bits 0 and 7 exchanged 82, ^ 5
      {"A", "47"},
      {"\x12\x34", "b523"},              // high nibbles exchanged
      {"\x12\x34\x56", "d563f7"},        // the middle byte stays
      {"\x12\x34\x56\x78", "f541970d"},  // outer pair high nibbles, inner pair low nibbles
  };
  // One byte traced: "A" is 41, XOR 3 gives 42, whose bits 0 and 7 are both clear, so exchanging
  // them changes nothing, and XOR 5 gives 47.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.coded);
    EXPECT_EQ(OPAQUE_ZencEncode(c.plain), c.coded);
    EXPECT_EQ(OPAQUE_ZencDecode(c.coded), c.plain);
    std::string upper = c.coded;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(OPAQUE_ZencDecode(upper), c.plain);
  }
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  for (const std::string& text : {every, std::string("user:pa\xA7\xA7:room:1234:1:server:5000")})
    EXPECT_EQ(OPAQUE_ZencDecode(OPAQUE_ZencEncode(text)), text);
}

// Runs in a fresh process, in which no other test has initialised the unit.
[[noreturn]] void useKeyedFormsBeforeInit() {
  // Two of the calls pass an empty text and one a text of a wrong Base64 length, yet the not-ready
  // error is expected from them too: readiness is checked before the input.
  const std::function<void()> calls[] = {
      [] { OPAQUE_encodeB64_TF("secret"); },
      [] { OPAQUE_decodeB64_TF(""); },
      [] { OPAQUE_encodeB64(kKey, ""); },
      [] { OPAQUE_decodeB64(kKey, "abc"); },
  };
  int raised = 0;
  for (const auto& call : calls) {
    try {
      call();
    } catch (const foundation::Error& e) {
      if (std::string(e.what()) == "CRITICAL ERROR: password mechanism not ready") ++raised;
    }
  }
  const bool hexUnderEmptyKey = OPAQUE_encodeKOVE_TF(sample(20)) == OPAQUE_encodeHex(OPAQUE_encode("", sample(20)));
  std::fprintf(stderr, "raised %d, hex under empty key %d\n", raised, hexUnderEmptyKey);
  std::exit(0);
}

TEST(OpaqueBeforeInit, KeyedBase64FormsRaiseAndHexFormRunsUnderEmptyKey) {
  // This style starts the test program anew for the child. A plain fork would inherit the keys if
  // an earlier test had already called OPAQUE_InitTF.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(useKeyedFormsBeforeInit(), testing::ExitedWithCode(0), "raised 4, hex under empty key 1");
}

class OpaqueDeployment : public testing::Test {
 protected:
  void install(const std::string& text) { registry_.install(text); }
  testsupport::TempRegistry registry_;
};

TEST_F(OpaqueDeployment, KeysComeFromTheRegistryElseTheDevelopmentValues) {
  // The stored message key is itself enciphered under the talk passphrase and then written in
  // Base64, so the two registry values belong together and have to be changed together.
  const std::string siteStored = B64Encode(OPAQUE_encode("site passphrase", "SiteKey-10"));
  const struct {
    std::string registry;
    std::string passphrase;
    std::string messageKey;
  } cases[] = {
      {"", "Quorvane development passphrase", "QvDevKey10"},
      // The stored form the README gives for the development key.
      {"[SOFTWARE\\Quorvane]\nMessageKey=URyhzVq6BSPnYw==\n", "Quorvane development passphrase", "QvDevKey10"},
      {"[SOFTWARE\\Quorvane]\nTalkPassphrase=site passphrase\n", "site passphrase", "QvDevKey10"},
      {"[SOFTWARE\\Quorvane]\nTalkPassphrase=site passphrase\nMessageKey=" + siteStored + "\n", "site passphrase",
       "SiteKey-10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registry);
    install(c.registry);
    const OpaqueKeys keys = OPAQUE_DeploymentKeys();
    EXPECT_EQ(keys.TalkPassphrase, c.passphrase);
    EXPECT_EQ(OPAQUE_CreateTalkPWD(), c.passphrase);
    EXPECT_EQ(keys.MessageKey, c.messageKey);
  }

  install("[SOFTWARE\\Quorvane]\nMessageKey=abc\n");
  // A malformed stored key must raise an error, not fall back silently to the development value.
  try {
    OPAQUE_DeploymentKeys();
    ADD_FAILURE() << "a stored key of the wrong length was taken";
  } catch (const foundation::Error& e) {
    EXPECT_STREQ(e.what(), "Base64: Incorrect string format");
  }
}

TEST_F(OpaqueDeployment, InitialisedFormsUseTheDeployedKeys) {
  install("[SOFTWARE\\Quorvane]\nTalkPassphrase=site passphrase\nMessageKey=" +
          B64Encode(OPAQUE_encode("site passphrase", "SiteKey-10")) + "\n");
  // The registry must be filled before this call, after which the hex form works under the message
  // key and the Base64 form under the passphrase.
  OPAQUE_InitTF();

  const std::string frame = sample(50);
  const std::string hex = OPAQUE_encodeKOVE_TF(frame);
  EXPECT_EQ(hex, OPAQUE_encodeHex(OPAQUE_encode("SiteKey-10", frame)));
  EXPECT_EQ(OPAQUE_decodeKOVE_TF(hex), frame);
  // A single byte is all tail, and the first tail byte goes out in clear, so the hex is that of
  // the letter itself.
  EXPECT_EQ(OPAQUE_encodeKOVE_TF("A"), "41");

  const std::string password = "pa\xA7sword";
  const std::string stored = OPAQUE_encodeB64_TF(password);
  EXPECT_EQ(stored, B64Encode(OPAQUE_encode("site passphrase", password)));
  EXPECT_EQ(OPAQUE_decodeB64_TF(stored), password);
  EXPECT_EQ(OPAQUE_encodeB64_TF(""), "");
  EXPECT_EQ(OPAQUE_decodeB64_TF(""), "");
  EXPECT_THROW(OPAQUE_decodeB64_TF("abcde"), foundation::Error);
}

}  // namespace
