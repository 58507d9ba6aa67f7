#include "agent/chathistoryscan.h"

#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace chathistory {
namespace {

// What the XML reader gives back, in the code page, for each form this program
// writes: a byte that stands for itself, or a reference. A form the reader would
// read as another byte (a code page character that maps back elsewhere) has
// no entry, so a file holding it is not taken as written by this program.
struct FormReadings {
  std::array<int, 256> plain{};  // the code page byte, -1 for none
  std::vector<std::pair<std::string, char>> references;
  explicit FormReadings(const std::array<std::string, 256>& forms) {
    plain.fill(-1);
    for (int b = 0; b < 256; ++b) {
      const std::string& form = forms[b];
      if (form.empty()) continue;
      std::string back;
      platform::appendToCodePage(back, platform::fromCodePage(std::string(1, static_cast<char>(b))));
      if (back != std::string(1, static_cast<char>(b))) continue;
      if (form.size() == 1) plain[static_cast<unsigned char>(form[0])] = b;
      else references.emplace_back(form, static_cast<char>(b));
    }
  }
};

const FormReadings& contentReadings() {
  static const FormReadings readings(contentForms());
  return readings;
}
const FormReadings& attributeReadings() {
  static const FormReadings readings(attributeForms());
  return readings;
}

// A file read ahead a buffer at a time.
class FileBytes {
 public:
  explicit FileBytes(int fd) : fd_(fd) {}
  // At least `n` bytes ahead, fewer only at the end of the file; false when it cannot be read.
  bool fill(std::size_t n) {
    if (buffer_.size() - at_ >= n) return true;
    buffer_.erase(0, at_);
    at_ = 0;
    while (buffer_.size() < n) {
      const std::size_t had = buffer_.size();
      buffer_.resize(had + kChunk);
      const ssize_t got = ::read(fd_, buffer_.data() + had, kChunk);
      buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;
    }
    return true;
  }
  std::string_view ahead() const { return std::string_view(buffer_).substr(at_); }
  void skip(std::size_t n) {
    at_ += n;
    offset_ += static_cast<off_t>(n);
  }
  off_t offset() const { return offset_; }
  // Skips `text` when it comes next.
  bool take(std::string_view text) {
    if (!fill(text.size())) return false;
    if (!ahead().starts_with(text)) {
      if (text.starts_with(ahead())) cutShort_ = true;
      return false;
    }
    skip(text.size());
    return true;
  }
  bool atEnd() { return fill(1) && ahead().empty(); }
  // The file ended where what was read could still have gone on as expected.
  bool cutShort() const { return cutShort_; }
  void endedInside() { cutShort_ = true; }

