/*
 * Checks the lookups of TVideoSize, which turn an index into a width, a height or a "WIDTHxHEIGHT"
 * text, from a list of 24 sizes or a shorter one of 4 recommended sizes. A SizeCase names the
 * method to call; ask runs it on a fresh object and returns the answer as text, so that numbers
 * and texts share one table. The parameterized test probes single indexes, and a second test walks
 * the list in order.
 */
#include "configurator/videosize.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using configurator::TVideoSize;

struct SizeCase {
  const char* query;
  int argument;
  bool found;
  std::string result;  // a number or a text, as written
};

// The starting values 12345 and "unset" reveal an output that was not written: a refused
// GetWidth(24) must still replace the number to give "-1". While text is "unset" the number is
// returned, so a misspelled query yields false and "12345".
std::pair<bool, std::string> ask(const std::string& query, int argument) {
  TVideoSize sizes;
  int number = 12345;
  std::string text = "unset";
  bool found = false;
  if (query == "GetWidth") found = sizes.GetWidth(argument, number);
  if (query == "GetHeight") found = sizes.GetHeight(argument, number);
  if (query == "GetRecommendedWidth") found = sizes.GetRecommendedWidth(argument, number);
  if (query == "GetRecommendedHeight") found = sizes.GetRecommendedHeight(argument, number);
  if (query == "GetSizeText") found = sizes.GetSizeText(argument, text);
  if (query == "GetRecommendedSizeText") found = sizes.GetRecommendedSizeText(argument, text);
  return {found, text == "unset" ? std::to_string(number) : text};
}

class VideoSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(VideoSizes, Answer) {
  const auto [found, result] = ask(GetParam().query, GetParam().argument);
  EXPECT_EQ(found, GetParam().found);
  EXPECT_EQ(result, GetParam().result);
}

// Index 23 is the last size and 24 the first one refused; for the recommended list these are 3 and
// 4.
INSTANTIATE_TEST_SUITE_P(
    Table, VideoSizes,
    testing::Values(SizeCase{"GetWidth", 6, true, "352"}, SizeCase{"GetHeight", 6, true, "288"},
                    SizeCase{"GetWidth", 23, true, "1920"}, SizeCase{"GetHeight", 23, true, "1072"},
                    SizeCase{"GetWidth", 20, true, "720"}, SizeCase{"GetWidth", 0, true, "64"},
                    SizeCase{"GetWidth", 24, false, "-1"}, SizeCase{"GetHeight", 24, false, "-1"},
                    SizeCase{"GetWidth", -1, false, "-1"},
                    SizeCase{"GetRecommendedWidth", 0, true, "176"}, SizeCase{"GetRecommendedWidth", 1, true, "320"},
                    SizeCase{"GetRecommendedWidth", 2, true, "352"}, SizeCase{"GetRecommendedWidth", 3, true, "640"},
                    SizeCase{"GetRecommendedHeight", 3, true, "480"},
                    SizeCase{"GetRecommendedWidth", 4, false, "-1"}, SizeCase{"GetRecommendedHeight", -1, false, "-1"},
                    SizeCase{"GetSizeText", 6, true, "352x288"}, SizeCase{"GetSizeText", 24, false, "-1x-1"},
                    SizeCase{"GetSizeText", -1, false, "-1x-1"},
                    SizeCase{"GetRecommendedSizeText", 3, true, "176x144"},
                    SizeCase{"GetRecommendedSizeText", 4, false, "-1x-1"},
                    SizeCase{"GetRecommendedSizeText", 24, false, "-1x-1"}),
    [](const testing::TestParamInfo<SizeCase>& info) {
      // GoogleTest allows only letters, digits and underscores here, so -1 becomes "minus1", as in
      // GetWidth_minus1. Names must also be unique: a query and argument pair may not appear twice
      // in the table.
      std::string arg = info.param.argument < 0 ? "minus" + std::to_string(-info.param.argument)
                                                : std::to_string(info.param.argument);
      return std::string(info.param.query) + "_" + arg;
    });

TEST(VideoSizes, ListingsOverTheTable) {
  TVideoSize sizes;
  std::vector<std::string> recommended, all;
  for (int i = 0; i < 24; ++i) {
    std::string text;
    // Succeeds for i from 0 to 3; from 4 on the answer is skipped, and the next call overwrites
    // text.
    if (sizes.GetRecommendedSizeText(i, text)) recommended.push_back(text);
    ASSERT_TRUE(sizes.GetSizeText(i, text));
    all.push_back(text);
  }
  EXPECT_EQ(recommended, (std::vector<std::string>{"176x144", "320x240", "352x288", "640x480"}));
  ASSERT_EQ(all.size(), 24u);
  EXPECT_EQ(all[19], "1088x816");
  EXPECT_EQ(all[20], "720x576");
  EXPECT_EQ(all.back(), "1920x1072");
}

}  // namespace
