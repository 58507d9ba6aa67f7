// The chat history opening any file and then storing a message. The input's
// first line is the message; the rest is the file. Whatever the file holds, the
// opening leaves a history that reads (the file itself, or a new one with the
// old set aside and the messages that could be read in it), a read history
// written again reads as the same, and the message reads back as stored.
#include "agent/chathistory.h"
#include "support/developmentkeys.h"
#include "support/fuzzcheck.h"
#include "support/scratchfile.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Document = ChatHistory::Document;

// The agent folder lies beside the scratch file; a folder of its own per run.
const std::string& agentFolder() {
  static fuzzsupport::ScratchFile anchor("anchor");
  static const std::string folder = anchor.path() + "-agent/";
  return folder;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const TDateTime kStoredAt = EncodeDateTime(2013, 5, 27, 9, 5, 0, 0);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::useDevelopmentKeys();
  setNowSource([] { return kStoredAt; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::text(data, size);
  const std::size_t newline = input.find('\n');
  const std::string message = input.substr(0, newline);
  const std::string file = newline == std::string::npos ? std::string() : input.substr(newline + 1);

  std::error_code ignored;
  std::filesystem::remove_all(agentFolder(), ignored);  // files set aside by the last input
  ChatHistory history = ChatHistory::multiRecipient(agentFolder(), [] { return ChatHistory::Options{}; },
                                                    [](const std::string&, const std::string&) {});
  history.open(false);
  FUZZ_CHECK(history.isOpen());
  writeAll(history.path(), file);

  const std::optional<Document> given = ChatHistory::parse(file);
  history.open(true);
  const std::optional<Document> opened = ChatHistory::parse(readAll(history.path()));
  FUZZ_CHECK(opened.has_value());
  if (given && given->entries.size() <= ChatHistory::kRotateAbove) {
    FUZZ_CHECK(readAll(history.path()) == file);  // a history that reads is left as it is
    FUZZ_CHECK(ChatHistory::parse(ChatHistory::serialize(*given)) == given);
  }
  if (!given) {  // set aside: the new history begins with the messages that could be read
    const ChatHistory::Reading readable = ChatHistory::read(file);
    if (readable.document.entries.size() <= ChatHistory::kRotateAbove)
      FUZZ_CHECK(opened->entries == readable.document.entries);
  }

  history.append("Fuzz", 7, kStoredAt, message, false);
  const std::optional<Document> after = ChatHistory::parse(readAll(history.path()));
  FUZZ_CHECK(after.has_value());
  const std::string stored = ChatHistory::storedText(message);
  if (stored.empty()) {
    FUZZ_CHECK(after->entries.size() == opened->entries.size());
    return 0;
  }
  FUZZ_CHECK(after->entries.size() == opened->entries.size() + 1);
  const ChatHistory::Entry& last = after->entries.back();
  FUZZ_CHECK(last.message == stored);
  FUZZ_CHECK(last.senderId == "7" && last.senderName == "Fuzz" && last.time == "2013/05/27 09.05.00");

  const std::vector<ChatHistory::Line> lines = history.open(true);
  FUZZ_CHECK(lines.size() >= 2 && !lines.back().isDateLine && lines.back().text == stored);
  return 0;
}
