#pragma once

// The rows behind foundation/texts.h. One row per id, columns in language
// order; a column left out or empty shows the English text, so a translation
// is added by filling in its column of the row.

#include "foundation/texts.h"

#include <cstddef>
#include <span>

template <typename Char>
struct TextRow {
  int id;
  const Char* text[language::kCount];
};

template <typename Char>
struct TextTable {
  int firstId;
  std::span<const TextRow<Char>> rows;
};

// True when row i has the id firstId + i and an English text; each table
// asserts it, so a lost or doubled row stops the build.
template <typename Char, std::size_t N>
constexpr bool rowsInOrder(const TextRow<Char> (&rows)[N], int firstId) {
  for (std::size_t i = 0; i < N; ++i)
    if (rows[i].id != firstId + static_cast<int>(i) || rows[i].text[language::English] == nullptr) return false;
  return true;
}

// 8-bit entries are in the system code page.
extern const TextTable<char> kStateTexts;        // MSG_KOVEAgentStr
extern const TextTable<char16_t> kMessageTexts;  // MSG_LKoveMsgStr
extern const TextTable<char> kHintTexts;         // MSG_KoveButtHintStr
