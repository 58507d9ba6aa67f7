// Chat lines that cannot reach their history while the agent ends: asked
// about at a quit, kept at a signal, written at the next start.
#include "support/agentfixture.h"
#include "support/childprocess.h"
#include "support/diskfaults.h"
#include "support/screenshot.h"
#include "support/sessionowner.h"

#include <QAction>
#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <fstream>
#include <sstream>

#include "agent/application.h"
#include "agent/chathistory.h"
#include "agent/dialogs/chatkove.h"
#include "agent/dialogs/chatsingle.h"
#include "agent/keptchatlines.h"
#include "foundation/scrambler.h"
#include "foundation/texts.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::BoxAnswerer;
using testing::ElementsAre;
using testsupport::RunUntil;
using testsupport::SessionOwner;

std::vector<std::string> StoredTexts(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  std::vector<std::string> texts;
  for (const ChatHistory::Entry& e : ChatHistory::parse(bytes.str()).value_or(ChatHistory::Document{}).entries)
    texts.push_back(e.message);
  return texts;
}

// The texts kept for the next start, whatever history they wait for.
std::vector<std::string> KeptTexts(const std::string& agentFolder) {
  std::vector<std::string> problems, texts;
  for (const KeptChatLines::Left& left : KeptChatLines::leftByEarlierRuns(agentFolder, problems))
    for (const KeptChatLines::Batch& batch : left.batches)
      for (const KeptChatLines::Line& line : batch.lines) texts.push_back(line.message);
  std::sort(texts.begin(), texts.end());
  return texts;
}

// alice's agent with its history folder read-only; bob signed in beside it.
class WaitingLines : public testing::Test {
 protected:
  void SetUp() override { agent.WriteSettings(SignInAsAlice); }

  static void SignInAsAlice(TIniMngKOVE& s) {
    s.auto_login = 1;
    s.user_name = "alice";
    s.user_pass = "secret";
  }
  std::string historyFolder() const { return agent.agentFolder() + "XMLChat"; }
  std::string GroupHistory() const { return historyFolder() + "/" + OPAQUE_encodeKOVE_TF("MultipleChat") + ".xml"; }
  std::string BobsHistory() const { return historyFolder() + "/alice_1/" + OPAQUE_encodeKOVE_TF("bob") + "_2.xml"; }
  // bob's first line opens both histories; then the folder becomes read-only.
  void BobSaysAndTheFolderIsBlocked(const std::vector<std::string>& texts) {
    ASSERT_TRUE(testsupport::SignedIn(agent.server(), bob, "bob"));
    bob.session->send_KOVE_SEND_MSG(1, "zero");
    ASSERT_TRUE(RunUntil([&] { return StoredTexts(BobsHistory()).size() == 1 && StoredTexts(GroupHistory()).size() == 1; },
                         20s));
    bind_.emplace(historyFolder());
    if (!bind_->mounted()) GTEST_SKIP() << bind_->reason();
    for (const std::string& text : texts) bob.session->send_KOVE_SEND_MSG(1, text);
  }
  // Each line waits in the group window and in bob's.
  bool KeptTwice(const std::vector<std::string>& texts) {
    std::vector<std::string> twice;
    for (const std::string& text : texts) twice.insert(twice.end(), {text, text});
    std::sort(twice.begin(), twice.end());
    return KeptTexts(agent.agentFolder()) == twice;
  }

  AgentFixture agent;
  SessionOwner bob;
  std::optional<testsupport::ReadOnlyBind> bind_;
};

