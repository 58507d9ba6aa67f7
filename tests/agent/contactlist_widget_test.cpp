// The contact tree following the server's contact lists and presences, its
// filters and its sort order, on the main window signed in to the in-process
// conference server.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/contacthandler.h"
#include "platform/profile.h"
#include "support/contacttreepage.h"

namespace {

using agenttest::ContactPage;
using testsupport::RunUntil;

// alice's groups before she signs in: 99 has left her list, 5 and 6 are in
// no group yet.
const std::string kGroups =
    "[GROUP1]\r\n"
    "QVGroupList=(All contacts)$Work$Empty\r\n"
    "(All contacts)=M$O$2$3$4$99\r\n"
    "Work=N$O$4$2$99\r\n"
    "Empty=N$C\r\n";

// Sorted by name without regard to case, which is why the lower-case "anna" comes first.
const std::string kEveryone = "anna Zeta, Bob Baker, Carla Adams, Dan Cole, Eve Moss";

// The -1 for a missing node lets RunUntil poll for a contact that may not be in the tree at that
// moment.
int PictureOf(const TMyTreeNode* node) { return node ? node->ImageIndex() : -1; }

TEST(ContactList, TheSignInBuildsTheTreeFromTheStoredGroups) {
  ContactPage page(kGroups);
  // In this text "*" marks the main group, and "+" or "-" stands for the stored O or C. The tree
  // sorts the groups by name, so Empty comes before Work although the file lists Work first.
  EXPECT_EQ(page.Tree(), "(All contacts)*+[" + kEveryone + "] Empty-[] Work+[anna Zeta, Bob Baker]");
  // The main group takes in the newcomers; who left the list leaves the file.
  EXPECT_EQ(page.Stored(), "QVGroupList=(All contacts)$Work$Empty (All contacts)=M$O$2$3$4$5$6 Work=N$O$4$2 Empty=N$C");
  EXPECT_EQ(PictureOf(page.Contact("(All contacts)", "Bob Baker")), 1);
  EXPECT_EQ(page.am().windowTitle(), "quorvaneHovrel - alice@127.0.0.1");
}

TEST(ContactList, AFirstSignInMakesTheMainGroupOfAllContacts) {
  ContactPage page("");
  EXPECT_EQ(page.Tree(), "(All contacts)*-[" + kEveryone + "]");
  // Without stored groups only the main one is made. It starts as C, shown as "-", and holds all
  // five contacts.
  EXPECT_EQ(page.Stored(), "QVGroupList=(All contacts) (All contacts)=M$C$2$3$4$5$6");
}

TEST(ContactList, PresencesChangeTheContactInEveryGroup) {
  ContactPage page(kGroups);
  page.Peer("bob", 1);
  // The contact's node in one group is awaited, then the node in the other is checked without a
  // further wait: one presence must update both.
  ASSERT_TRUE(RunUntil([&] { return PictureOf(page.Contact("Work", "Bob Baker")) == 2; }));
  EXPECT_EQ(PictureOf(page.Contact("(All contacts)", "Bob Baker")), 2);
  page.Peer("anna", 2);
  ASSERT_TRUE(RunUntil([&] { return PictureOf(page.Contact("Work", "anna Zeta")) == 4; }));
  EXPECT_EQ(PictureOf(page.Contact("(All contacts)", "anna Zeta")), 4);
  EXPECT_EQ(page.Contact("Work", "anna Zeta")->Status(), 2);

  // Under "Connected" a contact who goes offline leaves the tree.
  page.am().Action("ShowConn_PM")->trigger();
  EXPECT_EQ(page.Tree(), "(All contacts)*+[anna Zeta, Bob Baker] Empty-[] Work+[anna Zeta, Bob Baker]");
  // The filter stays in force after it was chosen, so a later presence change must also take the
  // node out of the tree.
  page.server()->Disconnect("bob");
  ASSERT_TRUE(RunUntil([&] { return !page.Contact("Work", "Bob Baker"); }));
  EXPECT_EQ(page.Tree(), "(All contacts)*+[anna Zeta] Empty-[] Work+[anna Zeta]");
}

TEST(ContactList, ALeaverLeavesEveryGroup) {
  ContactPage page(kGroups);
  // What the removal from contacts asks of the server.
  auto remove = std::make_unique<StringList>(StringList{"2"});
  // With false the listed ids are dropped from the contacts. The tree follows only when the
  // server's new list arrives.
  page.am()._CPortalSlave->send_KOVE_SAVE_PREF_REQ(remove, false, "");
  ASSERT_TRUE(RunUntil([&] { return !page.Contact("(All contacts)", "Bob Baker"); }));
  EXPECT_EQ(page.Tree(), "(All contacts)*+[anna Zeta, Carla Adams, Dan Cole, Eve Moss] Empty-[] Work+[anna Zeta]");
  // Id 2 is gone from both lines. The blank after "N$O$4" makes sure that no further id follows in
  // Work.
  EXPECT_THAT(page.Stored(), testing::HasSubstr("(All contacts)=M$O$3$4$5$6 Work=N$O$4 "));
}

// One entry of the Show menu, the caption it puts on the list and the contacts it leaves in the
// main group.
struct ShowCase {
  const char* item;
  std::string caption;
  std::string main;  // the main group's contacts
};

TEST(ContactList, EachShowItemFiltersByPresence) {
  ContactPage page(kGroups);
  page.Peer("bob", 1);
  page.Peer("carla", 2);
  page.Peer("dan", 101);
  page.Peer("anna", 102);
  // The presences come in one by one, so the last two sent are awaited before any filter is tried.
  // Presences 1, 2, 101 and 102 give the pictures 2, 4, 5 and 6.
  ASSERT_TRUE(RunUntil([&] { return PictureOf(page.Contact("(All contacts)", "anna Zeta")) == 6; }));
  ASSERT_TRUE(RunUntil([&] { return PictureOf(page.Contact("(All contacts)", "Dan Cole")) == 5; }));
  ASSERT_EQ(PictureOf(page.Contact("(All contacts)", "Carla Adams")), 4);

  // The cases run one after another on the same window, so each also shows that the filter before
  // it has been lifted. Eve never signs in and is the one contact offline.
  const ShowCase cases[] = {
      {"ShowConn_PM", "Online", "anna Zeta, Bob Baker, Carla Adams, Dan Cole"},
      {"ShowAva_PM", "Available", "Bob Baker"},
      {"ShowNotConn_PM", "Offline", "Eve Moss"},
      {"ShowDnd_PM", "Do not disturb", "Carla Adams"},
      {"ShowNotPres_PM", "Not present", "Dan Cole"},
      {"ShowBusy_PM", "Busy", "anna Zeta"},
      {"ShowInConf_PM", "In conference", ""},
      {"ShowAll_PM", "All", kEveryone},
  };
  const char* items[] = {"ShowAll_PM", "ShowConn_PM", "ShowAva_PM", "ShowNotConn_PM",
                         "ShowDnd_PM", "ShowInConf_PM", "ShowNotPres_PM", "ShowBusy_PM"};
  for (const ShowCase& c : cases) {
    SCOPED_TRACE(c.item);
    page.am().Action(c.item)->trigger();
    EXPECT_EQ(page.am().Contactst->text().toStdString(), c.caption);
    const std::string tree = page.Tree();
    // The main group comes first in the text, so cutting after the first "]" leaves just that
    // group with its contacts.
    EXPECT_EQ(tree.substr(0, tree.find(']') + 1), "(All contacts)*+[" + c.main + "]");
    EXPECT_THAT(tree, testing::HasSubstr("Empty-[]"));  // groups stay, empty or not
    // The items exclude one another: the one triggered is checked and the other seven are not.
    for (const char* item : items) EXPECT_EQ(page.am().Action(item)->isChecked(), qstrcmp(item, c.item) == 0) << item;
  }
}

TEST(ContactList, TheFilterTextMatchesAsTyped) {
  ContactPage page(kGroups);
  QLineEdit* box = page.am().findChild<QLineEdit*>("AgentToFilter");
  ASSERT_NE(box, nullptr);
  // " a" is found in "Carla Adams" but not in "anna Zeta", where no blank comes before the "a".
  QTest::keyClicks(box, " a");
  // The blank counts: only a name with a word beginning with "a".
  EXPECT_EQ(page.Tree(), "(All contacts)*+[Carla Adams] Empty-[] Work+[]");
  box->clear();
  // Case doesn't matter, and the letter may stand anywhere in the name: "Dan Cole" matches through
  // its second letter. Only "Eve Moss" has no "a".
  QTest::keyClicks(box, "A");
  EXPECT_EQ(page.Tree(),
            "(All contacts)*+[anna Zeta, Bob Baker, Carla Adams, Dan Cole] Empty-[] Work+[anna Zeta, Bob Baker]");
  box->clear();
  // Text made up of blanks filters nothing, although no name contains two blanks in a row.
  QTest::keyClicks(box, "  ");
  EXPECT_EQ(page.Tree(), "(All contacts)*+[" + kEveryone + "] Empty-[] Work+[anna Zeta, Bob Baker]");
  box->clear();
  QTest::keyClicks(box, "nobody");
  EXPECT_EQ(page.Tree(), "(All contacts)*+[] Empty-[] Work+[]");
  // Stored members stay as they were.
  EXPECT_THAT(page.Stored(), testing::HasSubstr("(All contacts)=M$O$2$3$4$5$6 Work=N$O$4$2"));
}

TEST(ContactList, ContactsSortByNameOrBySurname) {
  ContactPage page(kGroups);
  TAM& am = page.am();
  am.Action("OrdByS")->trigger();
  // Sorted by surname, the contacts are also shown surname first, so "Adams, Carla" is one contact
  // here and not two.
  EXPECT_EQ(page.Tree(),
            "(All contacts)*+[Adams, Carla, Baker, Bob, Cole, Dan, Moss, Eve, Zeta, anna] Empty-[] Work+[Baker, Bob, "
            "Zeta, anna]");
  EXPECT_TRUE(am.Action("OrdByS")->isChecked());
  // The order can be chosen from two sets of items, and triggering an item in one must also move
  // the check mark in the other.
  EXPECT_TRUE(am.Action("OrdBySA")->isChecked());
  EXPECT_FALSE(am.Action("OrdByN")->isChecked());
  // The choice is written to the settings as soon as it is made: "1" for surname, "0" for name.
  EXPECT_EQ(platform::Profile(page.agent().settingsPath()).readString("general", "contactsortby", ""), "1");

  am.Action("OrdByNA")->trigger();
  EXPECT_EQ(page.Tree(), "(All contacts)*+[" + kEveryone + "] Empty-[] Work+[anna Zeta, Bob Baker]");
  EXPECT_TRUE(am.Action("OrdByN")->isChecked());
  EXPECT_FALSE(am.Action("OrdByS")->isChecked());
  EXPECT_EQ(platform::Profile(page.agent().settingsPath()).readString("general", "contactsortby", ""), "0");
}

}  // namespace
