// The contact tree model when the server keeps the groups: what reaches the
// conference server through a real session, and the tree changing only when
// the server's answers come back through the local operations.
#include "agent/contacthandler.h"

#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/profile.h"
#include "serverlink/session/tcportalslave.h"
#include "support/sessionowner.h"
#include "support/tempfolder.h"
#include "support/testserver.h"

namespace {

using namespace std::chrono_literals;
using serverlink::TMessageKOVE_MNG_GROUP;
using testing::ElementsAre;
using testsupport::RunUntil;

// Ids run from 2 to 121. The literal ids in the batch test (51, 102, 121) follow from this count,
// so changing it means changing them too.
constexpr int kContacts = 120;
// Answers wait on the event; the bound only ends a run that went wrong.
constexpr auto kGenerous = 30s;
const std::string kAll = "(All contacts)";

// alice (1) with 120 contacts (2 to 121), all in her server group "A"; "B"
// holds 2 only.
std::vector<conference::UserRecord> Users() {
  std::vector<std::int32_t> contacts;
  for (int id = 2; id < 2 + kContacts; ++id) contacts.push_back(id);
  auto alice = testsupport::User(1, "alice", contacts);
  alice.groups = {{"A", contacts}, {"B", {2}}};
  std::vector<conference::UserRecord> users{alice};
  // The offset of 1000 gives each name four digits, "u1002" to "u1121", so sorting by name is also
  // sorting by id. The expected member lists rely on that.
  for (int id = 2; id < 2 + kContacts; ++id) users.push_back(testsupport::User(id, "u" + std::to_string(1000 + id), {1}));
  return users;
}

// What one membership or group order carried.
struct Order {
  int op;
  int sequence;
  std::string group;
  StringList ids;
  // Compares the ids in order too, so an expected order also fixes the sequence in which the
  // contacts were sent.
  bool operator==(const Order&) const = default;
};

// GoogleTest finds this by argument-dependent lookup. Only the first and last id are printed,
// which keeps a failing batch of 50 readable.
void PrintTo(const Order& o, std::ostream* out) {
  *out << "op " << o.op << " seq " << o.sequence << " \"" << o.group << "\" " << o.ids.size() << " ids";
  if (!o.ids.empty()) *out << " " << o.ids.front() << ".." << o.ids.back();
}

// Both ends are included: Ids(2, 51) has 50 entries.
StringList Ids(int from, int to) {
  StringList ids;
  for (int id = from; id <= to; ++id) ids.push_back(std::to_string(id));
  return ids;
}

// Wires the model as the main window would: requests go out through the forwarder to a real
// session, and only the handler of the server's answers touches the tree. The tests can therefore
// look at the tree between a request and its answer, as long as they don't run the event loop in
// between.
class ServerGroups : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    owner.UseServer(server.port());
    owner.Begin();
    // The sign-in ends with the server's groups, "B" last: watched from before it starts, since they can
    // come in the same read as the sign-in's answer.
    std::string last;
    // Holds a reference to the local `last`, which is valid only while SetUp runs. The membership
    // handler set further down replaces this one.
    owner.session->SetOnMngGroupUserHandle(
        [&](serverlink::TCPortalSlave&, const std::string& group, const StringList&, int, int) { last = group; });
    ASSERT_TRUE(owner.SignIn("alice", "secret"));
    ASSERT_TRUE(RunUntil([&] { return last == "B"; }, kGenerous));
    ASSERT_TRUE(owner.session->GroupOnServer());
    dir.write("AgentKove.ini", "[GROUP1]\r\n");
    store.SetFile(dir.file("AgentKove.ini"));
    store.GroupSect = "GROUP1";
    store.LoadGroupList();
    TContactHandler::PrepareView(view);
    model.SetContactView(&view);
    model.SetCurrentSession([this] { return owner.session.get(); });
    // The main window's forwarder of membership requests.
    model.SetOnUserGroup([this](int op, int last, const std::string& group, std::unique_ptr<StringList> ids) {
      owner.session->send_KOVE_MNG_USRGRP(op, last, group, ids);
    });
    // The main window's handling of the server's membership answers.
    owner.session->SetOnMngGroupUserHandle(
        [this](serverlink::TCPortalSlave&, const std::string& group, const StringList& ids, int, int op) {
          ++answers;
          if (op == TContactHandler::kAddToGroup) model.MoveSelectedNodeToTarget(model.ExistGroup(group), &ids);
          else model.DeleteUserFromTree(group, ids);
        });
    // The tree as the sign-in left it.
    TMyTreeNode* main = model.InsertGroupWithIni(kAll, true, true);
    TMyTreeNode* a = model.InsertGroupWithIni("A", false, true);
    TMyTreeNode* b = model.InsertGroupWithIni("B", false, true);
    // Each contact has one node under the main group and another under "A", so removing one from
    // "A" must leave the main group's node alone.
    for (int id = 2; id < 2 + kContacts; ++id) {
      const std::string name = "u" + std::to_string(1000 + id);
      model.InsertUser(name, "", id, 1, 2, main);
      model.InsertUser(name, "", id, 1, 2, a);
    }
    model.InsertUser("u1002", "", 2, 1, 2, b);
    // The stored lists are set to match the tree, ids 2 to 121 for "A" and 2 for "B", so the tests
    // can check that the answers update the file as well.
    store.ReplaceDbIdlistOfAGroup("A", Ids(2, 1 + kContacts), false, "");
    store.ReplaceDbIdlistOfAGroup("B", {"2"}, false, "");
    model.NodeSortByName(true);
  }

  // The group orders the server received: the `expected` ones, each given
  // time to come under load, then any more that follow soon after.
  std::vector<Order> Received(std::size_t expected) {
    // With two orders expected, the first two waits may take 30 s each and the third only 300 ms.
    // A surplus order is thus collected and fails the comparison, and the first wait that yields
    // nothing ends the loop.
    std::vector<Order> orders;
    while (const auto order =
               server->WaitFor<TMessageKOVE_MNG_GROUP>("alice", orders.size() < expected ? kGenerous : 300ms))
      orders.push_back({order->Op(), order->Sequence(), order->GroupName(), order->ContactsDbId().value_or(StringList{})});
    return orders;
  }

  std::string Members(const std::string& group) {
    // Gives the ids in tree order, as in "2,3,4". A group that doesn't exist gives the same empty
    // text as one without contacts, so tests that care check ExistGroup separately.
    std::string text;
    const TMyTreeNode* node = model.ExistGroup(group);
    for (int c = 0; node && c < node->childCount(); ++c)
      text += (c ? "," : "") + std::to_string(TMyTreeNode::From(node->child(c))->DbId());
    return text;
  }

  void Select(std::initializer_list<std::pair<std::string, int>> nodes) {
    model.DeselectAllNode();
    // Each pair must name a contact that is in that group's tree, since the node found is used at
    // once.
    for (const auto& [group, id] : nodes) model.ExistUser(group, id)->setSelected(true);
  }

  testsupport::TestServer server{{}, Users()};
  testsupport::SessionOwner owner;
  testsupport::TempFolder dir;
  TIniMngKOVE store;
  QTreeWidget view;
  // Declared after the store, whose address it takes, and after the view, so it is destroyed
  // before both of them.
  TContactHandler model{&store};
  int answers = 0;
};

