#pragma once

#include <QString>

#include <array>
#include <string>
#include <vector>

// The media client's static routes as the expert setup's route table shows
// them: one route a row, host, net mask and gateway. They are stored as
// three lists, one for each column, every entry followed by ",".
namespace routetable {

using Row = std::array<QString, 3>;

struct Lists {
  std::string host, mask, gateway;
};

// Row k holds entry k of each list; the table has one row more than the host
// list has entries.
std::vector<Row> FromLists(const Lists& stored);

// Why the rows cannot be stored, naming the first row that is filled only in
// part or holds a cell that is not a dotted IPv4 address; empty when they can.
QString Refusal(const std::vector<Row>& rows);

// Each column's cells, each followed by ","; wholly empty rows add nothing.
Lists ToLists(const std::vector<Row>& rows);

}  // namespace routetable
