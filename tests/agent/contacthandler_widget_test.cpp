// The contact tree model over a real tree view and a real settings file: the
// nodes, the group names it refuses, the main group of each language, the
// sort orders, the selection queries, the local moves and removals with what
// they leave in the file, and the log.
#include "agent/contacthandler.h"

#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "foundation/texts.h"
#include "platform/codepage.h"
#include "platform/profile.h"
#include "support/screenshot.h"
#include "support/tempfolder.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// What a contact id stands for in these tests. The file stores ids only, so Open() takes name,
// surname and status from here.
struct Person {
  std::string name;
  std::string surname;
  int status = 1;
};

// Contacts by id, as the rebuild would show them.
const std::map<int, Person> kPeople = {
    {1, {"Alice", "young", 1}}, {2, {"bob", "Zeta", 0}}, {3, {"carl", "", 1}},
    {4, {"Dave", "adams", 2}},  {5, {"eve", "", 1}},     {6, {"fred", "", 1}},
};

// Joins a settings file in a temporary folder, the store that reads it, a tree view and the model
// under test. A test writes the starting groups with Open(), calls the model, then compares Tree()
// for what is shown and Stored() for what the file holds, since the two can differ in order and
// content. Log entries are collected as text.
class ContactModel : public testing::Test {
 protected:
  // Language 0, sort order 0 and log level 0 are the common starting point; tests that need others
  // change the store afterwards, and the model follows because it holds a pointer to it.
  ContactModel() {
    store.SetFile(dir.file("AgentKove.ini"));
    store.GroupSect = "GROUP7";
    store.language = 0;
    store.log_level = 0;
    store.contactsortby = 0;
    TContactHandler::PrepareView(view);
    model.SetContactView(&view);
    model.SetOnServerLog([this](const TSysLog& record) { log.push_back(record.Text()); });
  }

  // The file's group section, then the groups built the way the rebuild does.
  void Open(std::initializer_list<std::string> lines) {
    // QVGroupList names the groups, separated by $. Each group then has its own line: M for the
    // main group or N, then O or C, then the contact ids, as in "Work=N$C$1".
    std::string text = "[GROUP7]\r\n";
    for (const auto& line : lines) text += line + "\r\n";
    dir.write("AgentKove.ini", text);
    store.LoadAndCheckGroupList();
    for (const StringList& group : store.GetAllGroups()) {
      // Fields 0 to 2 are name, M or N, and O or C; the ids start at 3. An entry with fewer than
      // three fields is no usable group.
      if (group.size() < 3) continue;
      // The name is unescaped because the file holds $ and = in escaped form. The last argument is
      // false since the group comes from the file and need not be written back.
      TMyTreeNode* node = model.InsertGroupWithIni(UT_QvHovrel_unescape(group[0]), group[1] == "M", false);
      for (std::size_t i = 3; i < group.size(); ++i) {
        const int id = std::stoi(group[i]);
        // at() throws for an id missing from kPeople, so a mistyped id in a test shows up at once.
        const Person& p = kPeople.at(id);
        // The image index is the status plus one, so Alice with status 1 gets image 2.
        model.InsertUser(p.name, p.surname, id, p.status, p.status + 1, node);
      }
    }
    // Sorting makes Tree() independent of the order in the file; the log is emptied next so that a
    // test sees only its own entries.
    model.NodeSortByName(true);
    log.clear();
  }

  // "name*:id,id name:id" in tree order; * marks the main group.
  std::string Tree() const {
    // With contact 1 in the main group and an empty Work the result is "(All contacts)*:1 Work:".
    std::string text;
    for (int g = 0; g < view.topLevelItemCount(); ++g) {
      const auto* group = TMyTreeNode::From(view.topLevelItem(g));
      text += (g ? " " : "") + group->Name() + (group->IsMainGroupNode() ? "*" : "") + ":";
      for (int c = 0; c < group->childCount(); ++c)
        text += (c ? "," : "") + std::to_string(TMyTreeNode::From(group->child(c))->DbId());
    }
    return text;
  }

  // The group section as stored, "key=value" joined by " ".
  std::string Stored() const {
    // Opens the file anew on each call, so it shows what was really written and not what the store
    // holds in memory. Entries come in file order, which is why a rewritten key can appear at the
    // end of an expected text.
    std::string text;
    for (const auto& [key, value] : platform::Profile(dir.file("AgentKove.ini")).entries("GROUP7"))
      text += (text.empty() ? "" : " ") + key + "=" + value;
    return text;
  }

  // Null when the group or the id is not there; the group name is matched without regard to case.
  TMyTreeNode* Contact(const std::string& group, int id) { return model.ExistUser(group, id); }
  // Replaces the whole selection. The nodes must not be null, as they are used unchecked.
  void Select(std::initializer_list<TMyTreeNode*> nodes) {
    model.DeselectAllNode();
    for (TMyTreeNode* node : nodes) node->setSelected(true);
  }

