// The contacts page as the user works it: renaming groups in place, the
// context menu and its "Move to" items, switching the shown session and the
// lost calls of both sessions, on the main window signed in to the
// in-process conference server.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/contacthandler.h"
#include "foundation/datetime.h"
#include "foundation/texts.h"
#include "foundation/utility.h"
#include "platform/codepage.h"
#include "support/contacttreepage.h"

namespace {

using namespace std::chrono_literals;
using agenttest::AgentFixture;
using agenttest::ContactPage;
using serverlink::TMessageKOVE_MNG_GROUP;
using testing::HasSubstr;
using testsupport::RunUntil;

const std::string kGroups =
    "[GROUP1]\r\n"
    "QVGroupList=(All contacts)$Work$Empty\r\n"
    "(All contacts)=M$O$2$3$4$5$6\r\n"
    "Work=N$O$4$2\r\n"
    "Empty=N$C\r\n";

// The main window on the screen, as clicks and editors need it.
void Show(ContactPage& page) {
  page.am().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.am()));
}

// Starts the in-place rename of `group` as the context menu does, types
// `name` over the old one and presses Enter.
void Rename(ContactPage& page, const std::string& group, const QString& name) {
  TMyTreeNode* node = page.Group(group);
  ASSERT_NE(node, nullptr) << group;
  page.Select({node});
  page.am().Action("RenameGrp_PM")->trigger();
  QLineEdit* editor = nullptr;  // the one open (a closed one may wait for its deletion)
  for (QLineEdit* box : page.am().tree_gestione->viewport()->findChildren<QLineEdit*>())
    if (box->isVisible()) editor = box;
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, name);
  QTest::keyClick(editor, Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return !page.am()._editmode; }));
  EXPECT_EQ(page.am().tree_gestione->editTriggers(), QAbstractItemView::NoEditTriggers);
}

struct RenameCase {
  QString typed;
  std::string shown;  // the group's name afterwards
};

TEST(GroupRename, RefusalsKeepTheOldNameAndALongNameIsCut) {
  ContactPage page(kGroups);
  ASSERT_NO_FATAL_FAILURE(Show(page));
  const std::string longName(64, 'x');
  const RenameCase cases[] = {
      {QStringLiteral("   "), "Empty"},
      {QStringLiteral("Work"), "Empty"},
      {QStringLiteral("wORK"), "Empty"},
      {QStringLiteral(" (ALL CONTACTS) "), "Empty"},
      {QStringLiteral("(tutti i contatti)"), "Empty"},
      {QStringLiteral("(all contacts)(tbt)"), "Empty"},
      {QStringLiteral("qvGroupList"), "Empty"},
      {QString::fromStdString(longName + "y"), longName},
      {QStringLiteral(" R&D $1=2 "), "R&D $1=2"},
  };
  std::string current = "Empty";
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    const std::string before = page.Stored();
    ASSERT_NO_FATAL_FAILURE(Rename(page, current, c.typed));
    EXPECT_NE(page.Group(c.shown), nullptr);
    EXPECT_EQ(platform::toCodePage(page.Group(c.shown)->text(0)), c.shown);
    if (c.shown == current) {
      EXPECT_EQ(page.Stored(), before);
    } else {
      EXPECT_EQ(page.Group(current), nullptr);
      // The file keeps the name escaped, the tree shows it as typed.
      const std::string key = UT_QvHovrel_escape(c.shown);
      EXPECT_THAT(page.Stored(), HasSubstr("QVGroupList=(All contacts)$Work$" + key + " "));
      EXPECT_THAT(page.Stored(), HasSubstr(" " + key + "=N$C"));
    }
    current = c.shown;
  }
  EXPECT_EQ(page.Tree(), "(All contacts)*+[anna Zeta, Bob Baker, Carla Adams, Dan Cole, Eve Moss] R&D $1=2-[] "
                         "Work+[anna Zeta, Bob Baker]");
}

TEST(GroupRename, TheWindowClosesWithAnEditorOpen) {
  ContactPage page(kGroups);
  ASSERT_NO_FATAL_FAILURE(Show(page));
  page.Select({page.Group("Empty")});
  page.am().Action("RenameGrp_PM")->trigger();
  ASSERT_TRUE(page.am()._editmode);
  // Its closing editor must not reach the window's handlers once they are gone.
  page.agent().Stop();
  EXPECT_EQ(AM, nullptr);
}

