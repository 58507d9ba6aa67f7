#pragma once

#include <QColor>

#include <cstdint>

namespace foundation {

// Colours as the windows and skins give them: 0x00BBGGRR, red in the low byte.
using BgrColor = std::uint32_t;

inline constexpr BgrColor clBlack = 0x000000;
inline constexpr BgrColor clRed = 0x0000FF;
inline constexpr BgrColor clGreen = 0x008000;
inline constexpr BgrColor clBlue = 0xFF0000;
inline constexpr BgrColor clWhite = 0xFFFFFF;

// The one place where such a value becomes a Qt colour; the top byte is ignored.
QColor colorFromBgr(BgrColor value);

}  // namespace foundation
