#pragma once

#include "agent/chathistory.h"
#include "support/childprocess.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/types.h>

namespace historytest {

using Document = ChatHistory::Document;
using Entry = ChatHistory::Entry;
using Line = ChatHistory::Line;

extern const TDateTime kDay;  // 2013/05/27

TDateTime at(int hour, int minute, int second = 0);
std::string readFile(const std::string& path);
// Makes the folders it needs.
void writeFile(const std::string& path, const std::string& bytes);
// The history at `path`, which must read whole.
Document readDocument(const std::string& path);
// `count` messages of Bob (id 5), one a second from 09.00.00, texts "m0" ... .
Document numbered(int count, const std::string& unread = "0");
// The texts of the lines, a date line as "< yyyy/mm/dd >".
std::vector<std::string> texts(const std::vector<Line>& lines);
mode_t modeOf(const std::string& path);

// Histories of an agent folder of the test's own, at noon of kDay, with the
// state and runtime folders, where waiting lines are kept, of its own too.
class ChatHistoryTest : public testing::Test {
 protected:
  ChatHistoryTest();
  ~ChatHistoryTest() override;

  ChatHistory::OptionsSource options();
  ChatHistory::Log log();
  ChatHistory group();
  ChatHistory single(int peer, const std::string& login, const std::string& account = "alice", int ownId = 9);
  // Notices as "unwritable" (the lines kept in the lasting folder), "unwritable,
  // kept until logout", "unwritable, not kept", "damaged <copy>" or "kept lines
  // damaged <copy>".
  ChatHistory::Notify notify();
  std::string agentFolder() const { return folder_.path() + "/ConferenceHovrel/"; }
  std::string accountFolder() const { return agentFolder() + "XMLChat/alice_9/"; }
  std::string peerFile(const std::string& login, int peer) const;
  // The files that keep waiting lines, in the state folder and the runtime folder.
  std::vector<std::string> keptFiles() const;

  testsupport::TempFolder folder_;
  testsupport::ScopedEnv state_{"XDG_STATE_HOME", folder_.file("state")};
  testsupport::ScopedEnv runtime_{"XDG_RUNTIME_DIR", folder_.path()};
  TDateTime now_;
  ChatHistory::Options options_;
  std::vector<std::string> logged_;
  std::vector<std::string> notices_;
};

// The chat history's work in a process of its own (tests/agent/peer/
// chathistorypeer.cpp), killed with SIGKILL at the step `killAt` names.
struct HistoryPeer {
  HistoryPeer(const std::string& killAt, const std::vector<std::string>& command);
  // What the peer said last: "killed at ..." or "done".
  std::string outcome();
  testsupport::ChildProcess process;
};

}  // namespace historytest
