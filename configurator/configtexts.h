#pragma once

#include <QString>

#include <string_view>

// The configurator's own text table: 408 texts in five columns, element
// 5 x id + column. Columns 0 to 3 are English, Italian, Spanish and French;
// column 4 is a draft column that no language index selects. Every entry is
// filled and in code page 1252.
inline constexpr int kConfigTextCount = 408;
inline constexpr int kConfigColumns = 5;

// The stored bytes of one element; empty outside the table.
std::string_view MSG_ConfigStr(int element);

// Text `id` in language column `language` (0..3), as a control shows it; a
// column outside the table reads English, an id outside it is empty.
QString ConfigText(int id, int language);