// The agent as a program of its own, ended by SIGTERM as the desktop ends it.
TEST_F(WaitingLines, AreKeptAtOnceAndTheNextStartWritesThem) {
  testsupport::ChildProcess program(QUORVANE_AGENT_PROGRAM, {});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(RunUntil([&] { return agent.server()->Connections("alice") == 1; }, 20s)) << program.errors(1s);
  ASSERT_NO_FATAL_FAILURE(BobSaysAndTheFolderIsBlocked({"one", "two", "three"}));
  if (IsSkipped()) return;
  // Kept as soon as a write failed: a kill would lose nothing either.
  ASSERT_TRUE(RunUntil([&] { return KeptTwice({"one", "three", "two"}); }, 20s));
  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.waitForExit(20s), std::optional<int>(0)) << program.errors();
  EXPECT_TRUE(KeptTwice({"one", "three", "two"}));

  bind_->release();
  agent.Start();
  EXPECT_THAT(StoredTexts(BobsHistory()), ElementsAre("zero", "one", "two", "three"));
  EXPECT_THAT(StoredTexts(GroupHistory()), ElementsAre("zero", "one", "two", "three"));
  EXPECT_TRUE(KeptTexts(agent.agentFolder()).empty());
}

// Asked even with confirmclose off; No keeps the agent running, Yes quits
// with the lines kept. A closed chat window keeps its own.
TEST_F(WaitingLines, TheQuitQuestionSaysThemAndYesQuitsWithThemKept) {
  agent.Start();
  ASSERT_TRUE(RunUntil([&] { return agent.server()->Connections("alice") == 1; }, 20s));
  ASSERT_NO_FATAL_FAILURE(BobSaysAndTheFolderIsBlocked({"one", "two"}));
  if (IsSkipped()) return;
  ASSERT_TRUE(RunUntil([&] { return KeptTwice({"one", "two"}); }, 20s));
  const int slot = AM->GetChatWindowOrdId(1, 2);
  ASSERT_GE(slot, 0);
  AM->RemoveChatWindow(slot);
  EXPECT_TRUE(KeptTwice({"one", "two"}));

  const QString question = MSG_LKoveMsgStr(392, 0).replace(QStringLiteral("%s"), QStringLiteral("2"));
  {
    BoxAnswerer no(BoxAnswerer::Answer::Second);
    AM->Action("Close2")->trigger();
    EXPECT_FALSE(agentapp::Terminated()) << "the question waits for its answer";
    ASSERT_TRUE(RunUntil([&] { return !no.texts().isEmpty(); }));
    EXPECT_EQ(no.texts(), QStringList{question});
  }
  testsupport::Settle(100ms);
  EXPECT_FALSE(agentapp::Terminated());
  {
    BoxAnswerer yes(BoxAnswerer::Answer::First);
    AM->Action("Close2")->trigger();
    ASSERT_TRUE(RunUntil([] { return agentapp::Terminated(); }));
    EXPECT_EQ(yes.texts(), QStringList{question});
  }
  EXPECT_TRUE(KeptTwice({"one", "two"}));
  agent.Stop();
  const std::string said = "WARNING: 2 chat lines wait for their history, kept in " + agent.dataRoot() + "/state/";
  const std::vector<agenttest::LoggedLine> logged = agent.Logged();
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(),
                          [&](const agenttest::LoggedLine& line) { return line.text.starts_with(said); }))
      << said;
}

// Both questions as a user sees them, each text whole in its box.
class QuitQuestionLook : public testing::TestWithParam<int> {};

TEST_P(QuitQuestionLook, ShowsItsTextWhole) {
  const int column = GetParam();
  if (!testsupport::runsUnderXvfb({96})) return;
  AgentFixture agent;
  agent.WriteSettings([column](TIniMngKOVE& s) { s.language = column; });
  agent.Start();
  const std::string suffix = column == language::Arabic ? "-rtl" : "-" + std::to_string(column);
  for (const int id : {392, 393}) {
    foundation::TKOVEMSGBOX* box =
        AM->ConfirmationBox(MSG_LKoveMsgStr(id, column).replace(QStringLiteral("%s"), QStringLiteral("6")), 3, 2, false);
    const std::string name = "agent-quit-" + std::to_string(id) + suffix;
    EXPECT_EQ(testsupport::screenshotProblems(*box, QString::fromStdString(name), {"TitlePicture", "Title"}).join("\n").toStdString(), "");
    box->close();
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, QuitQuestionLook, testing::Values(int(language::English), int(language::Spanish), int(language::Arabic)));

}  // namespace