  // The order of these members matters: they are destroyed in reverse, so the model goes first,
  // while the view and the store it points to are still alive.
  testsupport::TempFolder dir;
  TIniMngKOVE store;
  QTreeWidget view;
  std::vector<std::string> log;  // outlives the model, which logs as it goes
  TContactHandler model{&store};
};

const std::string kAll = "(All contacts)";
// The line framing an error entry in the log.
const std::string kBang(73, '!');

// --- nodes and groups ------------------------------------------------------------

TEST_F(ContactModel, AContactIdOccursOncePerGroupAndOnlyAChangedStatusTouchesIt) {
  Open({"QVGroupList=(All contacts)$Work", "(All contacts)=M$C", "Work=N$C"});
  TMyTreeNode* main = model.ExistGroup(kAll);
  TMyTreeNode* work = model.ExistGroup("work");
  // Blanks and tabs around the name are trimmed before it is stored and shown.
  TMyTreeNode* first = model.InsertUser("  Alice \t", "young", 1, 1, 2, main);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(0).toStdString(), "Alice");
  EXPECT_EQ(first->Name(), "Alice");
  EXPECT_TRUE(first->IsAUserNode());
  EXPECT_FALSE(first->IsAGroupNode());

  // Null means that no node was added, not that nothing happened: the call with status 3 further
  // down also answers null but updates the node held.
  EXPECT_EQ(model.InsertUser("Alice", "young", 1, 1, 5, main), nullptr);
  EXPECT_EQ(first->ImageIndex(), 2);  // the same status changes nothing
  EXPECT_EQ(model.InsertUser("Alice", "young", 1, 3, 3, main), nullptr);
  EXPECT_EQ(first->Status(), 3);
  EXPECT_EQ(first->ImageIndex(), 3);

  // Ids are unique within a group only, so the same contact gets a second node of its own under
  // Work.
  TMyTreeNode* second = model.InsertUser("Alice", "young", 1, 3, 3, work);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(Tree(), "(All contacts)*:1 Work:1");

  // Refused: blank name, negative id, a contact as group.
  EXPECT_EQ(model.InsertUser(" \t", "", 2, 1, 2, main), nullptr);
  EXPECT_EQ(model.InsertUser("bob", "", -1, 1, 2, main), nullptr);
  EXPECT_EQ(model.InsertUser("bob", "", 2, 1, 2, first), nullptr);
  EXPECT_EQ(Tree(), "(All contacts)*:1 Work:1");

  // Takes away the node under Work alone; the main group's node must stay the same object, not a
  // new one.
  model.DeleteUser(work, 1);
  EXPECT_EQ(Tree(), "(All contacts)*:1 Work:");
  EXPECT_EQ(model.ExistUser("WORK", 1), nullptr);
  EXPECT_EQ(model.ExistUser(kAll, 1), first);
}

// The rebuild's batch: each contact once in its group, whether the group held
// it already or the batch names it twice; the indexes find the new nodes.
TEST_F(ContactModel, ABatchAddsEachNewContactOnceAndUpdatesTheOnesHeld) {
  Open({"QVGroupList=(All contacts)", "(All contacts)=M$C$1"});
  TMyTreeNode* main = model.ExistGroup(kAll);
  TMyTreeNode* alice = Contact(kAll, 1);
  ASSERT_NE(alice, nullptr);
  // Row 1 updates the Alice already held, ids 3 and 5 are new, the second row for 3 updates the
  // node the batch has just made, and the blank name and the id -1 are refused. Hence the answer
  // 2, which counts added nodes only.
  const std::vector<TContactHandler::UserRow> rows = {
      {"Alice", "young", 1, 3, 3}, {" carl ", "", 3, 1, 2}, {"eve", "", 5, 1, 2},
      {"carl", "", 3, 2, 4},       {" ", "", 6, 1, 2},      {"fred", "", -1, 1, 2},
  };
  EXPECT_EQ(model.InsertUsers(rows, main), 2);
  EXPECT_EQ(Tree(), "(All contacts)*:1,3,5");
  // The node held before the batch must survive it, as pointers to it may be in use.
  EXPECT_EQ(Contact(kAll, 1), alice);
  EXPECT_EQ(alice->Status(), 3);
  ASSERT_NE(Contact(kAll, 3), nullptr);
  EXPECT_EQ(Contact(kAll, 3)->Name(), "carl");
  EXPECT_EQ(Contact(kAll, 3)->Status(), 2);  // the later row of the batch
  EXPECT_EQ(Contact(kAll, 3)->ImageIndex(), 4);
  EXPECT_EQ(model.InsertUsers(rows, alice), 0);  // a contact is no group
  EXPECT_EQ(Tree(), "(All contacts)*:1,3,5");
}

struct NameCase {
  const char* what;
  std::string name;
  bool main;
  std::string tree;    // after the insertion
  std::string stored;  // after the insertion
  std::string node;    // the name of the node answered; empty: refused
};

