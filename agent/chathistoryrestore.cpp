// The lines earlier runs left waiting, written into their histories at the
// next start.
#include "agent/chathistory.h"

#include "platform/privatefolder.h"

#include <cerrno>
#include <cstring>

using namespace chathistory;

namespace {

const char kContext[] = "CreateLoadXMLFile(): SaveMessageTOXML()";

bool mergeInto(HistoryFiles& files, const KeptChatLines::Batch& batch) {
  Document document;
  switch (files.load(batch.history, document)) {
    case HistoryFiles::Load::Failed: return false;
    case HistoryFiles::Load::Missing:
      if (!platform::makePrivateFolders(batch.history.substr(0, batch.history.rfind('/') + 1))) {
        files.voice().report(kContext, "cannot make the folder of " + batch.history + ": " + std::strerror(errno));
        return false;
      }
      break;
    case HistoryFiles::Load::Read: break;
  }
  std::vector<Entry> entries;
  for (const KeptChatLines::Line& line : batch.lines)
    entries.push_back({line.senderId, line.senderName, line.time, line.message});
  std::size_t repeated = 0;
  document.entries = mergedByTime(document.entries, entries, &repeated);
  if (repeated == entries.size()) return true;  // written before a kill took the rest
  document.unread = countedWith(batch.unread)(document.unread);
  return files.write(batch.history, document, kContext);
}

}  // namespace

void ChatHistory::writeKeptLines(const std::string& agentFolder, const Log& log) {
  std::vector<std::string> problems;
  std::vector<KeptChatLines::Left> left = KeptChatLines::leftByEarlierRuns(withSlash(agentFolder), problems);
  for (const std::string& problem : problems)
    if (log) log("ERROR in TAgentKove.FormCreate(): the chat lines of an earlier run wait", problem);
  for (KeptChatLines::Left& one : left) {
    HistoryFiles files({windowName(one.kind), log, nullptr});
    std::vector<KeptChatLines::Batch> waiting;
    for (KeptChatLines::Batch& batch : one.batches)
      if (!mergeInto(files, batch)) waiting.push_back(std::move(batch));
    // The file goes once every line is in its history; what is left stays in
    // it for the next start.
    std::string problem;
    if (!one.holder.keep(waiting, problem))
      files.voice().report(kContext, "the lines that wait cannot be kept: " + problem);
  }
}
