// Naming a new group in place, and the server's group replies for the shown
// account and for the other one.
#include "support/agentfixture.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "agent/contacthandler.h"
#include "agent/dialogs/insertgrp.h"
#include "agent/forms.h"
#include "agent/mytreenode.h"

namespace {

using agenttest::AgentFixture;

class GroupEditor : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings();
    agent.Start();
    ASSERT_TRUE(agent.SignIn("alice"));
  }
  // Opens the box, types the text and ends with the given key, Return to accept or Escape to give
  // up. It returns void because ASSERT_NE leaves the function with a plain return.
  static void Name(const QString& typed, Qt::Key key) {
    AM->CreateGrp_PMClick();
    QLineEdit* box = InsertGRP->findChild<QLineEdit*>(QStringLiteral("GrpName"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString()) << "each opening starts empty";
    QTest::keyClicks(box, typed);
    QTest::keyClick(box, key);
  }
  AgentFixture agent;
};

TEST_F(GroupEditor, EnterCreatesTheTrimmedNameAndEscapeOrBlanksNothing) {
  // The blanks around the name must go: typing "  Team  " creates "Team". The group is awaited
  // because it need not exist as soon as the box closes.
  Name(QStringLiteral("  Team  "), Qt::Key_Return);
  EXPECT_FALSE(InsertGRP->isVisible());
  EXPECT_TRUE(testsupport::RunUntil([] { return AM->_ContactHnd->ExistGroup("Team") != nullptr; }));
  Name(QStringLiteral("Dropped"), Qt::Key_Escape);
  EXPECT_FALSE(InsertGRP->isVisible());
  EXPECT_EQ(AM->_ContactHnd->ExistGroup("Dropped"), nullptr);
  // A name of blanks leaves nothing to look up afterwards, so the number of groups is compared
  // before and after.
  const int groups = AM->_IniMngKOVE->GetGroupCount();
  Name(QStringLiteral("    "), Qt::Key_Return);
  EXPECT_FALSE(InsertGRP->isVisible());
  EXPECT_EQ(AM->_IniMngKOVE->GetGroupCount(), groups);
  // Of the 70 characters typed, the group keeps the first 64.
  Name(QString(70, QLatin1Char('g')), Qt::Key_Return);
  EXPECT_TRUE(testsupport::RunUntil([] { return AM->_ContactHnd->ExistGroup(std::string(64, 'g')) != nullptr; }))
      << "64 characters at most";
}

// Signs in two accounts at once, so replies can be handed to the one whose groups the tree shows
// and to the one in the background.
class GroupReplies : public testing::Test {
 protected:
  void SetUp() override {
    agent.WriteSettings([](TIniMngKOVE& s) {
      s.enabless = 1;
      s.newlogin = 1;
    });
    agent.Start();
    ASSERT_TRUE(agent.SignInBoth("alice", "bob"));
    shown = AM->_CPortalSlave;
    // Either slave may be the shown one after sign-in, so the other is found by comparison, not
    // assumed to be the second.
    other = shown == AM->_CPortalSlave1.get() ? AM->_CPortalSlave2.get() : AM->_CPortalSlave1.get();
  }
  // The groups the other account's section of the settings lists.
  bool OtherHas(const std::string& name) {
    bool found = false;
    AM->InOtherAccountGroups(*other, [&](TIniMngKOVE& section) {
      // A match is kept through the remaining groups; if no group matches, or there are none, the
      // answer stays false.
      for (int i = 0; i < section.GetGroupCount(); ++i) found = found || section.GetOnlyGroupNameByOrd(i) == name;
    });
    return found;
  }
  AgentFixture agent;
  TCPortalSlave* shown = nullptr;
  TCPortalSlave* other = nullptr;
};

TEST_F(GroupReplies, TheShownAccountsRepliesChangeTheTreeAndTheOthersOnlyItsSection) {
  // The last argument selects the change, as the checks show: after 2 the group exists, after 4 it
  // bears the second name, after 3 it is gone.
  AM->OnMngGroupHandle(*shown, "Work", "", 2);
  EXPECT_NE(AM->_ContactHnd->ExistGroup("Work"), nullptr);
  AM->OnMngGroupHandle(*shown, "Work", "Office", 4);
  EXPECT_EQ(AM->_ContactHnd->ExistGroup("Work"), nullptr);
  EXPECT_NE(AM->_ContactHnd->ExistGroup("Office"), nullptr);
  // Renaming a group the tree does not have must not create one under the new name.
  AM->OnMngGroupHandle(*shown, "Unknown", "Other", 4);
  EXPECT_EQ(AM->_ContactHnd->ExistGroup("Other"), nullptr);

  AM->OnMngGroupHandle(*other, "Home", "", 2);
  EXPECT_EQ(AM->_ContactHnd->ExistGroup("Home"), nullptr) << "the tree shows the other account";
  EXPECT_TRUE(OtherHas("Home"));
  AM->OnMngGroupUserHandle(*other, "Home", StringList{"3"}, 1, 5);
  AM->OnMngGroupHandle(*other, "Home", "House", 4);
  EXPECT_TRUE(OtherHas("House"));
  EXPECT_FALSE(OtherHas("Home"));
  // This name is refused even as a new group, although 2 adds "Home" above.
  AM->OnMngGroupHandle(*other, "(ALL CONTACTS)", "", 2);
  EXPECT_FALSE(OtherHas("(ALL CONTACTS)"));

  // The shown account has "Office" and the other does not, so a delete that ignored the account
  // would remove the wrong group.
  AM->OnMngGroupHandle(*shown, "Office", "", 2);
  AM->OnMngGroupHandle(*other, "Office", "", 3);
  EXPECT_NE(AM->_ContactHnd->ExistGroup("Office"), nullptr) << "a delete for the other account keeps the shown group";
  AM->OnMngGroupHandle(*other, "House", "", 3);
  EXPECT_FALSE(OtherHas("House"));
  AM->OnMngGroupHandle(*shown, "Office", "", 3);
  EXPECT_EQ(AM->_ContactHnd->ExistGroup("Office"), nullptr);
}

}  // namespace