TEST_F(ServerGroups, MovingBetweenGroupsAsksAndWaitsForTheAnswers) {
  const std::string everyone = Members(kAll);
  // Contact 2 is already in "B", and the order 3, 2, 4 differs from the sort order. Both facts can
  // be seen in the requests below.
  Select({{"A", 3}, {"A", 2}, {"A", 4}});
  model.MoveSelectedNodeToServer(model.ExistGroup("B"));
  // The tree is as it was until the answers arrive.
  EXPECT_EQ(Members("B"), "2");
  EXPECT_EQ(Members("A"), Members(kAll));
  // The request clears the selection straight away, without waiting for the server.
  EXPECT_THAT(model.GetSelectedUserDbId(), testing::IsEmpty());

  // The target is asked only for the contacts it lacks, 3 and 4. The source is asked to give up
  // all three, in the order they were selected.
  EXPECT_THAT(Received(2), ElementsAre(Order{5, 1, "B", {"3", "4"}}, Order{6, 1, "A", {"3", "2", "4"}}));
  ASSERT_TRUE(RunUntil([&] { return answers == 2; }, kGenerous));
  EXPECT_EQ(Members("B"), "2,3,4");
  for (int id : {2, 3, 4}) EXPECT_EQ(model.ExistUser("A", id), nullptr) << id;
  EXPECT_EQ(model.ExistGroup("A")->childCount(), kContacts - 3);
  EXPECT_EQ(Members(kAll), everyone);
  EXPECT_EQ(server->User("alice")->groups[1].members, (std::vector<std::int32_t>{2, 3, 4}));
  // The answers reach the settings file too: the two flags are followed by the member ids.
  EXPECT_EQ(platform::Profile(dir.file("AgentKove.ini")).readString("GROUP1", "B", ""), "N$C$2$3$4");
}

