#pragma once

#include <string>

// Base64 of 8-bit byte strings, standard alphabet with "=" padding and no line
// breaks. The decoder is as tolerant as the peers that wrote the stored texts:
// it insists only on a length divisible by 4.
std::string B64Encode(const std::string& bytes);

// Raises foundation::Error("Base64: Incorrect string format") for a length that
// is not a multiple of 4; a character outside the alphabet reads as '/' (63).
std::string B64Decode(const std::string& text);
