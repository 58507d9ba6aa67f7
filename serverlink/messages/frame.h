#pragma once

#include <cstdint>
#include <string>

namespace serverlink {

// The frame of every protocol message: version byte, type byte, the body length
// as four big-endian bytes, then the body.
class TKOVEBaseMessage {
 public:
  static constexpr std::int32_t kVersion = 3;
  static constexpr int kHeaderLength = 6;

  TKOVEBaseMessage() = default;
  // Reads a received frame; raises foundation::Error when it is not one.
  explicit TKOVEBaseMessage(const std::string& bytes) { Decode(bytes); }

  void Decode(const std::string& bytes);
  // The same, taking the bytes' buffer for the body.
  void Decode(std::string&& bytes);
  // Sets MLength to the body's length, then gives header and body.
  std::string Encode();

  std::int32_t Version() const { return FVersion; }
  void SetVersion(std::int32_t value) { FVersion = value; }
  std::int32_t MType() const { return FMType; }
  void SetMType(std::int32_t value) { FMType = value; }
  const std::string& Body() const { return FBody; }
  void SetBody(const std::string& value) { FBody = value; }
  std::int32_t MLength() const { return FMLength; }
  void SetMLength(std::int32_t value) { FMLength = value; }

 private:
  // Reads and checks the header words.
  void DecodeHeader(const std::string& bytes);

  std::int32_t FVersion = kVersion;
  std::int32_t FMType = -1;
  std::string FBody;
  std::int32_t FMLength = 0;
};

}  // namespace serverlink
