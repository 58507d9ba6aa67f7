/*
 * Checks the functions between the stored routes and the table, without a window or files.
 * FromLists turns three comma-separated texts into rows to edit, and ToLists turns rows back into
 * such texts. Refusal judges the rows before they are stored and returns an empty text when
 * nothing is wrong.
 */
#include "configurator/routingpage.h"

#include <gtest/gtest.h>

namespace {

using routetable::Lists;
using routetable::Row;

TEST(RouteTable, EachStoredEntryIsARowAndOneEmptyRowFollows) {
  struct Case {
    const char* name;
    Lists stored;
    std::vector<Row> rows;
  };
  // The lists are matched by position, and a missing entry leaves its cell empty. A trailing comma
  // adds an empty entry, so two saved routes give two rows, one for that entry and the closing
  // empty one: four in all.
  const Case cases[] = {
      {"the default", {"0.0.0.0", "0.0.0.0", "0.0.0.0"}, {{"0.0.0.0", "0.0.0.0", "0.0.0.0"}, {}}},
      {"nothing stored", {"", "", ""}, {{}}},
      {"two routes as saved",
       {"10.1.0.0,10.2.0.0,", "255.255.0.0,255.255.0.0,", "10.0.0.1,10.0.0.2,"},
       {{"10.1.0.0", "255.255.0.0", "10.0.0.1"}, {"10.2.0.0", "255.255.0.0", "10.0.0.2"}, {}, {}}},
      {"fewer masks than hosts", {"10.1.0.0,10.2.0.0", "255.0.0.0", ""},
       {{"10.1.0.0", "255.0.0.0", ""}, {"10.2.0.0", "", ""}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(routetable::FromLists(c.stored), c.rows);
  }
}

TEST(RouteTable, WholeRowsAreStoredAndEmptyOnesLeftOut) {
  // The blanks around the last host are gone from the stored text.
  const std::vector<Row> rows = {{"10.1.0.0", "255.255.0.0", "10.0.0.1"}, {}, {" 10.2.0.0 ", "255.0.0.0", "10.0.0.2"}};
  EXPECT_EQ(routetable::Refusal(rows), "");
  const Lists lists = routetable::ToLists(rows);
  EXPECT_EQ(lists.host, "10.1.0.0,10.2.0.0,");
  EXPECT_EQ(lists.mask, "255.255.0.0,255.0.0.0,");
  EXPECT_EQ(lists.gateway, "10.0.0.1,10.0.0.2,");
  const Lists empty = routetable::ToLists({{}, {}});
  EXPECT_EQ(empty.host + empty.mask + empty.gateway, "");
}

TEST(RouteTable, PartRowsAndCellsThatAreNoAddressAreRefusedByRow) {
  struct Case {
    std::vector<Row> rows;
    QString refusal;
  };
  // Routes are numbered from 1 and empty rows count, so a part row after an empty one is route 2.
  const Case cases[] = {
      {{{"10.1.0.0", "255.255.0.0", "10.0.0.1"}, {"10.2.0.0", "255.255.0.0", ""}},
       "Route 2 is not complete: a route needs a host, a net mask and a gateway."},
      {{{}, {"", "", "10.0.0.1"}}, "Route 2 is not complete: a route needs a host, a net mask and a gateway."},
      {{{"10.1.0.0", "1.2.3", "10.0.0.1"}}, "Route 1: \"1.2.3\" is not a dotted IPv4 address."},
      {{{"10.1.0.0", "255.255.0.0", "gateway.example.org"}},
       "Route 1: \"gateway.example.org\" is not a dotted IPv4 address."},
      {{{"10.1.0.0", "255.255.0.0", "10.0.0.256"}}, "Route 1: \"10.0.0.256\" is not a dotted IPv4 address."},
  };
  for (const Case& c : cases) EXPECT_EQ(routetable::Refusal(c.rows), c.refusal);
}

}  // namespace
