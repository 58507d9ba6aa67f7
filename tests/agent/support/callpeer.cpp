/*
 * Plays the server and the far side of a call for the agent tests. CallPeer sends real requests
 * through a session of its own, while the Push helpers build a message by hand and deliver it to a
 * login's connections. The other helpers reach the agent through the globals AM and ConfKove, so
 * the agent has to be running before they are used. AwaitingTheJoin puts the first session into
 * the state that a later PushCallJoin answers.
 */
#include "support/callpeer.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <QDir>

#include <cstdio>
#include <fstream>

#include "agent/conferencestate.h"
#include "agent/dialogs/confkove.h"
#include "platform/codepage.h"
#include "serverlink/messages/catalogue_calls.h"
#include "platform/namedlock.h"

namespace agenttest {

CallPeer::CallPeer(AgentFixture& agent, const std::string& login) {
  // Recording is attached before the sign-in, so events that arrive right after it are written
  // down too.
  testsupport::RecordCallEvents(owner);
  EXPECT_TRUE(testsupport::SignedIn(agent.server(), owner, login));
}

int CallPeer::Call(std::initializer_list<std::string> dbids, const std::string& title, int minutes) {
  auto invitees = testsupport::Texts(dbids);
  // Stays null: the request carries no guest list.
  std::unique_ptr<StringList> guests;
  return session().send_KOVE_CALL_REQ(minutes, title, invitees, guests, "medio.");
}

int PushCallReply(AgentFixture& agent, int result, int callRequestReply, const std::string& room, int requestId,
                  const std::string& resultText) {
  serverlink::TMessageKOVE_CALL_REPLY reply;
  reply.SetResult(result);
  reply.SetReqId(requestId);
  reply.SetRoom(room);
  reply.SetIsCallReqResp(callRequestReply);
  reply.SetResultMsg(resultText);
  return agent.server()->Push("alice", reply);
}

bool AwaitingTheJoin(AgentFixture& agent, int preCall) {
  // Bound without a copy when PerSession returns a reference, so the writes below land in the
  // agent's own state.
  auto&& p = AM->PerSession(1);
  p.FMYStateBeforeCall = preCall;
  p.FMYState = 5;
  // Starting from 5 makes the 6 awaited below a sign that the pushed reply was handled, not a
  // status left from before.
  AgentSession().SetStatus(5);
  // Exactly one connection must be reached; with none or two the wait is skipped and the result is
  // false.
  return PushCallReply(agent, 0, 1) == 1 && testsupport::RunUntil([] { return AgentSession().GetStatus() == 6; });
}

int PushCallJoin(AgentFixture& agent, int joinResult, const std::string& room, int requestId,
                 const std::string& login) {
  auto join = std::make_unique<serverlink::TKOVEAgentCallJoin>();
  join->SetJoinResult(joinResult);
  join->SetReqId(requestId);
  join->SetRoom(room);
  serverlink::TMessageKOVE_CALL_JOIN message;
  // The message takes ownership, so the join is filled in first.
  message.SetCallJoin(std::move(join));
  return agent.server()->Push(login, message);
}

QString Warning() { return AM->WarnMsg->text(); }

bool WarningIsRed() { return AM->WarnMsgColour() == conference::kWarningRed; }

serverlink::TCPortalSlave& AgentSession() { return *AM->_CPortalSlave1; }

bool SeesContact(int dbid, int status) {
  return testsupport::RunUntil([&] { return AgentSession().GetKOVEAgentStatusByDbId(dbid) == status; });
}

void OpenCallDialog() {
  // Cleared first, or a second opening would list the profiles twice and index 1 might not stay
  // the only "medio.".
  ConfKove->ProfileBox->clear();
  ConfKove->ProfileBox->addItems({QStringLiteral("basso."), QStringLiteral("medio."), QStringLiteral("alto.")});
  ConfKove->ProfileBox->setCurrentIndex(1);
  QTableWidget& grid = *ConfKove->PrefList;
  grid.setRowCount(0);
  // Without a contact list the grid stays empty and the dialog still opens.
  if (const auto contacts = AM->_CPortalSlave->GetOffOnLinePref()) {
    for (int i = 0; i < contacts->GetCount(); ++i) {
      const auto* contact = contacts->GetKOVEAgentPrefByOrdId(i);
      grid.insertRow(i);
      // The grid owns the items it is given; column 0 gets none.
      grid.setItem(i, 1, new QTableWidgetItem(platform::fromCodePage(contact->GetName())));
      grid.setItem(i, 2, new QTableWidgetItem(QString::number(contact->GetDbId())));
    }
  }
  ConfKove->show();
}

void ClickCell(QTableWidget& grid, int row, int column) {
  // visualRect answers in viewport coordinates, so the click goes to the viewport and not to the
  // table, whose headers would shift it.
  const QRect cell = grid.visualRect(grid.model()->index(row, column));
  QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
}

WithoutMediaClient::WithoutMediaClient(AgentFixture& agent) : program_(agent.installation().program()) {
  EXPECT_EQ(std::rename(program_.c_str(), (program_ + ".away").c_str()), 0);
}

WithoutMediaClient::~WithoutMediaClient() { std::rename((program_ + ".away").c_str(), program_.c_str()); }

bool MediaClientRuns() { return platform::isNamedLockHeld("Global\\XJQ_SPK"); }

bool StartMediaClientWithASession(AgentFixture& agent) {
  const std::string folder = agent.clientFolder() + "Session/";
  QDir().mkpath(QString::fromStdString(folder));
  // The temporary stream closes at the end of this statement, so the session file is complete
  // before the client is told to open it.
  std::ofstream(folder + "x.tpq") << "[session]\n";
  AgentSession().StartQVSession(agent.installation().dir(), folder + "x.tpq");
  return testsupport::RunUntil(MediaClientRuns, 30s);
}

bool EndMediaClient() {
  // With no client running there is nothing to end, which counts as success.
  if (!MediaClientRuns()) return true;
  if (!testsupport::CloseMediaClient()) return false;
  return testsupport::RunUntil([] { return !MediaClientRuns(); }, 10s);
}

}  // namespace agenttest
