/*
 * Checks the helpers that describe the system, its folders and its screen. Where a result depends
 * on the machine, the test supplies the input itself, as OS facts, an address table source, a data
 * root or screen rectangles, and compares exact results. The calls that do ask the running system
 * are checked for their shape or for answers that need no network.
 */
#include "foundation/systemhelpers.h"

#include <gtest/gtest.h>

#include <regex>

#include "foundation/error.h"
#include "support/tempfolder.h"

namespace {

using platform::Ipv4;

TEST(SystemHelpers, OsTextHasTheVersionShape) {
  platform::OsFacts facts{"Linux", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1", "x86_64",
                          {6, 1, 0}};
  EXPECT_EQ(OsTextOf(facts),
            "Linux 6.1.0-18-amd64 Version 6.1 Build 0 #1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1");

  // The text of the running machine differs from host to host, so only its pattern is checked.
  const std::string text = UT_GetOS();
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(Linux \S+ Version \d+\.\d+ Build \d+ .+)"))) << text;
}

TEST(SystemHelpers, AddressTableFaultsRaiseTheirTexts) {
  using Fault = platform::AddressTableRead::Fault;
  const std::pair<Fault, const char*> cases[] = {
      {Fault::Listing, "GetAddressTable(): Error: 12"},
      {Fault::Row, "GetAddressTable(): Error2: 19"},
  };
  for (const auto& [fault, text] : cases) {
    // The init capture gives the lambda its own copy of the fault; before C++20 a structured
    // binding cannot be captured by its plain name.
    platform::setAddressTableSource([fault = fault] {
      platform::AddressTableRead read;
      read.fault = fault;
      read.code = fault == Fault::Listing ? 12 : 19;
      return read;
    });
    try {
      GetAddressTable();
      ADD_FAILURE() << "no error for " << text;
    } catch (const foundation::Error& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
  // The source is global, so it is cleared before other tests read the address table.
  platform::setAddressTableSource({});
}

TEST(SystemHelpers, IpFromHost) {
  EXPECT_EQ(UT_GetIPFromHost("localhost"), "127.0.0.1");
  EXPECT_EQ(UT_GetIPFromHost("127.0.0.9"), "127.0.0.9");
  // Too long a label to be queried: fails at once, without a packet.
  EXPECT_EQ(UT_GetIPFromHost(std::string(64, 'a') + ".invalid"), "");
  // An empty name and a failed lookup give the same empty string, so the caller cannot tell them
  // apart by the result.
  EXPECT_EQ(UT_GetIPFromHost(""), "");
}

TEST(SystemHelpers, FoldersFollowTheDataRoot) {
  testsupport::ScopedEnv root("QUORVANE_DATA_ROOT", "/srv/q/");
  // The slash ending the data root is dropped here, while the two folders below end in one, so a
  // file name can be appended to them directly.
  EXPECT_EQ(UT_GetCommonApplFolder(), "/srv/q");
  EXPECT_EQ(UT_GetCommonAppAgentFolder(), "/srv/q/quorvane/ConferenceHovrel/");
  EXPECT_EQ(UT_GetCommonAppClientFolder(), "/srv/q/quorvane/Client/");
}

TEST(SystemHelpers, IsStrANumber) {
  // The empty string counts as a number, so callers that need a digit must test for it themselves.
  // The last text has its length given, so that the zero byte between 1 and 2 is part of it.
  const std::pair<std::string, bool> cases[] = {
      {"", true},    {"0123456789", true}, {"12a", false},     {" 1", false},
      {"-1", false}, {"1.5", false},       {"\xB2", false},    {std::string("1\0" "2", 3), false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(UT_IsStrANumber(text), expected) << text;
}

TEST(SystemHelpers, PointInRectIncludesAllFourEdges) {
  // Built from two corner points, a QRect contains both: x runs from 10 to 30 and the width is 21.
  const QRect rect(QPoint(10, 20), QPoint(30, 40));
  const std::pair<QPoint, bool> cases[] = {
      {{10, 20}, true},  {{30, 40}, true},  {{30, 20}, true},  {{10, 40}, true}, {{20, 30}, true},
      {{9, 30}, false},  {{31, 30}, false}, {{20, 19}, false}, {{20, 41}, false},
  };
  for (const auto& [point, expected] : cases)
    EXPECT_EQ(UT_PointInRect(point, rect), expected) << point.x() << "," << point.y();
}

TEST(SystemHelpers, Utf8ToIsoKeepsHighBytes) {
  const std::string bytes("caf\xE9 \xA7\xA3\x99 \xC3\xA9\0end", 14);
  // The function returns its input unchanged: the pair C3 A9 stays two bytes, and the zero byte
  // does not end the text.
  EXPECT_EQ(UTF8ToISO_8859_1(bytes), bytes);
}

TEST(SystemHelpers, TaskBarFromScreenStrips) {
  const QRect screen(0, 0, 1920, 1080);
  struct Case {
    QRect available;
    int edge;
    QRect bar;
  };
  // The thickest strip wins and spans the whole screen side. With 28 rows free above and 1080 -
  // 1040 = 40 below, the bar is at the bottom; at 40 each, bottom wins as well. With 24 above and
  // 64 at the right, the bar is 64 wide and the full 1080 high.
  const Case cases[] = {
      {QRect(0, 0, 1920, 1040), TaskBarBottom, QRect(0, 1040, 1920, 40)},
      {QRect(0, 32, 1920, 1048), TaskBarTop, QRect(0, 0, 1920, 32)},
      {QRect(64, 0, 1856, 1080), TaskBarLeft, QRect(0, 0, 64, 1080)},
      {QRect(0, 0, 1870, 1080), TaskBarRight, QRect(1870, 0, 50, 1080)},
      {QRect(0, 28, 1920, 1012), TaskBarBottom, QRect(0, 1040, 1920, 40)},  // wider of two
      {QRect(0, 40, 1920, 1000), TaskBarBottom, QRect(0, 1040, 1920, 40)},  // tie
      {QRect(0, 24, 1856, 1056), TaskBarRight, QRect(1856, 0, 64, 1080)},
  };
  for (const Case& c : cases) {
    std::optional<TaskBarPlace> place = TaskBarFromScreen(screen, c.available);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(place->edge, c.edge);
    EXPECT_EQ(place->rect, c.bar);
  }
  EXPECT_FALSE(TaskBarFromScreen(screen, screen).has_value());

  const QRect second(1920, 0, 1280, 1024);  // a screen right of another
  std::optional<TaskBarPlace> place = TaskBarFromScreen(second, QRect(1920, 0, 1280, 994));
  ASSERT_TRUE(place.has_value());
  // The bar keeps the screen's own offset: x stays 1920, and 1024 - 994 leaves a height of 30.
  EXPECT_EQ(place->rect, QRect(1920, 994, 1280, 30));
}

TEST(SystemHelpers, FindTaskBarWithoutScreenLeavesRectAlone) {
  QRect rect(1, 2, 3, 4);
  // Bottom is also a genuine answer, so the edge alone does not tell whether a bar was found.
  EXPECT_EQ(UT_FindTaskBar(rect), TaskBarBottom);
  EXPECT_EQ(rect, QRect(1, 2, 3, 4));
}

}  // namespace