TEST_F(ContactModel, GroupNamesTheModelRefusesAndThoseItTakes) {
  // What the file holds right after Open(); a refused name must leave it exactly so.
  const std::string before = "QVGroupList=Work Work=N$C";
  // A main group's name in some language is refused for an ordinary group but taken for the main
  // one. The list key is refused either way, because each group is stored under its own name in
  // the section where QVGroupList lives. As $ separates fields and = ends a key, "a$b=c" is stored
  // as "a__S.S__b__U.U__c".
  const NameCase cases[] = {
      {"main name of column 0, ordinary", "  (ALL contacts)\t", false, "Work:", before, ""},
      {"column 1", " (tutti i CONTATTI) ", false, "Work:", before, ""},
      {"column 2", "(TODOS LOS CONTACTOS)", false, "Work:", before, ""},
      {"column 3", "\t(tous les contacts)", false, "Work:", before, ""},
      {"column 5", "(all contacts)(tbt) ", false, "Work:", before, ""},
      {"main name of another column, as main", " (Todos los contactos) ", true, "Work: (Todos los contactos)*:",
       "QVGroupList=Work$(Todos los contactos) Work=N$C (Todos los contactos)=M$C", "(Todos los contactos)"},
      {"the settings file's list key", " qvgrouplist ", false, "Work:", before, ""},
      {"the list key as main", "QVGroupList", true, "Work:", before, ""},
      {"the list key with more is a name", "QVGroupList=", false, "Work: QVGroupList=:",
       "QVGroupList=Work$QVGroupList__U.U__ Work=N$C QVGroupList__U.U__=N$C", "QVGroupList="},
      {"$ and = escaped in the file only", " a$b=c ", false, "Work: a$b=c:",
       "QVGroupList=Work$a__S.S__b__U.U__c Work=N$C a__S.S__b__U.U__c=N$C", "a$b=c"},
      {"a to z compare upper-cased", " WORK ", false, "Work:", before, "Work"},
      {"other letters compare as they are", "\xC9lan", false, "Work: \xC9lan:",
       "QVGroupList=Work$\xC9lan Work=N$C \xC9lan=N$C", "\xC9lan"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one model, so the groups of the previous one have to go before the next is
    // opened.
    view.clear();
    Open({"QVGroupList=Work", "Work=N$C"});
    TMyTreeNode* node = model.InsertGroupWithIni(c.name, c.main, true);
    // " WORK " is not refused: it answers the existing node of Work and adds nothing.
    const bool refused = c.node.empty();
    EXPECT_EQ(node == nullptr, refused);
    EXPECT_EQ(Tree(), c.tree);
    EXPECT_EQ(Stored(), c.stored);
    const std::string refusal = "!! ERROR in TContactHandler.InsertGroupWithIni(): the group name \"" +
                                UT_trim(c.name) + "\" is reserved";
    // Counts exact matches, so a refusal has to be logged once with the trimmed name and an
    // accepted name not at all.
    EXPECT_EQ(std::count(log.begin(), log.end(), refusal), refused ? 1 : 0);
    if (node) {
      EXPECT_EQ(node->Name(), c.node);
      // Name() keeps the bytes of the code page, while the view shows the decoded text.
      EXPECT_EQ(node->text(0), platform::fromCodePage(c.node));
      // Groups carry -1 as id and status, which is also why a contact with a negative id is
      // refused.
      EXPECT_EQ(node->DbId(), -1);
      EXPECT_EQ(node->Status(), -1);
      EXPECT_TRUE(node->isExpanded());
      EXPECT_TRUE(node->font(0).bold());
    }
  }
  // "\xC9lan" and "\xE9lan" are two groups.
  EXPECT_NE(model.InsertGroupWithIni("\xE9lan", false, false), model.ExistGroup("\xC9lan"));
}

TEST_F(ContactModel, DeletingLeavesTheMainGroupAndNamesAMissingGroup) {
  // The file lists Work before Home, the tree shows them sorted, so the expected texts differ in
  // order.
  Open({"QVGroupList=(All contacts)$Work$Home", "(All contacts)=M$C$1", "Work=N$O$1", "Home=N$C"});
  // Neither call may remove the main group, whatever the case or blanks of the name; the log still
  // records the request with the name as it was given.
  model.DeleteGroupWithIni(" (all CONTACTS) ");
  model.DeleteGroupToServer(kAll);
  EXPECT_EQ(Tree(), "(All contacts)*:1 Home: Work:1");
  EXPECT_THAT(log, ElementsAre("TContactHandler.DeleteGroupWithIni(): grpname= (all CONTACTS) ",
                               "TContactHandler.DeleteGroupToServer(): grpname=(All contacts)"));

  log.clear();
  // An unknown group is reported in a framed entry after the usual one.
  model.DeleteGroupWithIni("Gone");
  EXPECT_THAT(log, ElementsAre("TContactHandler.DeleteGroupWithIni(): grpname=Gone", kBang,
                               "!! The group \"Gone\" does not exist", kBang));

  // The blank and the case do not matter here. Both traces of the group go from the file: its
  // entry in QVGroupList and its own line.
  model.DeleteGroupWithIni(" work");
  EXPECT_EQ(Tree(), "(All contacts)*:1 Home:");
  EXPECT_EQ(Stored(), "QVGroupList=(All contacts)$Home (All contacts)=M$C$1 Home=N$C");
  EXPECT_EQ(model.ExistGroup("Work"), nullptr);
}

// The file starts with storedMain as main group, then the contacts are cleared under the given
// language.
struct LanguageCase {
  const char* what;
  int language;
  std::string storedMain;
  bool iniRefresh;
  std::string stored;  // afterwards
  std::string tree;    // afterwards
};

TEST_F(ContactModel, ClearingContactsCarriesTheMainGroupOverFromEveryLanguage) {
  // When the main group's name changes, its line is written under the new key and so moves behind
  // Work, while M, O and the ids 1 and 2 are carried over. With an unchanged name the line keeps
  // its place. Emptying the members drops the ids but leaves the two letters.
  const LanguageCase cases[] = {
      {"Italian to English", 0, "(Tutti i contatti)", false,
       "QVGroupList=(All contacts)$Work Work=N$C$1 (All contacts)=M$O$1$2", "(All contacts)*: Work:"},
      {"German to English", 0, "(All contacts)(TBT)", false,
       "QVGroupList=(All contacts)$Work Work=N$C$1 (All contacts)=M$O$1$2", "(All contacts)*: Work:"},
      {"English stays", 0, "(All contacts)", false, "QVGroupList=(All contacts)$Work (All contacts)=M$O$1$2 Work=N$C$1",
       "(All contacts)*: Work:"},
      {"English to German", 5, "(All contacts)", false,
       "QVGroupList=(All contacts)(TBT)$Work Work=N$C$1 (All contacts)(TBT)=M$O$1$2", "(All contacts)(TBT)*: Work:"},
      {"members emptied too", 0, "(All contacts)", true, "QVGroupList=(All contacts)$Work (All contacts)=M$O Work=N$C",
       "(All contacts)*: Work:"},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.what);
    view.clear();
    // The groups are opened under English and the language is switched afterwards, so that the
    // change of the main group's name is left to the call under test.
    store.language = language::English;
    Open({"QVGroupList=" + c.storedMain + "$Work", c.storedMain + "=M$O$1$2", "Work=N$C$1"});
    store.language = c.language;
    model.ClearUserInAllGroup(c.iniRefresh);
    EXPECT_EQ(Stored(), c.stored);
    EXPECT_EQ(Tree(), c.tree);
    // The old main group must be replaced, not kept beside the new one; together with Work that
    // makes two.
    EXPECT_EQ(model.GetGroupList(true).size(), 2u);
  }
}

