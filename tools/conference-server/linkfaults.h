#pragma once

#include <chrono>
#include <cstdint>

// Switches that make a connection misbehave on purpose, so that tests can see
// how an agent copes with a broken server.

namespace conference {

struct LinkFaults {
  bool withholdAcks = false;              // data frames are taken but never acknowledged
  std::chrono::milliseconds ackDelay{0};  // acknowledgements leave this much later
  bool closeInsteadOfAck = false;         // a data frame closes the connection, unacknowledged
  bool duplicateAcks = false;             // every acknowledgement is written twice
  bool singleByteChunks = false;          // every byte goes on its own, a millisecond apart
  bool pinging = true;                    // false: the server's pings stop
  // Not 0: data frames holding a message of this type are taken but never
  // acknowledged; every other frame is.
  std::int32_t withholdAckOfType = 0;

  bool operator==(const LinkFaults&) const = default;
};

// One frame that breaks a rule of the transport.
enum class BadFrame {
  CheckWord,          // a data frame whose check word does not match
  NegativeLength,     // a header whose length word is negative
  HugeLength,         // a header announcing more than any payload may hold
  CorruptCompressed,  // the compression bit over bytes that are no zlib stream
};

}  // namespace conference
