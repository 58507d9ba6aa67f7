/*
 * Checks that colorFromBgr takes red from the lowest byte and blue from the third.
 */
#include "foundation/colors.h"

#include <gtest/gtest.h>

namespace {

using foundation::colorFromBgr;

TEST(Colors, BgrValuesHaveRedInTheLowByte) {
  EXPECT_EQ(colorFromBgr(0xC08000), QColor(0x00, 0x80, 0xC0));
  EXPECT_EQ(colorFromBgr(0xE9E9E9), QColor(0xE9, 0xE9, 0xE9));
  EXPECT_EQ(colorFromBgr(foundation::clRed), QColor(Qt::red));
  EXPECT_EQ(colorFromBgr(foundation::clBlue), QColor(Qt::blue));
  EXPECT_EQ(colorFromBgr(foundation::clGreen), QColor(0, 0x80, 0));
  // The top byte 0x12 is dropped; 0x78 is red, 0x56 green, 0x34 blue.
  EXPECT_EQ(colorFromBgr(0x12345678), QColor(0x78, 0x56, 0x34));
}

}  // namespace