 private:
  int fd_;
  bool cutShort_ = false;
  std::string buffer_;
  std::size_t at_ = 0;
  off_t offset_ = 0;
};

constexpr std::size_t kLongestReference = 16;
// Values but the message are short in any history this program writes.
constexpr std::size_t kLongestValue = 4096;

// A value's text up to the next '<' (and `end`), its forms read back into
// `value` up to `keep` bytes; `read` counts the bytes read back. False for a
// form this program does not write, or more than `limit` bytes.
bool scanValue(FileBytes& in, const FormReadings& readings, char end, std::string& value, std::size_t keep,
               std::size_t limit, std::size_t& read) {
  read = 0;
  for (;;) {
    if (!in.fill(kLongestReference)) return false;
    const std::string_view ahead = in.ahead();
    if (ahead.empty()) {
      in.endedInside();
      return false;
    }
    // Markup has no plain form: the first byte without one ends the run.
    const std::array<int, 256>& plain = readings.plain;
    std::size_t n = 0;
    for (; n < ahead.size() && read + n < keep; ++n) {
      const int b = plain[static_cast<unsigned char>(ahead[n])];
      if (b < 0) break;
      value += static_cast<char>(b);
    }
    while (n < ahead.size() && plain[static_cast<unsigned char>(ahead[n])] >= 0) ++n;
    read += n;
    in.skip(n);
    if (read > limit) return false;
    if (n == ahead.size()) continue;
    if (ahead[n] == '<' || ahead[n] == end) return true;
    if (ahead[n] != '&') return false;
    if (!in.fill(kLongestReference)) return false;
    const std::string_view rest = in.ahead();
    const auto form = std::find_if(readings.references.begin(), readings.references.end(),
                                   [&](const auto& r) { return rest.starts_with(r.first); });
    if (form == readings.references.end()) return false;
    if (read < keep) value += form->second;
    ++read;
    in.skip(form->first.size());
  }
}

// "\t\t<name>value</name>\r\n" or, empty, "\t\t<name/>\r\n". With `span`, a
// value of more than `keep` bytes keeps that many and where it lies.
bool scanElement(FileBytes& in, std::string_view name, std::string& value, std::size_t keep,
                 std::optional<FileSpan>* span = nullptr,
                 const std::shared_ptr<const OpenFile>& file = {}) {
  if (!in.take("\t\t<") || !in.take(name)) return false;
  if (in.take("/>\r\n")) return true;
  if (!in.take(">")) return false;
  const off_t at = in.offset();
  std::size_t read = 0;
  if (!scanValue(in, contentReadings(), '<', value, keep, span ? SIZE_MAX : keep, read) || read == 0) return false;
  if (read > keep) *span = FileSpan{file, at, in.offset() - at};
  return in.take("</") && in.take(name) && in.take(">\r\n");
}

// Only what XML allows after the root may follow it: blanks, comments and
// processing instructions.
bool onlyMiscFollows(FileBytes& in) {
  const auto skipPast = [&in](std::string_view end) {
    for (;;) {
      if (!in.fill(end.size())) return false;
      const std::string_view ahead = in.ahead();
      if (ahead.size() < end.size()) return false;
      const std::size_t found = ahead.find(end);
      if (found != std::string_view::npos) {
        in.skip(found + end.size());
        return true;
      }
      in.skip(ahead.size() - end.size() + 1);
    }
  };
  for (;;) {
    if (!in.fill(6)) return false;
    const std::string_view ahead = in.ahead();
    if (ahead.empty()) return true;
    if (ahead[0] == ' ' || ahead[0] == '\t' || ahead[0] == '\r' || ahead[0] == '\n') {
      in.skip(1);
    } else if (ahead.starts_with("<!--")) {
      in.skip(4);
      // A comment holds no "--" but at its end.
      if (!skipPast("--") || !in.take(">")) return false;
    } else if (ahead.starts_with("<?") && ahead.size() > 2 && (std::isalpha(static_cast<unsigned char>(ahead[2])) ||
                                                                ahead[2] == '_' || ahead[2] == ':')) {
      // "<?xml" begins a declaration, which only the file's start may hold.
      std::string target(ahead.substr(2, 3));
      for (char& c : target) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool declaration = target == "xml" && (ahead.size() == 5 || std::isspace(static_cast<unsigned char>(ahead[5])) ||
                                                   ahead[5] == '?');
      if (declaration || !skipPast("?>")) return false;
    } else {
      return false;
    }
  }
}

}  // namespace

Scanned scanOwnLayout(const std::shared_ptr<const OpenFile>& file) {
  FileBytes in(file->fd);
  Scanned scanned;
  Document& document = scanned.document;
  document.unread.clear();
  // The messages whole before a cut are what any reader gets back.
  const auto stopped = [&]() {
    if (!in.cutShort()) return Scanned{};
    scanned.how = Scanned::Damaged;
    scanned.error = "the file ends before its closing tag";
    return std::move(scanned);
  };
  const auto ended = [&]() {
    if (in.atEnd()) {
      scanned.how = Scanned::Whole;
      scanned.written = true;
      return std::move(scanned);
    }
    scanned.how = onlyMiscFollows(in) ? Scanned::Whole : Scanned::Damaged;
    if (scanned.how == Scanned::Damaged) scanned.error = "more follows the closing tag";
    return std::move(scanned);
  };
  std::size_t read = 0;
  if (!in.take(kHead) ||
      !scanValue(in, attributeReadings(), '"', document.unread, kLongestValue, kLongestValue, read) ||
      !in.take(kAfterUnread))
    return stopped();
  if (in.take(kEmptyEnd)) return ended();
  if (!in.take(kOpenEnd)) return stopped();
  while (!in.take(kClosingTag)) {
    Entry e;
    if (!in.take("\t<chat>\r\n") || !scanElement(in, "sender_id", e.senderId, kLongestValue) ||
        !scanElement(in, "sender_name", e.senderName, kLongestValue) ||
        !scanElement(in, "time", e.time, kLongestValue) ||
        !scanElement(in, "message", e.message, kReplayedLength, &e.messageInFile, file) ||
        !in.take("\t</chat>"))
      return stopped();
    document.entries.push_back(std::move(e));
    if (!in.take("\r\n")) return stopped();
  }
  if (document.entries.empty()) return Scanned{};
  return ended();
}

}  // namespace chathistory