// alice's groups kept by the server.
std::vector<conference::UserRecord> WithServerGroups() {
  auto users = agenttest::ContactTreeUsers();
  users[0].groups = {{"A", {2, 3}}, {"B", {}}};
  return users;
}

TEST(GroupRename, WithServerGroupsTheServerIsAskedWithTheNamesAsTyped) {
  ContactPage page("", "20120914", WithServerGroups());
  ASSERT_NO_FATAL_FAILURE(Show(page));
  ASSERT_TRUE(page.am()._CPortalSlave->GroupOnServer());
  ASSERT_TRUE(RunUntil([&] { return page.Group("A") && page.Group("B"); }, 30s));
  ASSERT_NO_FATAL_FAILURE(Rename(page, "B", QStringLiteral("c$d=e")));
  const auto order = page.server()->WaitFor<TMessageKOVE_MNG_GROUP>("alice", 30s);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->Op(), 4);
  EXPECT_EQ(order->GroupName(), "B");
  EXPECT_EQ(order->NewGroupName(), "c$d=e");
  // The label shows the new name until the server's answer renames the group.
  ASSERT_TRUE(RunUntil([&] { return page.Group("c$d=e") != nullptr; }, 30s));
  EXPECT_EQ(platform::toCodePage(page.Group("c$d=e")->text(0)), "c$d=e");
  EXPECT_EQ(page.Group("B"), nullptr);
  EXPECT_THAT(page.Stored(), HasSubstr(" " + UT_QvHovrel_escape("c$d=e") + "=N$"));

  // A refused name asks nothing.
  ASSERT_NO_FATAL_FAILURE(Rename(page, "A", QStringLiteral("(all contacts)")));
  EXPECT_FALSE(page.server()->WaitFor<TMessageKOVE_MNG_GROUP>("alice", 500ms));
}

// The captions of the "Move to" submenu after the context menu was asked for
// at the node.
QStringList MoveToItems(ContactPage& page, const TMyTreeNode* at) {
  page.am().tree_gestioneContextPopup(page.At(at));
  QStringList items;
  for (const QAction* item : page.am().findChild<QMenu*>("MoveTo_PM")->actions()) items << item->text();
  return items;
}

TEST(ContextMenu, RemovalTextAndMoveToFollowTheSelection) {
  ContactPage page(
      "[GROUP1]\r\nQVGroupList=(All contacts)$Work$Empty$R&D\r\n(All contacts)=M$O$2$3$4$5$6\r\n"
      "Work=N$O$4$2\r\nEmpty=N$C\r\nR&D=N$O$3\r\n");
  ASSERT_NO_FATAL_FAILURE(Show(page));
  QAction* remove = page.am().Action("RemoveFromContact_PM");

  page.Select({page.Contact("Work", "Bob Baker")});
  EXPECT_EQ(MoveToItems(page, page.Contact("Work", "Bob Baker")), QStringList({"Empty", "R&&D"}));
  EXPECT_EQ(remove->text(), MSG_LKoveMsgStr(329, 0));

  page.Select({page.Contact("Work", "Bob Baker"), page.Contact("Work", "anna Zeta")});
  MoveToItems(page, page.Contact("Work", "anna Zeta"));
  EXPECT_EQ(remove->text(), MSG_LKoveMsgStr(330, 0));

  // Contacts of two groups: removal from the contacts; every group listed.
  page.Select({page.Contact("Work", "Bob Baker"), page.Contact("(All contacts)", "Eve Moss")});
  EXPECT_EQ(MoveToItems(page, page.Contact("Work", "Bob Baker")), QStringList({"Empty", "R&&D", "Work"}));
  EXPECT_EQ(remove->text(), MSG_LKoveMsgStr(74, 0));

  // The right button outside the selection keeps only the node there.
  const QPoint dan = page.At(page.Contact("(All contacts)", "Dan Cole"));
  QTest::mouseClick(page.am().tree_gestione->viewport(), Qt::RightButton, {}, dan);
  page.am().tree_gestioneContextPopup(dan);
  ASSERT_EQ(page.am().tree_gestione->selectedItems().size(), 1);
  EXPECT_EQ(page.am().tree_gestione->selectedItems()[0], page.Contact("(All contacts)", "Dan Cole"));
}

