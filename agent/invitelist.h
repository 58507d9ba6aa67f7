#pragma once

#include <QString>

#include <string>
#include <vector>

#include "foundation/datetime.h"

// The contact requests one of the two request windows lists, one record per
// row in row order, and the texts their message balloon shows.
namespace invitelist {

struct TInviteRow {
  int id = -1;          // the other user's database id, the row's key
  std::string user;     // the name as the server sent it
  std::string message;  // reduced (see ReducedMessage); empty for none
  TDateTime time = 0;
  bool locked = false;  // received requests only
};

// Trimmed, without the line breaks at its end; empty when blank.
std::string ReducedMessage(const std::string& message);

// Breaks each line at blanks and tabs so that none is longer than `width`
// where a break is possible.
std::vector<std::string> WrapLines(const std::string& text, int width);

// The balloon's rich text from plain parts: each escaped, blanks made
// unbreakable, the message's wrapped lines joined by line breaks. `before`
// and `after` surround the user's name in the bold heading.
QString BalloonText(const QString& picture, const QString& before, const QString& user, const QString& after,
                    const QString& message);

class TInviteRows {
 public:
  const std::vector<TInviteRow>& rows() const { return _rows; }
  int size() const { return static_cast<int>(_rows.size()); }
  // The row of that id, -1 when not listed.
  int find(int id) const;
  // False when the user is blank or the id is listed already.
  bool add(TInviteRow row);
  // The row removed, -1 when not listed.
  int remove(int id);
  TInviteRow* at(int row) { return row >= 0 && row < size() ? &_rows[row] : nullptr; }
  void clear() { _rows.clear(); }

 private:
  std::vector<TInviteRow> _rows;
};

}  // namespace invitelist