TEST_F(ContactModel, SortOrderFollowsTheSettingIgnoringCase) {
  // The ids are stored as 2, 4, 3, 1, so the order expected below can only come from sorting.
  // Comparing bytes would put "Dave" before "bob".
  Open({"QVGroupList=beta$(All contacts)$Alpha", "(All contacts)=M$C$2$4$3$1", "beta=N$C", "Alpha=N$C"});
  const auto order = [&](const std::string& group) {
    std::vector<std::string> names;
    const TMyTreeNode* node = model.ExistGroup(group);
    for (int c = 0; c < node->childCount(); ++c) names.push_back(node->child(c)->text(0).toStdString());
    return names;
  };
  EXPECT_THAT(model.GetGroupList(true), ElementsAre(kAll, "Alpha", "beta"));
  EXPECT_THAT(order(kAll), ElementsAre("Alice", "bob", "carl", "Dave"));

  // Surname order: a contact without surname compares its empty surname.
  store.contactsortby = 1;
  model.NodeSortByName(true);
  // The surnames compared are "", "adams", "young" and "Zeta", so carl comes first and bob last.
  EXPECT_THAT(order(kAll), ElementsAre("carl", "Dave", "Alice", "bob"));
  EXPECT_THAT(model.GetGroupList(true), ElementsAre(kAll, "Alpha", "beta"));

  // Without recursion only the groups are sorted.
  store.contactsortby = 0;
  // The setting is back to first names, but the contacts keep the surname order because only the
  // group level is sorted.
  model.NodeSortByName(false);
  EXPECT_THAT(order(kAll), ElementsAre("carl", "Dave", "Alice", "bob"));
}

TEST_F(ContactModel, SortOrderIsTheUsersLocales) {
  const QLocale before;
  // The default locale is German only while the handler is constructed and is put back before any
  // sorting, so the test also shows that the handler takes its locale at construction.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  QTreeWidget germanView;
  TContactHandler german(&store);
  QLocale::setDefault(before);
  german.SetContactView(&germanView);
  TMyTreeNode* main = german.InsertGroupWithIni(kAll, true, false);
  int id = 0;
  for (const char* name : {"Zoe", "\xC4rger", "adam", "Bert", "\xE4hre"}) german.InsertUser(name, "", ++id, 1, 2, main);
  german.NodeSortByName(true);
  std::vector<std::string> names;
  for (int c = 0; c < main->childCount(); ++c) names.push_back(TMyTreeNode::From(main->child(c))->Name());
  // In German order the umlauts sort with a, and "h" comes before "r". By byte value both names
  // would land behind Zoe.
  EXPECT_THAT(names, ElementsAre("adam", "\xE4hre", "\xC4rger", "Bert", "Zoe"));
}

