/*
 * Unpacks a 0x00BBGGRR number into a QColor: 0x008000 gives green 128.
 */
#include "foundation/colors.h"

namespace foundation {

QColor colorFromBgr(BgrColor value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace foundation