TEST(ContextMenu, MoveToMovesTheSelectedContactsIntoTheGroup) {
  ContactPage page(kGroups);
  ASSERT_NO_FATAL_FAILURE(Show(page));
  page.Select({page.Contact("Work", "Bob Baker"), page.Contact("Work", "anna Zeta")});
  MoveToItems(page, page.Contact("Work", "Bob Baker"));
  const QList<QAction*> items = page.am().findChild<QMenu*>("MoveTo_PM")->actions();
  ASSERT_EQ(items.size(), 1);
  items[0]->trigger();
  EXPECT_EQ(page.Tree(),
            "(All contacts)*+[anna Zeta, Bob Baker, Carla Adams, Dan Cole, Eve Moss] Empty+[anna Zeta, Bob Baker] "
            "Work+[]");
  // The target opens to show them.
  EXPECT_THAT(page.Stored(), HasSubstr("Work=N$O Empty=N$O$2$4"));
}

// With the groups on the server a move only asks; the server's answers move
// the contacts in the tree and the settings file.
TEST(ServerGroupMoves, TheTreeFollowsTheServersAnswers) {
  ContactPage page("", "20120914", WithServerGroups());
  ASSERT_NO_FATAL_FAILURE(Show(page));
  const std::string everyone = "(All contacts)*-[anna Zeta, Bob Baker, Carla Adams, Dan Cole, Eve Moss] ";
  // The sign-in ends with the server's groups and their members.
  ASSERT_TRUE(RunUntil([&] { return page.Tree() == everyone + "A+[Bob Baker, Carla Adams] B+[]"; }, 30s))
      << page.Tree();

  page.Select({page.Contact("A", "Bob Baker")});
  const QStringList targets = MoveToItems(page, page.Contact("A", "Bob Baker"));
  ASSERT_EQ(targets, QStringList({"B"}));
  page.am().findChild<QMenu*>("MoveTo_PM")->actions()[0]->trigger();
  EXPECT_EQ(page.Tree(), everyone + "A+[Bob Baker, Carla Adams] B+[]");  // until the answers
  ASSERT_TRUE(RunUntil([&] { return page.Tree() == everyone + "A+[Carla Adams] B+[Bob Baker]"; }, 30s))
      << page.Tree();
  EXPECT_THAT(page.Stored(), testing::ContainsRegex(R"( A=N\$.\$3 B=N\$.\$2$)"));
  EXPECT_EQ(page.server()->User("alice")->groups[1].members, std::vector<std::int32_t>{2});

  // Delete on a contact of a group takes it out of that group only.
  page.Select({page.Contact("A", "Carla Adams")});
  QTest::keyClick(page.am().tree_gestione, Qt::Key_Delete);
  ASSERT_TRUE(RunUntil([&] { return page.Tree() == everyone + "A+[] B+[Bob Baker]"; }, 30s)) << page.Tree();
  EXPECT_THAT(page.Stored(), testing::ContainsRegex(R"( A=N\$. B=N\$.\$2$)"));
  EXPECT_TRUE(page.server()->User("alice")->groups[0].members.empty());
}