TEST_F(ContactModel, RenamingEditsOnlyASelectedOrdinaryGroupAndTheNewNameFindsIt) {
  view.show();
  Open({"QVGroupList=(All contacts)$Work$Home", "(All contacts)=M$C$1", "Work=N$C$1", "Home=N$C"});
  TMyTreeNode* work = model.ExistGroup("Work");
  // The main group and a contact cannot be renamed, so no editor opens and the view stays closed
  // to editing.
  Select({model.ExistGroup(kAll), Contact(kAll, 1)});
  EXPECT_FALSE(model.RenameGroup());
  EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);
  EXPECT_EQ(view.findChild<QLineEdit*>(), nullptr);

  // With the main group selected as well, the edit still goes to Work, the one ordinary group in
  // the selection.
  Select({model.ExistGroup(kAll), work});
  EXPECT_TRUE(model.RenameGroup());
  EXPECT_NE(view.editTriggers(), QAbstractItemView::NoEditTriggers);
  const auto* editor = view.findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text().toStdString(), "Work");
  // Ends the time in which the view accepts edits, which RenameGroup() had opened.
  model.ReadOnlyChange(true);
  EXPECT_EQ(view.editTriggers(), QAbstractItemView::NoEditTriggers);

  // Refused because Home exists and names are compared without case; otherwise two groups would
  // share one name.
  EXPECT_FALSE(model.SetGroupName(work, "HOME"));
  EXPECT_TRUE(model.SetGroupName(work, " Office "));
  EXPECT_EQ(work->text(0).toStdString(), "Office");
  // The index has to follow the new name: the old one finds nothing, and the contacts are reached
  // through the new one.
  EXPECT_EQ(model.ExistGroup("office"), work);
  EXPECT_EQ(model.ExistGroup("Work"), nullptr);
  EXPECT_EQ(model.ExistUser("OFFICE", 1)->Name(), "Alice");
  // The new name sorts, not the old one.
  model.SetGroupName(work, "Attic");
  model.NodeSortByName(false);
  EXPECT_THAT(model.GetGroupList(true), ElementsAre(kAll, "Attic", "Home"));
}

TEST_F(ContactModel, IndexesFollowRowsTheViewLosesWithoutTheModel) {
  Open({"QVGroupList=(All contacts)$Work", "(All contacts)=M$C$1$2", "Work=N$C$1"});
  // Deleting a tree item takes it out of the view without a call to the model. An index that kept
  // the pointer would hand out a dangling one.
  delete Contact(kAll, 2);
  EXPECT_EQ(model.ExistUser(kAll, 2), nullptr);
  // Row 1 is Work. takeTopLevelItem() passes ownership to the caller, hence the delete; its
  // contact goes with it.
  delete view.takeTopLevelItem(1);
  EXPECT_EQ(model.ExistGroup("Work"), nullptr);
  view.clear();
  EXPECT_EQ(model.ExistGroup(kAll), nullptr);
  // After the view was cleared, the name must count as free again and give a new node.
  EXPECT_NE(model.InsertGroupWithIni("Work", false, false), nullptr);
  EXPECT_EQ(Tree(), "Work:");
}

TEST_F(ContactModel, WithoutAViewNothingHappensAndNothingIsLogged) {
  Open({"QVGroupList=Work", "Work=N$C$1"});
  std::vector<std::string> idleLog;
  // This second handler shares the store but has no view. The shared store lets the checks at the
  // end prove that even the calls asked to write left the file alone.
  TContactHandler idle(&store);
  idle.SetOnServerLog([&](const TSysLog& record) { idleLog.push_back(record.Text()); });
  EXPECT_EQ(idle.InsertGroupWithIni("Home", false, true), nullptr);
  EXPECT_EQ(idle.ExistGroup("Work"), nullptr);
  idle.ClearUserInAllGroup(true);
  idle.ClearAll(true);
  idle.DeleteGroupWithIni("Work");
  // The target is a real node of the other model, so the call has to stop for want of a view and
  // not for want of a target.
  idle.MoveSelectedNodeToTarget(model.ExistGroup("Work"), nullptr);
  EXPECT_FALSE(idle.RenameGroup());
  EXPECT_THAT(idle.GetGroupList(true), IsEmpty());
  EXPECT_THAT(idleLog, IsEmpty());
  EXPECT_EQ(Stored(), "QVGroupList=Work Work=N$C$1");
  EXPECT_EQ(store.GetGroupCount(), 1);
}

