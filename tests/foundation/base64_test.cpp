#include "foundation/base64.h"

#include "foundation/error.h"

#include <gtest/gtest.h>

namespace {

struct Vector {
  std::string plain;
  std::string encoded;
};

// RFC 4648 test vectors, plus bytes above 127.
const Vector kVectors[] = {
    {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    {std::string("\xFF\xFE\x00\xA7", 4), "//4Apw=="},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(B64Encode(v.plain), v.encoded);
    EXPECT_EQ(B64Decode(v.encoded), v.plain) << v.encoded;
  }
}

TEST(Base64, RefusesALengthNotDivisibleByFour) {
  for (const char* bad : {"Z", "Zm", "Zm9", "Zm9vY"}) {
    try {
      B64Decode(bad);
      ADD_FAILURE() << bad;
    } catch (const foundation::Error& e) {
      EXPECT_STREQ(e.what(), "Base64: Incorrect string format");
    }
  }
}

TEST(Base64, ToleratesForeignCharactersAndInnerPadding) {
  // '*' and an inner '=' read as '/', the value 63.
  EXPECT_EQ(B64Decode("****"), B64Decode("////"));
  EXPECT_EQ(B64Decode("Zg==////"), B64Decode("Zg//////"));
  // Only the last group is tested for padding: "=" third gives one byte.
  EXPECT_EQ(B64Decode("Zg=A").size(), 1u);
}

}  // namespace