TEST_F(ServerGroups, FromTheMainGroupOnlyAddsAndOntoItOnlyRemoves) {
  Select({{kAll, 5}, {kAll, 2}});
  model.MoveSelectedNodeToServer(model.ExistGroup("B"));
  // 2 is left out because "B" has it, and no removal follows, as contacts never leave the main
  // group this way.
  EXPECT_THAT(Received(1), ElementsAre(Order{5, 1, "B", {"5"}}));
  ASSERT_TRUE(RunUntil([&] { return answers == 1; }, kGenerous));
  EXPECT_EQ(Members("B"), "2,5");

  Select({{"A", 7}, {"B", 5}});
  model.MoveSelectedNodeToServer(model.ExistGroup(kAll));
  // Nothing is added to the main group, which has both contacts already. Each source group gets a
  // removal of its own.
  EXPECT_THAT(Received(2), ElementsAre(Order{6, 1, "A", {"7"}}, Order{6, 1, "B", {"5"}}));
  // The counter runs on from the first move: one answer there and two here.
  ASSERT_TRUE(RunUntil([&] { return answers == 3; }, kGenerous));
  EXPECT_EQ(Members("B"), "2");
  EXPECT_EQ(model.ExistUser("A", 7), nullptr);
  EXPECT_NE(model.ExistUser(kAll, 7), nullptr);
}

TEST_F(ServerGroups, ARemovalOf120GoesInBatchesOf50AndTheTreeFollowsTheAnswers) {
  model.DeselectAllNode();
  for (int id = 2; id < 2 + kContacts; ++id) model.ExistUser("A", id)->setSelected(true);
  model.ExistUser(kAll, 9)->setSelected(true);  // the main group is part of no request
  model.RemoveFromContactToServer();
  EXPECT_EQ(Members("A"), Members(kAll));

  // 120 contacts make batches of 50, 50 and 20. Only the last carries sequence 1.
  EXPECT_THAT(Received(3), ElementsAre(Order{6, 0, "A", Ids(2, 51)}, Order{6, 0, "A", Ids(52, 101)},
                                      Order{6, 1, "A", Ids(102, 121)}));
  ASSERT_TRUE(RunUntil([&] { return answers == 3; }, kGenerous));
  EXPECT_EQ(Members("A"), "");
  EXPECT_EQ(platform::Profile(dir.file("AgentKove.ini")).readString("GROUP1", "A", ""), "N$C");
  EXPECT_TRUE(server->User("alice")->groups[0].members.empty());
}

TEST_F(ServerGroups, AGroupIsCreatedByTheNameAsTypedAndDeletedByItsOwn) {
  // The request returns no node, because the group is not in the tree yet. The blanks around the
  // name are dropped before it is sent, while "$" and "=" stay.
  EXPECT_EQ(model.InsertGroupToServer(" a$b=c "), nullptr);
  EXPECT_EQ(model.InsertGroupToServer("(tous les contacts)"), nullptr);
  EXPECT_EQ(model.InsertGroupToServer(" qvgrouplist"), nullptr);
  // Names are matched without regard to case: "b" finds the existing "B", returns its node and
  // sends nothing.
  EXPECT_EQ(model.InsertGroupToServer("b"), model.ExistGroup("B"));
  model.DeleteGroupToServer(kAll);
  model.DeleteGroupToServer(" a ");
  // Six calls lead to two orders. The deletion typed as " a " goes out under the group's own name,
  // "A".
  EXPECT_THAT(Received(2), ElementsAre(Order{2, 1, "a$b=c", {}}, Order{3, 1, "A", {}}));
  // The fixture hands only membership answers to the model, so neither order changes the groups in
  // the tree.
  EXPECT_EQ(model.ExistGroup("a$b=c"), nullptr);
  EXPECT_NE(model.ExistGroup("A"), nullptr);
}

TEST_F(ServerGroups, AFailingForwarderIsLoggedAndEndsTheRequest) {
  std::vector<std::string> log;
  store.log_level = 0;
  model.SetOnServerLog([&](const TSysLog& record) { log.push_back(record.Text()); });
  int calls = 0;
  model.SetOnUserGroup([&](int, int, const std::string&, std::unique_ptr<StringList>) {
    ++calls;
    throw std::runtime_error("session gone");
  });
  Select({{"A", 3}});
  model.MoveSelectedNodeToServer(model.ExistGroup("B"));
  // The add to "B" throws, and the removal from "A" is then not asked for. Going on would take the
  // contact out of "A" without it having joined "B".
  EXPECT_EQ(calls, 1);
  EXPECT_THAT(log, testing::Contains("!! Exception: session gone"));
  EXPECT_THAT(log, testing::Contains("!! ERROR in TContactHandler.MoveSelectedNodeToServer()"));
  // The callback refers to the local `log`, and the model outlives the test body.
  model.SetOnServerLog(nullptr);
}

}  // namespace