TEST_F(ContactModel, LogEntriesAreFramedByLevelAndGatedBySetting) {
  // At level 2 the trace entry is dropped. Info passes bare, while warnings, critical entries and
  // exceptions each come as three records: a line of 73 characters, the text with its prefix, and
  // the line again.
  store.log_level = 2;
  model.LogMsg("trace", loglvl::Trace);
  model.LogMsg("info", loglvl::Info);
  model.LogMsg("careful", loglvl::Warning);
  model.LogMsg("gone", loglvl::Critical);
  model.LogException(std::runtime_error("boom"));
  EXPECT_THAT(log, ElementsAre("info", std::string(73, 'W'), "WW careful", std::string(73, 'W'), std::string(73, 'X'),
                               "XX gone", std::string(73, 'X'), kBang, "!! Exception: boom", kBang));
  // Without a store there is no level to compare with, so even a critical entry goes nowhere.
  TContactHandler storeless(nullptr);
  bool called = false;
  storeless.SetOnServerLog([&](const TSysLog&) { called = true; });
  storeless.LogMsg("nothing", loglvl::Critical);
  EXPECT_FALSE(called);
}

// --- selection --------------------------------------------------------------------

TEST_F(ContactModel, SelectionQueriesCountAContactOncePerSelectedNode) {
  Open({"QVGroupList=(All contacts)$A$B", "(All contacts)=M$C$1$2$3$4", "A=N$C$1$2", "B=N$C$3$4"});
  // With nothing selected the answer is no value at all, not an empty list, so callers must test
  // it before use.
  EXPECT_EQ(model.GetSelectedMainUserDbIdByGrpType(false), std::nullopt);
  EXPECT_EQ(model.GetSelectedGroup(true), std::nullopt);
  EXPECT_EQ(model.SelectUniqueParent(), "");

  Select({Contact("A", 1), Contact(kAll, 1), Contact("A", 2)});
  // Contact 1 is selected in two groups and so counts twice here, which makes three for two
  // people.
  EXPECT_THAT(model.GetSelectedUserDbId(), ElementsAre("1", "1", "2"));
  EXPECT_EQ(model.GetSelectedUserCount(), 3);
  // The selected contacts lie in A and in the main group, so there is no single parent to name.
  EXPECT_EQ(model.SelectUniqueParent(), "");
  auto both = model.GetSelectedUserDbIdAndGroup();
  // Unlike the plain id list, this query drops duplicates: 1, 1, 2 becomes 1, 2, and the names
  // follow the same order.
  EXPECT_THAT(both.ids, ElementsAre("1", "2"));
  EXPECT_THAT(both.names, ElementsAre("Alice", "bob"));
  EXPECT_THAT(both.groups, IsEmpty());
  // True restricts the query to nodes under the main group, where only contact 1 is selected;
  // false takes all groups and keeps the duplicate.
  const auto mainOnly = model.GetSelectedMainUserDbIdByGrpType(true);
  ASSERT_TRUE(mainOnly);
  EXPECT_THAT(mainOnly->ids, ElementsAre("1"));
  EXPECT_THAT(model.GetSelectedMainUserDbIdByGrpType(false)->names, ElementsAre("Alice", "Alice", "bob"));
  EXPECT_TRUE(model.IsNodeSelected(Contact("A", 1)));
  EXPECT_FALSE(model.IsNodeSelected(Contact(kAll, 2)));
  EXPECT_FALSE(model.IsNodeSelected(model.ExistGroup("A")));

  // A selected group brings its contacts, selected groups are ignored by the
  // unique parent, and the main group never counts as a group.
  Select({Contact("a", 2), model.ExistGroup("B"), model.ExistGroup(kAll)});
  EXPECT_EQ(model.SelectUniqueParent(), "A");
  both = model.GetSelectedUserDbIdAndGroup();
  // Id 2 comes from the node in A, 3 and 4 from the selected group B. The selected main group adds
  // nothing, or 1 would be listed too.
  EXPECT_THAT(both.ids, ElementsAre("2", "3", "4"));
  EXPECT_THAT(both.groups, ElementsAre("B"));
  EXPECT_THAT(*model.GetSelectedGroup(false), ElementsAre("B"));
  EXPECT_THAT(*model.GetSelectedGroup(true), ElementsAre("B", kAll));
  EXPECT_THAT(model.GetGroupList(false), ElementsAre("A", "B"));

  model.ForceSelectedNodeByNode(Contact("B", 3));
  EXPECT_EQ(model.GetSelectedNode(), Contact("B", 3));
  EXPECT_THAT(model.GetSelectedUserDbId(), ElementsAre("3"));
  EXPECT_EQ(model.GetParentNode(Contact("B", 3)), model.ExistGroup("B"));
  EXPECT_EQ(model.GetParentNode(model.ExistGroup("B")), nullptr);
  model.DeselectAllNode();
  EXPECT_EQ(model.GetSelectedNode(), nullptr);
}

TEST_F(ContactModel, NodesAreFoundByWhereTheyAreShown) {
  // Positions come from the laid-out view, so it gets a size and is shown before they are asked
  // for.
  view.resize(300, 400);
  view.show();
  Open({"QVGroupList=(All contacts)$A", "(All contacts)=M$C$1$2", "A=N$C$2"});
  const QRect bobRow = view.visualItemRect(Contact("A", 2));
  EXPECT_EQ(bobRow.height(), 18);
  EXPECT_EQ(model.GetNodeByCoord(bobRow.center().x(), bobRow.center().y()), Contact("A", 2));
  // Two groups and three contacts at 18 pixels a row fill 90 pixels, so y = 390 lies well below
  // the last row.
  EXPECT_EQ(model.GetNodeByCoord(5, 390), nullptr);
  Select({Contact("A", 2)});
  EXPECT_TRUE(model.IsNodeSelectedByCoord(bobRow.center().x(), bobRow.center().y()));
  EXPECT_FALSE(model.IsNodeSelectedByCoord(5, 390));
  // The row height also sets the indentation: 24 gives 27.
  model.SetItemHeight(24);
  EXPECT_EQ(view.visualItemRect(Contact("A", 2)).height(), 24);
  EXPECT_EQ(view.indentation(), 27);
}

