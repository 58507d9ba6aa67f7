/*
 * Converts a message frame to bytes and back. Both Decode overloads let DecodeHeader check the
 * header against the whole input before they touch the body, and Encode works the length out
 * afresh.
 */
#include "serverlink/messages/frame.h"

#include "foundation/error.h"
#include "foundation/utility.h"
#include "serverlink/messages/messagetypes.h"

namespace serverlink {

namespace {

const char kPrefix[] = "ERROR in TKOVEBaseMessage.Decode(): ";

}  // namespace

void TKOVEBaseMessage::DecodeHeader(const std::string& bytes) {
  // At least one body byte is required: six bytes are refused, seven go on to the next checks.
  if (bytes.size() <= static_cast<std::size_t>(kHeaderLength))
    throw foundation::Error(std::string(kPrefix) + "bad KOVE header length #" +
                            std::to_string(bytes.size()) + " in message [" + UT_printable(bytes) +
                            "]");
  // Plain char may be signed; without the cast a byte of 0xFF would read as -1.
  const auto byte = [&bytes](int i) { return static_cast<std::uint8_t>(bytes[i]); };
  FVersion = byte(0);
  FMType = byte(1);
  // A length with the top bit set is held negative, as the peers read it.
  FMLength = static_cast<std::int32_t>(std::uint32_t{byte(2)} << 24 | std::uint32_t{byte(3)} << 16 |
                                       std::uint32_t{byte(4)} << 8 | std::uint32_t{byte(5)});
  if (FVersion != kVersion)
    throw foundation::Error(std::string(kPrefix) + "bad KOVE message version #" +
                            std::to_string(FVersion));
  if (FMType < kFirstMessageType || FMType > kLastMessageType)
    throw foundation::Error(std::string(kPrefix) + "bad KOVE message type #" +
                            std::to_string(FMType));
  // Added in 64 bits, since a length near the 32-bit maximum would overflow. The match is exact:
  // length 10 needs 16 bytes in all.
  if (std::int64_t{FMLength} + kHeaderLength != static_cast<std::int64_t>(bytes.size()))
    throw foundation::Error(std::string(kPrefix) + "bad KOVE message length #" +
                            std::to_string(FMLength));
}

void TKOVEBaseMessage::Decode(const std::string& bytes) {
  DecodeHeader(bytes);
  FBody = bytes.substr(kHeaderLength);
}

void TKOVEBaseMessage::Decode(std::string&& bytes) {
  DecodeHeader(bytes);
  // Runs only after the checks, so a refused frame leaves the caller's string intact.
  bytes.erase(0, kHeaderLength);
  FBody = std::move(bytes);
}

std::string TKOVEBaseMessage::Encode() {
  FMLength = static_cast<std::int32_t>(FBody.size());
  const auto length = static_cast<std::uint32_t>(FMLength);
  std::string bytes;
  bytes.reserve(kHeaderLength + FBody.size());
  bytes += static_cast<char>(FVersion & 0xFF);
  bytes += static_cast<char>(FMType & 0xFF);
  // Highest byte first: a body of 300 bytes gives 0, 0, 1, 44.
  for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(length >> shift & 0xFF);
  bytes += FBody;
  return bytes;
}

}  // namespace serverlink
