// The lines earlier runs left waiting, written into their histories at the
// next start.
#include "agent/chathistory.h"

#include <algorithm>
#include <map>
#include <utility>

using namespace chathistory;

namespace {

const char kContext[] = "CreateLoadXMLFile(): SaveMessageTOXML()";

std::map<std::string, std::vector<ChatHistory::Notice>>& noticesForLater() {
  static std::map<std::string, std::vector<ChatHistory::Notice>> notices;
  return notices;
}

std::vector<Entry> entriesOf(const KeptChatLines::Batch& batch) {
  std::vector<Entry> entries;
  for (const KeptChatLines::Line& line : batch.lines)
    entries.push_back({line.senderId, line.senderName, line.time, line.message});
  return entries;
}

// A batch whose history is as the write of it left it went in before a kill
// took the rest: its file goes.
void dropWritten(KeptChatLines::Left& left, const Voice& voice) {
  std::vector<KeptChatLines::Batch>& batches = left.batches;
  const std::size_t before = batches.size();
  std::erase_if(batches, [](const KeptChatLines::Batch& batch) {
    return batch.written && HistoryFiles::isAsWritten(batch.history, *batch.written);
  });
  std::string problem;
  if (batches.size() != before && !left.holder.keep(batches, problem))
    voice.report(kContext, "the lines written are still kept: " + problem);
}

// Each batch by its time among the lines its history holds, recorded in the
// kept file before the history takes its new file; what cannot be written
// stays as it was.
void writeInto(KeptChatLines::Left& left, HistoryFiles& files) {
  std::vector<KeptChatLines::Batch>& waiting = left.batches;
  for (std::size_t i = 0; i < waiting.size();) {
    const HistoryFiles::Record record = [&](const KeptChatLines::Written& written, std::string& problem) {
      std::vector<KeptChatLines::Batch> marked = waiting;
      marked[i].written = written;
      return left.holder.keep(marked, problem);
    };
    if (!files.merge(waiting[i].history, entriesOf(waiting[i]), waiting[i].unread, kContext, record)) {
      ++i;
      continue;
    }
    waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    std::string problem;
    if (!left.holder.keep(waiting, problem)) files.voice().report(kContext, "the lines written are still kept: " + problem);
  }
}

}  // namespace

void ChatHistory::tellWhenOpened(const std::string& path, const Notice& notice) {
  std::vector<Notice>& notices = noticesForLater()[path];
  if (std::find(notices.begin(), notices.end(), notice) == notices.end()) notices.push_back(notice);
}

std::vector<ChatHistory::Notice> ChatHistory::noticesOnOpening(const std::string& path) {
  const auto found = noticesForLater().find(path);
  if (found == noticesForLater().end()) return {};
  std::vector<Notice> notices = std::move(found->second);
  noticesForLater().erase(found);
  return notices;
}

void ChatHistory::writeKeptLines(const std::string& agentFolder, const Log& log) {
  const std::string folder = withSlash(agentFolder);
  std::vector<std::string> problems;
  std::vector<KeptChatLines::Left> left = KeptChatLines::leftByEarlierRuns(
      folder, [&folder](char kind, const std::string& history) { return isHistoryName(folder, kind, history); },
      problems);
  for (const std::string& problem : problems)
    if (log) log("ERROR in TAgentKove.FormCreate(): the chat lines of an earlier run wait", problem);
  // All of them first: a batch written later into the same history would
  // change what tells an earlier one written.
  for (KeptChatLines::Left& one : left) dropWritten(one, {windowName(one.kind), log, nullptr});
  for (KeptChatLines::Left& one : left) {
    HistoryFiles files({windowName(one.kind), log, nullptr});
    if (!one.damagedCopy.empty()) {
      std::size_t lines = 0;
      for (const KeptChatLines::Batch& batch : one.batches) {
        lines += batch.lines.size();
        tellWhenOpened(batch.history, {Notice::KeptLinesDamaged, one.damagedCopy});
      }
      if (log)
        log("ERROR in TAgentKove.FormCreate(): the chat lines of an earlier run were damaged, kept as " +
                one.damagedCopy + "; the " + std::to_string(lines) + " lines read whole go into their histories",
            {});
    }
    writeInto(one, files);
  }
}