TEST_F(ContactModel, ARightPressSelectsAContactOutsideTheSelectionAndKeepsOneInIt) {
  view.resize(300, 400);
  view.show();
  Open({"QVGroupList=(All contacts)", "(All contacts)=M$C$1$2$3"});
  Select({Contact(kAll, 1), Contact(kAll, 2)});
  // Contact 2 is in the selection, so the press leaves both selected and a menu can act on them
  // together.
  QTest::mousePress(view.viewport(), Qt::RightButton, {}, view.visualItemRect(Contact(kAll, 2)).center());
  EXPECT_THAT(model.GetSelectedUserDbId(), ElementsAre("1", "2"));
  // Contact 3 is outside it, so the press selects 3 and drops the others.
  QTest::mousePress(view.viewport(), Qt::RightButton, {}, view.visualItemRect(Contact(kAll, 3)).center());
  EXPECT_THAT(model.GetSelectedUserDbId(), ElementsAre("3"));
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ControlModifier,
                    view.visualItemRect(Contact(kAll, 1)).center());
  // The ids come in the order of selection, not of the rows: 1 stands above 3 but was added later.
  EXPECT_THAT(model.GetSelectedUserDbId(), ElementsAre("3", "1"));
}

// --- local moves and removals ------------------------------------------------------

struct MoveCase {
  // One move from the same starting groups, with the tree and the file expected after it.
  const char* what;
  std::vector<std::pair<std::string, int>> selected;  // group, id
  std::string target;
  std::string tree;
  std::string stored;
};

