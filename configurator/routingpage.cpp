/*
 * Carries routes between the store's three comma lists and a three-column grid, and back into two
 * settings files. Filling splits the lists into rows; saving gathers the cells, has Refusal check
 * them, joins them again and reloads the store. The check has to come before the joining: ToLists
 * skips blank cells column by column, so a half-filled row would shift one list against the
 * others.
 */
#include "configurator/routingpage.h"

#include "configurator/advancedsetup.h"
#include "configurator/mainwindow.h"
#include "configurator/setupwindow.h"
#include "foundation/utility.h"
#include "platform/sysinfo.h"

#include <QTableWidget>

namespace routetable {

std::vector<Row> FromLists(const Lists& stored) {
  StringList columns[3];
  UT_Split(stored.host, ',', columns[0], true);
  UT_Split(stored.mask, ',', columns[1], true);
  UT_Split(stored.gateway, ',', columns[2], true);
  // The extra row stays blank for typing a new route: two stored hosts give three rows. Where the
  // mask or gateway list is shorter than the host list, its cells stay empty.
  std::vector<Row> rows(columns[0].size() + 1);
  for (std::size_t r = 0; r < columns[0].size(); ++r)
    for (int c = 0; c < 3; ++c)
      if (r < columns[c].size()) rows[r][c] = fromSetting(columns[c][r]);
  return rows;
}

QString Refusal(const std::vector<Row>& rows) {
  for (std::size_t r = 0; r < rows.size(); ++r) {
    int filled = 0;
    for (const QString& cell : rows[r]) filled += cell.trimmed().isEmpty() ? 0 : 1;
    // A blank row is passed over but still counted, so the number in a message is the row's place
    // in the grid.
    if (filled == 0) continue;
    if (filled < 3)
      return QStringLiteral("Route %1 is not complete: a route needs a host, a net mask and a gateway.").arg(r + 1);
    for (const QString& cell : rows[r])
      if (!platform::parseDotted(cell.trimmed().toStdString()))
        return QStringLiteral("Route %1: \"%2\" is not a dotted IPv4 address.").arg(r + 1).arg(cell.trimmed());
  }
  return QString();
}

Lists ToLists(const std::vector<Row>& rows) {
  Lists lists;
  std::string* columns[3] = {&lists.host, &lists.mask, &lists.gateway};
  for (const Row& row : rows)
    for (int c = 0; c < 3; ++c)
      if (!row[c].trimmed().isEmpty()) *columns[c] += toSetting(row[c].trimmed()) + ",";
  return lists;
}

}  // namespace routetable

void TNon_typical_config::fillRoutes() {
  const TIniManager& store = *main_.FIniManager;
  const std::vector<routetable::Row> rows =
      routetable::FromLists({store.ROUTING.host, store.ROUTING.mask, store.ROUTING.gateway});
  route_grid->clearContents();
  route_grid->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < route_grid->rowCount(); ++r)
    for (int c = 0; c < 3; ++c) route_grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
}

void TNon_typical_config::route_addClick() { route_grid->insertRow(route_grid->rowCount()); }

void TNon_typical_config::route_deleteClick() {
  // The current row is -1 when no cell is current, and then nothing is removed.
  const int row = route_grid->currentRow();
  if (row >= 0) route_grid->removeRow(row);
}

// The routes go into both files: the store reads them from "RouteZT.ini",
// and the media client may read either.
void TNon_typical_config::route_saveClick() {
  // Rows added by route_addClick have no items until the user types in them; their cells stay
  // empty strings here and count as blank.
  std::vector<routetable::Row> rows(static_cast<std::size_t>(route_grid->rowCount()));
  for (int r = 0; r < route_grid->rowCount(); ++r)
    for (int c = 0; c < 3; ++c)
      if (const QTableWidgetItem* item = route_grid->item(r, c)) rows[static_cast<std::size_t>(r)][c] = item->text();
  const QString refusal = routetable::Refusal(rows);
  if (!refusal.isEmpty()) {
    main_.DisplayMessageBox(1, refusal, 1);
    return;
  }
  if (!FIniFile || !main_.FIniManager) return;
  const routetable::Lists lists = routetable::ToLists(rows);
  try {
    for (platform::Profile* file : {FIniFile.get(), main_.FIniManager->RouteFile.get()})
      platform::ProfileEdit(*file)
          .writeString("ROUTING", "host", lists.host)
          .writeString("ROUTING", "mask", lists.mask)
          .writeString("ROUTING", "gateway", lists.gateway)
          .commit();
    // Reading the files again brings the saved routes into the store, from which fillRoutes takes
    // its rows.
    main_.FIniManager->Load();
  } catch (const std::exception& e) {
    main_.DisplayMessageBox_(1, QStringLiteral("ERROR"), 1, fromSetting(e.what()));
  }
}