TEST(SessionSwitch, TheTreeShowsTheChosenSessionsContactsAndGroups) {
  conference::ServerOptions options;
  options.version = "20120515";  // the groups are the settings file's
  AgentFixture agent(options, agenttest::ContactTreeUsers());
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
  });
  std::ofstream(agent.settingsPath(), std::ios::binary | std::ios::app)
      << kGroups << "[GROUP2]\r\nQVGroupList=(All contacts)$Boss\r\n(All contacts)=M$O$1\r\nBoss=N$O$1\r\n";
  agent.Start();
  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  agent.ShowAccount(1);
  TAM& am = agent.am();
  auto tree = [&] {
    std::string text;
    for (int g = 0; g < am.tree_gestione->topLevelItemCount(); ++g) {
      const QTreeWidgetItem* group = am.tree_gestione->topLevelItem(g);
      text += (g ? " " : "") + platform::toCodePage(group->text(0)) + "[" + std::to_string(group->childCount()) + "]";
    }
    return text;
  };
  ASSERT_TRUE(RunUntil([&] { return tree() == "(All contacts)[5] Empty[0] Work[2]"; })) << tree();

  agent.ShowAccount(2);
  EXPECT_EQ(am._CPortalSlave, am._CPortalSlave2.get());
  EXPECT_EQ(tree(), "(All contacts)[1] Boss[1]");
  ASSERT_EQ(am.tree_gestione->topLevelItemCount(), 2);
  EXPECT_EQ(platform::toCodePage(am.tree_gestione->topLevelItem(1)->child(0)->text(0)), "Alice Archer");
  EXPECT_EQ(am._IniMngKOVE->GroupSect, "GROUP2");

  agent.ShowAccount(1);
  EXPECT_EQ(am._CPortalSlave, am._CPortalSlave1.get());
  EXPECT_EQ(tree(), "(All contacts)[5] Empty[0] Work[2]");
}

TEST(LostCallsOfBothSessions, NewestFirstAndAtOneTimeTheFirstSessionsBelow) {
  AgentFixture agent(agenttest::ContactTreeUsers());
  agent.WriteSettings([](TIniMngKOVE& s) {
    s.enabless = 1;
    s.newlogin = 1;
  });
  agent.Start();
  ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
  TAM& am = agent.am();
  TDateTime now = EncodeDateTime(2026, 12, 16, 9, 0, 0, 0);
  setNowSource([&] { return now; });
  auto missed = [&](TCPortalSlave& session, const std::string& caller, int hour) {
    now = EncodeDateTime(2026, 12, 16, hour, 0, 0, 0);
    session.AppendLostCall(5, caller, "room-" + caller, caller + "'s talk", 30, false, false, false);
  };
  missed(*am._CPortalSlave1, "early", 9);
  missed(*am._CPortalSlave2, "second", 10);
  missed(*am._CPortalSlave1, "first", 10);
  missed(*am._CPortalSlave2, "late", 11);
  setNowSource({});
  std::vector<std::string> rows;
  for (int r = 0; r < am.grid_lostcall->rowCount(); ++r)
    rows.push_back(platform::toCodePage(am.grid_lostcall->item(r, 0)->text() + " " +
                                        am.grid_lostcall->item(r, 1)->text()));
  EXPECT_THAT(rows, testing::ElementsAre("11.00 From: late", "10.00 From: second", "10.00 From: first",
                                         "09.00 From: early"));
}

}  // namespace

namespace {

// The groups the server keeps come back open or closed as the user last saw
// them, from the first sign-in on.
TEST(ServerGroups, OpenAgainAsTheUserLastSawThem) {
  ContactPage page("", "20120914", WithServerGroups());
  ASSERT_NO_FATAL_FAILURE(Show(page));
  const auto signInAgain = [&] {
    page.agent().Stop();
    page.agent().Start();
    ASSERT_TRUE(page.agent().SignIn("alice"));
    ASSERT_TRUE(RunUntil([&] { return page.Group("A") && page.Group("A")->childCount() == 2 && page.Group("B"); }, 30s));
    ASSERT_NO_FATAL_FAILURE(Show(page));
  };
  ASSERT_TRUE(RunUntil([&] { return page.Group("A") && page.Group("A")->childCount() == 2 && page.Group("B"); }, 30s));
  const std::string first = page.Tree();
  ASSERT_THAT(first, HasSubstr(" A+[Bob Baker, Carla Adams]"));
  ASSERT_NO_FATAL_FAILURE(signInAgain());
  EXPECT_EQ(page.Tree(), first);

  page.Select({page.Group("A")});
  QTest::keyClick(page.am().tree_gestione, Qt::Key_Left);
  ASSERT_FALSE(page.Group("A")->isExpanded());
  ASSERT_NO_FATAL_FAILURE(signInAgain());
  EXPECT_THAT(page.Tree(), HasSubstr(" A-[Bob Baker, Carla Adams]"));
}

}  // namespace
