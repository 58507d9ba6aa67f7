/*
 * Checks how TKOVEBaseMessage turns a message into bytes and back. A frame is a six-byte header
 * (version, type and a four-byte big-endian length) followed by the body. Encode is compared with
 * literal bytes, and the constructor that takes bytes is checked by reading the fields back or by
 * the text of the error it raises.
 */
#include "serverlink/messages/frame.h"

#include "support/errortext.h"

#include <gtest/gtest.h>

namespace serverlink {
namespace {

using namespace std::string_literals;

// The server's refusal with Res 0: header 03 06 00 00 00 05, then "Res=0".
const std::string kRejectFrame = "\x03\x06\x00\x00\x00\x05Res=0"s;

// Constructing the frame from bytes is what decodes it, so the error has to come out of the
// constructor itself.
std::string ReadError(const std::string& bytes) {
  return testsupport::ErrorText([&] { TKOVEBaseMessage frame(bytes); });
}

TEST(MessageFrame, WritesTheRejectFrame) {
  TKOVEBaseMessage frame;
  frame.SetVersion(3);
  frame.SetBody("Res=0");
  frame.SetMType(6);
  frame.SetMLength(99);  // overwritten by the real length
  EXPECT_EQ(frame.Encode(), kRejectFrame);
  EXPECT_EQ(frame.MLength(), 5);
}

TEST(MessageFrame, ReadsTheRejectFrame) {
  TKOVEBaseMessage frame(kRejectFrame);
  EXPECT_EQ(frame.Version(), 3);
  EXPECT_EQ(frame.MType(), 6);
  EXPECT_EQ(frame.MLength(), 5);
  EXPECT_EQ(frame.Body(), "Res=0");
}

TEST(MessageFrame, WritesTheLengthBigEndian) {
  TKOVEBaseMessage frame;
  frame.SetMType(17);
  frame.SetBody(std::string(300, 'x'));
  const std::string bytes = frame.Encode();
  ASSERT_EQ(bytes.size(), 306u);
  // 300 is 0x012C, so the length goes out as 00 00 01 2C. The version was not set here, so the
  // leading 03 is the default.
  EXPECT_EQ(bytes.substr(0, 6), "\x03\x11\x00\x00\x01\x2C"s);
  EXPECT_EQ(TKOVEBaseMessage(bytes).Body(), std::string(300, 'x'));
}

TEST(MessageFrame, RefusesWhatIsNotAFrame) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  const std::string e = "ERROR in TKOVEBaseMessage.Decode(): ";
  // A bare six-byte header is still too short: at least one body byte must follow. In the quoted
  // bytes, control and high bytes appear as =XX, and $ and ~ as underscores. Version and type are
  // read unsigned (FF is 255) but the length signed: 80 00 00 05 gives -2147483648 + 5 =
  // -2147483643.
  const Case cases[] = {
      {"", e + "bad KOVE header length #0 in message []"},
      {kRejectFrame.substr(0, 1), e + "bad KOVE header length #1 in message [=03]"},
      {kRejectFrame.substr(0, 2), e + "bad KOVE header length #2 in message [=03=06]"},
      {kRejectFrame.substr(0, 3), e + "bad KOVE header length #3 in message [=03=06=00]"},
      {kRejectFrame.substr(0, 4), e + "bad KOVE header length #4 in message [=03=06=00=00]"},
      {kRejectFrame.substr(0, 5), e + "bad KOVE header length #5 in message [=03=06=00=00=00]"},
      {kRejectFrame.substr(0, 6),
       e + "bad KOVE header length #6 in message [=03=06=00=00=00=05]"},
      {"\x03\x06$~\x00\xE9"s, e + "bad KOVE header length #6 in message [=03=06__=00=E9]"},
      {"\x02\x06\x00\x00\x00\x05Res=0"s, e + "bad KOVE message version #2"},
      {"\xFF\x06\x00\x00\x00\x05Res=0"s, e + "bad KOVE message version #255"},
      {"\x03\x00\x00\x00\x00\x05Res=0"s, e + "bad KOVE message type #0"},
      {"\x03\x27\x00\x00\x00\x05Res=0"s, e + "bad KOVE message type #39"},
      {"\x03\xC8\x00\x00\x00\x05Res=0"s, e + "bad KOVE message type #200"},
      {"\x03\x06\x00\x00\x00\x06Res=0"s, e + "bad KOVE message length #6"},
      {"\x03\x06\x00\x00\x00\x04Res=0"s, e + "bad KOVE message length #4"},
      {"\x03\x06\x80\x00\x00\x05Res=0"s, e + "bad KOVE message length #-2147483643"},
      {"\x03\x06\xFF\xFF\xFF\xFFRes=0"s, e + "bad KOVE message length #-1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadError(c.bytes), c.error) << c.error;
}

TEST(MessageFrame, AcceptsEveryTypeFromOneTo38) {
  // Both ends of the range and one type inside it; the neighbours 0 and 39 are refused in the test
  // above.
  for (int type : {1, 29, 38}) {
    // The literal is split before A because A is a hex digit and would otherwise be taken into the
    // escape \x01.
    const std::string bytes = "\x03"s + static_cast<char>(type) + "\x00\x00\x00\x01" "A"s;
    TKOVEBaseMessage frame(bytes);
    EXPECT_EQ(frame.MType(), type);
    EXPECT_EQ(frame.Body(), "A");
  }
}

}  // namespace
}  // namespace serverlink