TEST_F(ContactModel, LocalMovesChangeTheTreeAndTheFileAtOnce) {
  // In the first case the ids are appended to B's line in the order of selection, 4 then 1, 3, 2,
  // while the tree shows them sorted. A contact dragged from the main group is copied, since that
  // group holds everyone. Moving to the main group only takes the contact out of A, and a move
  // within a group changes nothing.
  const MoveCase cases[] = {
      {"A to B", {{"A", 1}, {"A", 3}, {"A", 2}}, "B", "(All contacts)*:1,2,3,4 A: B:1,2,3,4",
       "QVGroupList=(All contacts)$A$B (All contacts)=M$C$1$2$3$4 A=N$O B=N$C$4$1$3$2"},
      {"main to B", {{kAll, 1}, {kAll, 4}}, "B", "(All contacts)*:1,2,3,4 A:1,2,3 B:1,4",
       "QVGroupList=(All contacts)$A$B (All contacts)=M$C$1$2$3$4 A=N$O$1$2$3 B=N$C$4$1"},
      {"A to main", {{"A", 2}}, kAll, "(All contacts)*:1,2,3,4 A:1,3 B:4",
       "QVGroupList=(All contacts)$A$B (All contacts)=M$C$1$2$3$4 A=N$O$1$3 B=N$C$4"},
      {"within the group", {{"B", 4}}, "b", "(All contacts)*:1,2,3,4 A:1,2,3 B:4",
       "QVGroupList=(All contacts)$A$B (All contacts)=M$C$1$2$3$4 A=N$O$1$2$3 B=N$C$4"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    view.clear();
    Open({"QVGroupList=(All contacts)$A$B", "(All contacts)=M$C$1$2$3$4", "A=N$O$1$2$3", "B=N$C$4"});
    model.DeselectAllNode();
    // Selected one by one in the order of the table, because that order decides the one in the
    // file.
    for (const auto& [group, id] : c.selected) Contact(group, id)->setSelected(true);
    // A null list makes the selection the source of the move.
    model.MoveSelectedNodeToTarget(model.ExistGroup(c.target), nullptr);
    EXPECT_EQ(Tree(), c.tree);
    EXPECT_EQ(Stored(), c.stored);
    // The selection is empty afterwards, even when the move changed nothing.
    EXPECT_THAT(model.GetSelectedUserDbId(), IsEmpty());
  }
}

TEST_F(ContactModel, MovedContactsLeaveOnlyTheGroupTheyWereSelectedIn) {
  Open({"QVGroupList=(All contacts)$A$B$C", "(All contacts)=M$C$1$2", "A=N$C$1$2", "B=N$C$1$2", "C=N$C"});
  // Contacts 1 and 2 are both in A and in B. 1 was selected in A and 2 in B, so A keeps 2 and B
  // keeps 1.
  Select({Contact("A", 1), Contact("B", 2)});
  model.MoveSelectedNodeToTarget(model.ExistGroup("C"), nullptr);
  EXPECT_EQ(Tree(), "(All contacts)*:1,2 A:2 B:1 C:1,2");
  EXPECT_EQ(Stored(), "QVGroupList=(All contacts)$A$B$C (All contacts)=M$C$1$2 A=N$C$2 B=N$C$1 C=N$C$1$2");
}

TEST_F(ContactModel, AnAddAnswerMovesContactsOfTheMainGroup) {
  Open({"QVGroupList=(All contacts)$A$B", "(All contacts)=M$C$1$2$3", "A=N$C$1", "B=N$C"});
  // With a list given, the contacts are looked up in the main group and not in the selection. 9 is
  // not there and "x" is no number, so both are passed over; 1 keeps its place in A.
  const StringList ids{"1", "9", "x", "3"};
  model.MoveSelectedNodeToTarget(model.ExistGroup("B"), &ids);
  EXPECT_EQ(Tree(), "(All contacts)*:1,2,3 A:1 B:1,3");
  EXPECT_EQ(Stored(), "QVGroupList=(All contacts)$A$B (All contacts)=M$C$1$2$3 A=N$C$1 B=N$C$1$3");
}

TEST_F(ContactModel, RemovalsTakeContactsOutOfOrdinaryGroupsOnly) {
  Open({"QVGroupList=(All contacts)$A$B", "(All contacts)=M$C$1$2$3", "A=N$C$1$2", "B=N$C$2$3"});
  // 1 leaves A and 2 leaves B, but 2 stays in A, where it was not selected. The selected contact
  // of the main group is left alone.
  Select({Contact("A", 1), Contact(kAll, 3), Contact("B", 2)});
  model.RemoveFromContact();
  EXPECT_EQ(Tree(), "(All contacts)*:1,2,3 A:2 B:3");
  EXPECT_EQ(Stored(), "QVGroupList=(All contacts)$A$B (All contacts)=M$C$1$2$3 A=N$C$2 B=N$C$3");

  // The answer to a removal on the server names the group in any case.
  model.DeleteUserFromTree(" a ", {"2", "3"});
  model.DeleteUserFromTree(kAll, {"1"});
  EXPECT_EQ(Tree(), "(All contacts)*:1,2,3 A: B:3");
  EXPECT_EQ(Stored(), "QVGroupList=(All contacts)$A$B (All contacts)=M$C$1$2$3 A=N$C B=N$C$3");
}

TEST_F(ContactModel, AGroupPerIdListOfAnotherLengthChangesNothing) {
  Open({"QVGroupList=(All contacts)$A", "(All contacts)=M$C$1$2", "A=N$C$1$2"});
  // With no list per id, both ids are taken out of each group named. The call works on the file
  // alone; no tree node is removed.
  model.RefreshIniAfterRemoveNotMain({"A"}, {"1", "2"}, nullptr);
  EXPECT_EQ(Stored(), "QVGroupList=(All contacts)$A (All contacts)=M$C$1$2 A=N$C");
  // The view is not cleared here: the nodes are still there and Open() finds them again, while the
  // file is written anew with both ids.
  Open({"QVGroupList=(All contacts)$A", "(All contacts)=M$C$1$2", "A=N$C$1$2"});
  const StringList shorter{"A"};
  // One group for two ids cannot be matched up, so nothing is removed, not even the first pair.
  model.RefreshIniAfterRemoveNotMain({"A"}, {"1", "2"}, &shorter);
  EXPECT_EQ(Stored(), "QVGroupList=(All contacts)$A (All contacts)=M$C$1$2 A=N$C$1$2");
}

// --- how it looks -------------------------------------------------------------------

QIcon Dot(Qt::GlobalColor color) {
  QPixmap picture(14, 14);
  // A new pixmap starts with undefined content, so it is cleared before the dot is drawn.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setBrush(color);
  painter.drawEllipse(1, 1, 12, 12);
  return QIcon(picture);
}

TEST_F(ContactModel, TreeAsAUserSeesIt) {
  if (!testsupport::runsUnderXvfb({96})) return;
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  view.setObjectName("tree_gestione");
  layout->addWidget(&view);
  window.resize(260, 300);
  // The images are indexed by status plus one, so the contacts here, with status 0 to 2, use
  // entries 1 to 3.
  model.SetImages({Dot(Qt::darkYellow), Dot(Qt::gray), Dot(Qt::green), Dot(Qt::blue), Dot(Qt::red)});
  Open({"QVGroupList=(All contacts)$Work$Empty", "(All contacts)=M$C$1$2$3$4", "Work=N$O$1$4", "Empty=N$C"});
  Select({Contact("Work", 4), Contact(kAll, 2)});
  EXPECT_EQ(testsupport::screenshotProblems(window, "contact-tree").join("\n").toStdString(), "");
  // The layout made the window the view's parent, and a window deletes its children. The view is a
  // member of the fixture, so it must be detached before the window goes out of scope, or it would
  // be destroyed twice.
  layout->removeWidget(&view);
  view.setParent(nullptr);
}

}  // namespace
