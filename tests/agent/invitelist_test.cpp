// The request lists' records and the balloon's text.
#include "agent/invitelist.h"

#include <gtest/gtest.h>

namespace {

using invitelist::ReducedMessage;
using invitelist::WrapLines;

TEST(ReducedMessage, TrimsAndDropsTheTrailingLineBreaks) {
  // Blanks between the trailing breaks go too: "Hi \r\n \r\n" becomes "Hi". A break inside the
  // text stays.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {" \t ", ""}, {"\r\n\r\n", ""}, {"  Hi  ", "Hi"}, {"Hi\r\n\r\n", "Hi"},
      {"Hi\r\nthere\r\n", "Hi\r\nthere"}, {"Hi \r\n \r\n", "Hi"}};
  for (const auto& [message, reduced] : cases) EXPECT_EQ(ReducedMessage(message), reduced) << message;
}

TEST(WrapLines, BreaksAtBlanksWithinTheWidth) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(WrapLines("short", 60), Lines{"short"});
  // The width is inclusive: "aaa bbb" is exactly 7 characters and stays on one line. The blank or
  // tab at which a line breaks is dropped.
  EXPECT_EQ(WrapLines("aaa bbb ccc", 7), (Lines{"aaa bbb", "ccc"}));
  EXPECT_EQ(WrapLines("aaa\tbbb ccc", 5), (Lines{"aaa", "bbb", "ccc"}));
  EXPECT_EQ(WrapLines("one\r\ntwo", 60), (Lines{"one", "two"}));
  EXPECT_EQ(WrapLines("abcdefghij klm", 4), (Lines{"abcdefghij", "klm"})) << "a long word stays whole";
  EXPECT_EQ(WrapLines("abcdefghij", 4), Lines{"abcdefghij"});
}

TEST(BalloonText, EscapesEveryPartAndKeepsBlanksTogether) {
  const QString text = invitelist::BalloonText(QStringLiteral("pic.bmp"), QString(), QStringLiteral("<b>bob</b>"),
                                               QStringLiteral(" wrote:"), QStringLiteral("a <i>b</i>"));
  // The markup in the name is escaped, and the leading blank of " wrote:" becomes a non-breaking
  // one, so the name and the word stay together.
  EXPECT_TRUE(text.contains(QStringLiteral("&lt;b&gt;bob&lt;/b&gt;&nbsp;wrote:")));
  EXPECT_TRUE(text.contains(QStringLiteral("a&nbsp;&lt;i&gt;b&lt;/i&gt;</p>")));
  EXPECT_FALSE(text.contains(QStringLiteral("<i>")));
}

TEST(InviteRows, KeepsOneRowPerIdAndNoneForABlankUser) {
  invitelist::TInviteRows rows;
  EXPECT_TRUE(rows.add({7, "bob", "", 0, false}));
  // The id decides, not the user: the second 7 is turned away although its name differs.
  EXPECT_FALSE(rows.add({7, "bob again", "", 0, false}));
  EXPECT_FALSE(rows.add({8, "  ", "", 0, false}));
  EXPECT_TRUE(rows.add({9, "carol", "", 0, false}));
  EXPECT_EQ(rows.remove(42), -1);
  // remove gives the index the row had, or -1 for an unknown id. Carol's row then moves up from 1
  // to 0.
  EXPECT_EQ(rows.remove(7), 0);
  EXPECT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.find(9), 0);
}

}  // namespace
