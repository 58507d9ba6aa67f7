/*
 * Checks the record as lines of name=value: what is formatted must parse back unchanged, broken
 * text must give no record at all, and the file written must be private.
 */
#include "tools/media-client/record.h"

#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using mediaclient::formatRecord;
using mediaclient::parseRecord;
using mediaclient::Record;

TEST(MediaClientRecord, EveryByteSurvivesOneLine) {
  std::string all;
  // All 256 byte values, the zero byte, newline and percent sign among them.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  Record record;
  record.add("user", "a b=c%");
  record.add("password", all);
  record.add("pin", "");
  const std::string text = formatRecord(record);
  EXPECT_EQ(text.substr(0, text.find('\n', 0) + 1), "user=a b=c%25\n");
  // Three fields give three newlines, so the one inside the password must have been escaped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  const auto back = parseRecord(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->value("user"), "a b=c%");
  EXPECT_EQ(back->value("password"), all);
  EXPECT_EQ(back->value("pin"), "");
  EXPECT_EQ(back->value("room"), std::nullopt);
}

TEST(MediaClientRecord, BrokenTextGivesNothing) {
  // The last text shows that hex digits in lower case are refused.
  for (const std::string text : {"user=a", "user=a\nroom", "user=%4\n", "user=%G1\n", "=a\n", "user=%a3\n"}) {
    EXPECT_FALSE(parseRecord(text).has_value()) << text;
  }
}

TEST(MediaClientRecord, FileIsPrivateAndReplacedWhole) {
  testsupport::TempFolder dir;
  // Longer than the new record, so any remainder of it would show.
  dir.write("record.txt", "an older record that is longer than the new one\n");
  Record record;
  record.add("form", "plain");
  ASSERT_TRUE(mediaclient::writeRecordFile(dir.file("record.txt"), record));
  EXPECT_EQ(dir.read("record.txt"), "form=plain\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("record.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(mediaclient::writeRecordFile(dir.file("no/such/folder/record.txt"), record));
}

}  // namespace
