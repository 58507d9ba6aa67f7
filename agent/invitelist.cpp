/*
 * Holds the list of contact requests and turns a request's message into balloon HTML. Text is cut
 * into lines while it is still plain code page bytes, and only then converted back, escaped and
 * joined. The list keeps ids unique, so an id finds at most one row.
 */
#include "agent/invitelist.h"

#include <QStringList>

#include <algorithm>

#include "foundation/utility.h"
#include "platform/codepage.h"

namespace invitelist {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// A message of nothing but blanks and line breaks comes out empty, the value that stands for no
// message.
std::string ReducedMessage(const std::string& message) {
  std::string reduced = UT_trim(message);
  while (!reduced.empty() && (reduced.back() == '\n' || reduced.back() == '\r' || IsBlank(reduced.back())))
    reduced.pop_back();
  return reduced;
}

// Width counts bytes. With width 5, "ab cde fgh" gives "ab", "cde" and "fgh". Empty text gives one
// empty line, and a final line feed adds an empty line at the end.
std::vector<std::string> WrapLines(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    while (static_cast<int>(line.size()) > width) {
      // The last blank within the width, else the first after it.
      std::size_t cut = std::string::npos;
      // Starting at index `width` lets a line be exactly that long. Index 0 is left out because a
      // cut there would yield an empty line.
      for (std::size_t i = std::min<std::size_t>(width, line.size() - 1); i > 0; --i)
        if (IsBlank(line[i])) {
          cut = i;
          break;
        }
      if (cut == std::string::npos) {
        const auto after = std::find_if(line.begin() + width, line.end(), IsBlank);
        // A word with no blank after it stays whole, longer than the width.
        if (after == line.end()) break;
        cut = static_cast<std::size_t>(after - line.begin());
      }
      lines.push_back(line.substr(0, cut));
      // The blank at the cut is dropped along with the text before it.
      line.erase(0, cut + 1);
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

QString BalloonText(const QString& picture, const QString& before, const QString& user, const QString& after,
                    const QString& message) {
  const auto fixed = [](const QString& plain) {
    return plain.toHtmlEscaped().replace(QLatin1Char(' '), QStringLiteral("&nbsp;"));
  };
  QStringList lines;
  // Wrapping comes before escaping, so entities such as &nbsp; do not count towards the 60.
  for (const std::string& line : WrapLines(platform::toCodePage(message), 60))
    lines << fixed(platform::fromCodePage(line));
  return QStringLiteral("<p align=\"left\"><img src=\"%1\"><b>&nbsp;&nbsp;").arg(picture.toHtmlEscaped()) +
         fixed(before) + fixed(user) + fixed(after) + QStringLiteral("</b><br><br>") +
         lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

int TInviteRows::find(int id) const {
  const auto it = std::find_if(_rows.begin(), _rows.end(), [id](const TInviteRow& r) { return r.id == id; });
  return it == _rows.end() ? -1 : static_cast<int>(it - _rows.begin());
}

bool TInviteRows::add(TInviteRow row) {
  if (UT_trim(row.user).empty() || find(row.id) != -1) return false;
  _rows.push_back(std::move(row));
  return true;
}

// The index is the row's position before the erase; later rows then move up by one.
int TInviteRows::remove(int id) {
  const int row = find(id);
  if (row != -1) _rows.erase(_rows.begin() + row);
  return row;
}

}  // namespace invitelist
