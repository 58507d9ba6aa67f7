/*
 * Runs the contact-group operations of TIniMngKOVE and compares the ini file they leave, byte for
 * byte. A section keeps the group names in QVGroupList, joined by "$", and under each name a value
 * made of kind (M main, N ordinary), state (O open, C closed) and member ids. The kCases table
 * tries one operation at a time on a new store; the tests after it follow longer sequences: the
 * list in memory, moving groups to a backup section, remembered states, and a file that refuses
 * writes.
 */
#include "foundation/settings.h"

#include <functional>
#include <memory>

#include "support/diskfaults.h"
#include "support/storefixture.h"

namespace {

using testsupport::iniText;
using testsupport::StoreTest;

// Section GROUP7 with the given lines.
std::string group7(std::initializer_list<std::string> lines) {
  // Lines end in CRLF and keep the order given, because the tests compare the whole file text: a
  // key written in the wrong place fails just as a wrong value does.
  std::string text = "[GROUP7]\r\n";
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

// One operation with the file text before and after it. The language is an index that picks the
// main group's name: in the cases below 0 gives (All contacts), 1 gives (Tutti i contatti), and 4
// and 9 give the English name again.
struct GroupCase {
  const char* what;
  std::string before;
  std::function<bool(TIniMngKOVE&)> operation;  // operations without a result give true
  std::string after;
  bool result = true;
  int language = 0;
};

// Adapts an operation to the table's bool signature and ignores what it returns. The true matches
// the default result, so for these cases the file text is the whole test. The functor is copied
// into the closure, as the argument is gone by the time the case runs.
template <typename F>
std::function<bool(TIniMngKOVE&)> act(F f) {
  return [f](TIniMngKOVE& s) {
    f(s);
    return true;
  };
}

// Main group closed with member 3, Work open with member 5. It has to stand above kCases, which
// copies it while the globals are being initialized, in order of definition.
const std::string kMainAndWork = group7({"QVGroupList=(All contacts)$Work", "(All contacts)=M$C$3", "Work=N$O$5"});

// Each entry reads: name, text before, operation, text after, then result and language where
// given. A repair replaces just the bad fields: "X$Y$12$$7" becomes "N$C$12$$7", blank member
// included, whereas a state change drops blank members. A rename deletes the old key and writes
// the new one at the section's end, so "(Tutti i contatti)" lands after "Work" in the file though
// it keeps its place in QVGroupList. Names compare without regard to case, and QVGroupList itself
// is refused as a group name, since its key holds the list.
const GroupCase kCases[] = {
    {"check repairs a malformed entry and adds a missing one", group7({"QVGroupList=A$B", "A=X$Y$12$$7"}),
     act([](auto& s) { s.LoadAndCheckGroupList(); }), group7({"QVGroupList=A$B", "A=N$C$12$$7", "B=N$C"})},
    {"check makes the reserved group the main one", group7({"QVGroupList=(All contacts)", "(All contacts)=N$C"}),
     act([](auto& s) { s.LoadAndCheckGroupList(); }), group7({"QVGroupList=(All contacts)", "(All contacts)=M$C"})},
    {"check keeps well-formed entries", group7({"QVGroupList=Work$ $Home", "Work=N$O$1", "Home=M$C"}),
     act([](auto& s) { s.LoadAndCheckGroupList(); }), group7({"QVGroupList=Work$ $Home", "Work=N$O$1", "Home=M$C"})},

    {"a reserved name is no ordinary group", group7({"QVGroupList=Work", "Work=N$C"}),
     act([](auto& s) { s.WriteGroup("(tous les contacts)", false); }), group7({"QVGroupList=Work", "Work=N$C"})},
    {"a reserved name makes the main group", group7({"QVGroupList=Work", "Work=N$C"}),
     act([](auto& s) { s.WriteGroup("(tous les contacts)", true); }),
     group7({"QVGroupList=Work$(tous les contacts)", "Work=N$C", "(tous les contacts)=M$C"})},
    {"a new group is trimmed and closed", group7({"QVGroupList=Work", "Work=N$O$1"}),
     act([](auto& s) { s.WriteGroup(" \tHome ", false); }), group7({"QVGroupList=Work$Home", "Work=N$O$1", "Home=N$C"})},
    {"an existing group keeps its entry", group7({"QVGroupList=Work", "Work=N$O$1"}),
     act([](auto& s) { s.WriteGroup("WORK", false); }), group7({"QVGroupList=Work", "Work=N$O$1"})},

    {"rename moves the entry", kMainAndWork, [](auto& s) { return s.RenameGroup("Work", "Home", false); },
     group7({"QVGroupList=(All contacts)$Home", "(All contacts)=M$C$3", "Home=N$O$5"})},
    {"rename to the same name in other case", kMainAndWork, [](auto& s) { return s.RenameGroup("Work", "WORK", false); },
     kMainAndWork, false},
    {"rename of the main group", kMainAndWork,
     [](auto& s) { return s.RenameGroup("(All contacts)", "Everyone", false); }, kMainAndWork, false},
    {"rename to a reserved name", kMainAndWork,
     [](auto& s) { return s.RenameGroup("Work", "(todos los contactos)", false); }, kMainAndWork, false},
    {"rename to a listed name", group7({"QVGroupList=Work$Home", "Work=N$C", "Home=N$C"}),
     [](auto& s) { return s.RenameGroup("Work", "home", false); },
     group7({"QVGroupList=Work$Home", "Work=N$C", "Home=N$C"}), false},
    {"rename of an unlisted group", kMainAndWork, [](auto& s) { return s.RenameGroup("Gone", "Home", false); },
     kMainAndWork, false},
    {"rename from a blank name", kMainAndWork, [](auto& s) { return s.RenameGroup(" ", "Home", false); }, kMainAndWork,
     false},
    {"rename to a blank name", kMainAndWork, [](auto& s) { return s.RenameGroup("Work", "\t", false); }, kMainAndWork,
     false},
    {"rename of the main group for a language", kMainAndWork,
     [](auto& s) { return s.RenameGroup("(All contacts)", "(Tutti i contatti)", true); },
     group7({"QVGroupList=(Tutti i contatti)$Work", "Work=N$O$5", "(Tutti i contatti)=M$C$3"})},

    {"the main group cannot be deleted", kMainAndWork, act([](auto& s) { s.DeleteGroup("(all contacts)"); }),
     kMainAndWork},
    {"delete removes name and entry", kMainAndWork, act([](auto& s) { s.DeleteGroup(" work "); }),
     group7({"QVGroupList=(All contacts)", "(All contacts)=M$C$3"})},

    {"state change drops blank members", group7({"QVGroupList=Work", "Work=N$C$12$ $7"}),
     act([](auto& s) { s.WriteGroupStatus("Work", "o"); }), group7({"QVGroupList=Work", "Work=N$O$12$7"})},
    {"the same state writes nothing", group7({"QVGroupList=Work", "Work=N$O$12$ "}),
     act([](auto& s) { s.WriteGroupStatus("Work", "O"); }), group7({"QVGroupList=Work", "Work=N$O$12$ "})},
    {"an unknown state is ignored", group7({"QVGroupList=Work", "Work=N$C$1"}),
     act([](auto& s) { s.WriteGroupStatus("Work", "x"); }), group7({"QVGroupList=Work", "Work=N$C$1"})},
    {"a malformed entry keeps its state", group7({"QVGroupList=Work", "Work=Z$C$1"}),
     act([](auto& s) { s.WriteGroupStatus("Work", "O"); }), group7({"QVGroupList=Work", "Work=Z$C$1"})},

    {"a missing group is closed", kMainAndWork, [](auto& s) { return s.IsGroupClosed("Gone"); },
     kMainAndWork + "Gone=\r\n"},
    {"a malformed group is closed", group7({"QVGroupList=Work", "Work=N$X"}),
     [](auto& s) { return s.IsGroupClosed("Work"); }, group7({"QVGroupList=Work", "Work=N$X"})},
    {"an open main group", group7({"QVGroupList=Main", "Main=M$O"}), [](auto& s) { return s.IsGroupClosed("Main"); },
     group7({"QVGroupList=Main", "Main=M$O"}), false},
    {"a member is found", kMainAndWork, [](auto& s) { return s.UserIsInGroup("Work", 5); }, kMainAndWork},
    {"a stranger is not", kMainAndWork, [](auto& s) { return s.UserIsInGroup("Work", 3); }, kMainAndWork, false},
    {"a negative id never is", kMainAndWork, [](auto& s) { return s.UserIsInGroup("Work", -5); }, kMainAndWork, false},

    {"new members and state", group7({"QVGroupList=Work", "Work=N$C$1"}),
     act([](auto& s) { s.ReplaceDbIdlistOfAGroup("Work", {"5", "9"}, false, "O"); }),
     group7({"QVGroupList=Work", "Work=N$O$5$9"})},
    {"new members close a malformed group", group7({"QVGroupList=Work", "Work=Z"}),
     act([](auto& s) { s.ReplaceDbIdlistOfAGroup("Work", {"5", "9"}, false, "O"); }),
     group7({"QVGroupList=Work", "Work=N$C$5$9"})},
    {"no members and no state keep the main state", group7({"QVGroupList=Main", "Main=M$O$3"}),
     act([](auto& s) { s.ReplaceDbIdlistOfAGroup("Main", {}, true, ""); }), group7({"QVGroupList=Main", "Main=M$O"})},
    {"members of an unlisted group list it", group7({"QVGroupList=Work", "Work=N$C"}),
     act([](auto& s) { s.ReplaceDbIdlistOfAGroup("New", {"1"}, false, "O"); }),
     group7({"QVGroupList=Work$New", "Work=N$C", "New=N$C$1"})},
    {"clearing keeps kind and state", group7({"QVGroupList=Main$Work", "Main=M$O$3", "Work=N$C$5$6"}),
     act([](auto& s) { s.ClearUserInAllGroup(); }), group7({"QVGroupList=Main$Work", "Main=M$O", "Work=N$C"})},

    {"the main group takes the language's name",
     group7({"QVGroupList=(All contacts)$Work", "(All contacts)=M$O$3", "Work=N$C"}),
     act([](auto& s) { s.RefreshMainForLang(7); }),
     group7({"QVGroupList=(Tutti i contatti)$Work", "Work=N$C", "(Tutti i contatti)=M$O$3"}), true, 1},
    {"the right-to-left name is the English one",
     group7({"QVGroupList=(All contacts)$Work", "(All contacts)=M$O$3", "Work=N$C"}),
     act([](auto& s) { s.RefreshMainForLang(7); }),
     group7({"QVGroupList=(All contacts)$Work", "(All contacts)=M$O$3", "Work=N$C"}), true, 4},
    {"a language past the table reads English, as the text tables do",
     group7({"QVGroupList=(Tutti i contatti)$Work", "(Tutti i contatti)=M$O$3", "Work=N$C"}),
     act([](auto& s) { s.RefreshMainForLang(7); }),
     group7({"QVGroupList=(All contacts)$Work", "Work=N$C", "(All contacts)=M$O$3"}), true, 9},
    {"a list without a main group gets one first", group7({"QVGroupList=Work", "Work=N$C"}),
     act([](auto& s) { s.RefreshMainForLang(7); }),
     group7({"QVGroupList=(All contacts)$Work", "Work=N$C", "(All contacts)=M$C"})},
    {"a negative user changes nothing", group7({"QVGroupList=Work", "Work=N$C"}),
     act([](auto& s) { s.RefreshMainForLang(-1); }), group7({"QVGroupList=Work", "Work=N$C"})},
    {"the list key is no group to add", group7({"QVGroupList=Work", "Work=N$C"}),
     act([](auto& s) { s.WriteGroup(" qvGroupList ", true); }), group7({"QVGroupList=Work", "Work=N$C"})},
    {"the list key is no group to rename to", group7({"QVGroupList=Work", "Work=N$C"}),
     [](auto& s) { return s.RenameGroup("Work", "QVGROUPLIST", false); }, group7({"QVGroupList=Work", "Work=N$C"}),
     false},
    {"the list key is no group to rename", group7({"QVGroupList=Work$QVGroupList", "Work=N$C"}),
     [](auto& s) { return s.RenameGroup("QVGroupList", "Home", true); },
     group7({"QVGroupList=Work$QVGroupList", "Work=N$C"}), false},
    {"the list key gets no members", group7({"QVGroupList=Work", "Work=N$C"}),
     act([](auto& s) { s.ReplaceDbIdlistOfAGroup("QVGroupList", {"5"}, false, "O"); }),
     group7({"QVGroupList=Work", "Work=N$C"})},
    {"the list key is no group to delete", group7({"QVGroupList=Work$QVGroupList", "Work=N$C"}),
     act([](auto& s) { s.DeleteGroup("qvgrouplist"); }), group7({"QVGroupList=Work$QVGroupList", "Work=N$C"})},
    {"the list key is no group to repair", group7({"QVGroupList=QVGroupList$Work", "Work=N$C"}),
     act([](auto& s) { s.LoadAndCheckGroupList(); }), group7({"QVGroupList=QVGroupList$Work", "Work=N$C"})},
    {"the list key has no state", group7({"QVGroupList=M$O"}),
     act([](auto& s) { s.WriteGroupStatus("QVGroupList", "C"); }), group7({"QVGroupList=M$O"})},
    {"a name that only begins with the list key is a group", group7({"QVGroupList=Work", "Work=N$C"}),
     act([](auto& s) { s.WriteGroup("QVGroupList__U.U__", false); }),
     group7({"QVGroupList=Work$QVGroupList__U.U__", "Work=N$C", "QVGroupList__U.U__=N$C"})},
    {"a first install fills an empty main group", group7({"QVGroupList=Work$(All contacts)", "(All contacts)=M$C"}),
     act([](auto& s) { s.RefreshFirstInstall(7, {"3", "8"}); }),
     group7({"QVGroupList=Work$(All contacts)", "(All contacts)=M$C$3$8"})},
    {"a filled main group stays", group7({"QVGroupList=(All contacts)", "(All contacts)=M$C$3$8"}),
     act([](auto& s) { s.RefreshFirstInstall(7, {"4"}); }),
     group7({"QVGroupList=(All contacts)", "(All contacts)=M$C$3$8"})},
};

class ContactGroups : public StoreTest {
 protected:
  // Puts the file, language and section in place before the load, because LoadGroupList takes the
  // names from the section that GroupSect names.
  void openGroups(const std::string& before, int lang = 0) {
    writeFile(before);
    store.language = lang;
    store.GroupSect = "GROUP7";
    store.LoadGroupList();
  }
};

TEST_F(ContactGroups, EachOperationChangesTheFileAsItShould) {
  for (const GroupCase& c : kCases) {
    // A new store for each case keeps the group list and remembered states of one case out of the
    // next. The path is the same, so writeFile replaces what the last case left.
    TIniMngKOVE fresh;
    fresh.SetFile(path());
    writeFile(c.before);
    fresh.language = c.language;
    fresh.GroupSect = "GROUP7";
    fresh.LoadGroupList();
    EXPECT_EQ(c.operation(fresh), c.result) << c.what;
    EXPECT_EQ(fileText(), c.after) << c.what;
  }
}

TEST_F(ContactGroups, InMemoryListFollowsTheOperations) {
  openGroups(group7({"QVGroupList=Work$ Home $Main", "Work=N$C", "Home=N$C$1", "Main=M$C"}));
  // The list text stays as read, blanks around Home included, while a lookup by position gives the
  // trimmed name. Positions start at 0, so 3 is one past the end and yields an empty name.
  EXPECT_EQ(store.QVGroupList, "Work$ Home $Main");
  EXPECT_EQ(store.GetGroupCount(), 3);
  EXPECT_EQ(store.GetOnlyGroupNameByOrd(1), "Home");
  EXPECT_EQ(store.GetOnlyGroupNameByOrd(3), "");
  EXPECT_EQ(store.GetGroupByOrd(1), (StringList{"Home", "N", "C", "1"}));
  EXPECT_EQ(store.GetGroupByOrd(-1), std::nullopt);
  EXPECT_EQ(store.GetGroupByName("  "), std::nullopt);
  EXPECT_TRUE(store.IsMainGroup("main"));
  EXPECT_FALSE(store.IsMainGroup("Work"));
  // The rename keeps the group's place, so Office stands at 0, and the delete closes the gap:
  // "Work$ Home $Main" ends as "Office$Main".
  store.RenameGroup("Work", "Office", false);
  store.DeleteGroup("Home");
  EXPECT_EQ(store.GetOnlyGroupNameByOrd(0), "Office");
  EXPECT_EQ(store.GetGroupCount(), 2);
  EXPECT_EQ(store.QVGroupList, "Office$Main");
  store.ClearAllGroup();
  EXPECT_EQ(store.GetGroupCount(), 0);
  EXPECT_NE(fileText().find("QVGroupList=Office$Main"), std::string::npos);  // only memory is cleared
}

TEST_F(ContactGroups, AllGroupsAtOnceAnswerAsEachGroupAlone) {
  std::string ids;
  for (int id = 100000; id < 104000; ++id) ids += "$" + std::to_string(id);
  // Gives the bulk read three hard spots: a blank name in the list, a key in another case with a
  // quoted value, and a Gone entry in GROUP8 that must not answer for the one absent from GROUP7.
  const std::string before = group7({"QVGroupList=(All contacts)$ $Work$Gone", "(All contacts)=M$C" + ids,
                                     "work=\"N$O$5\"", "[GROUP8]", "Gone=N$C$9"});
  openGroups(before);
  const std::vector<StringList> all = store.GetAllGroups();
  ASSERT_EQ(all.size(), 3u);  // the blank name is left out
  // The name, M and C come before the 4000 ids, hence 4003.
  EXPECT_EQ(all[0].size(), 4003u);
  EXPECT_EQ(all[1], (StringList{"Work", "N", "O", "5"}));
  EXPECT_EQ(all[2], (StringList{"Gone"}));
  // As the one-group read does, the missing entry is written back empty, so
  // the one-group reads that follow find the same and write nothing.
  const std::string after = fileText();
  // Positions here count the blank name that GetAllGroups leaves out, so all[1] is found at 2 and
  // all[2] at 3.
  EXPECT_EQ(store.GetGroupByOrd(0), all[0]);
  EXPECT_EQ(store.GetGroupByOrd(2), all[1]);
  EXPECT_EQ(store.GetGroupByOrd(3), all[2]);
  EXPECT_EQ(fileText(), after);
  // The default would come back if the key were absent; an empty string shows that "Gone=" was
  // written.
  EXPECT_EQ(platform::Profile(path()).readString("GROUP7", "Gone", "missing"), "");
}

TEST_F(ContactGroups, LongMemberListsAreReadWhole) {
  std::string ids;
  for (int id = 100000; id < 104000; ++id) ids += "$" + std::to_string(id);  // 28 000 characters
  openGroups(group7({"QVGroupList=(All contacts)$Work", "(All contacts)=M$C" + ids, "Work=N$O" + ids}));
  // 103999 is the last id in the line, so it is found only if the read goes through to the end.
  EXPECT_TRUE(store.UserIsInGroup("Work", 103999));
  EXPECT_TRUE(store.UserIsInGroup("(All contacts)", 103999));
  store.AddDbIdlistOfAGroup("Work", {"7"}, 7);
  EXPECT_EQ(platform::Profile(path()).readString("GROUP7", "Work", ""), "N$O" + ids + "$7");
  store.WriteGroupStatus("(All contacts)", "O");
  EXPECT_EQ(platform::Profile(path()).readString("GROUP7", "(All contacts)", ""), "M$O" + ids);
}

TEST_F(ContactGroups, AddingMembersEscapesTheNameAndSkipsPresentOnes) {
  openGroups(group7({"QVGroupList=Work", "Work=N$O$5"}));
  store.AddDbIdlistOfAGroup("Work", {"5"}, 7);
  EXPECT_EQ(fileText(), group7({"QVGroupList=Work", "Work=N$O$5"}));
  // Of 6, 5 and 6, the 5 is already a member and the second 6 repeats the first, so one id is
  // added and the value becomes N$O$5$6.
  store.AddDbIdlistOfAGroup("Work", {"6", "5", "6"}, 7);
  // "$" separates names in the list and "=" ends a key, so both are escaped before the name is
  // stored: "$" as __S.S__ and "=" as __U.U__.
  store.AddDbIdlistOfAGroup("a$b=c", {"1"}, 7);
  // With no ids to add, the group isn't created: Empty shows up neither in the list nor as a key.
  store.AddDbIdlistOfAGroup("Empty", {}, 7);
  EXPECT_EQ(fileText(), group7({"QVGroupList=Work$a__S.S__b__U.U__c", "Work=N$O$5$6", "a__S.S__b__U.U__c=N$C$1"}));
}

TEST_F(ContactGroups, MovingLocalGroupsBacksThemUpAndRemembersTheirStates) {
  const std::string local = group7({"QVGroupList=(All contacts)$Work$Bad$Home", "(All contacts)=M$O$3", "Work=N$C$5",
                                    "Bad=Z", "Home=N$O$8"});
  openGroups(local);
  store.MoveOldGroup(7, 7, 9);
  // The entries move under OLDGROUP7 as they were, the malformed one too; QVGroupList is not
  // copied, and GROUP7 is gone.
  EXPECT_EQ(fileText(), iniText({"[OLDGROUP7]", "(All contacts)=M$O$3", "Work=N$C$5", "Bad=Z", "Home=N$O$8"}));

  // The server's groups of the same names take the remembered states once.
  EXPECT_EQ(store.GetOpenCloseStatus(7, "WORK"), "C");
  // The lookup above ignored case and used the state up, so nothing is left for the same group.
  EXPECT_EQ(store.GetOpenCloseStatus(7, "Work"), "");
  EXPECT_EQ(store.GetOpenCloseStatus(7, "Bad"), "");
  EXPECT_EQ(store.GetOpenCloseStatus(9, "(All contacts)"), "");
  store.WriteGroup("Home", false);
  // WriteGroup makes Home as N$C; adding members for user 7 then takes the remembered O, which
  // gives N$O$8$2.
  store.AddDbIdlistOfAGroup("Home", {"8", "2"}, 7);
  EXPECT_EQ(platform::Profile(path()).readString("GROUP7", "Home", ""), "N$O$8$2");
  EXPECT_EQ(store.GetOpenCloseStatus(7, "(all contacts)"), "O");
  EXPECT_EQ(store.GetOpenCloseStatus(7, "(All contacts)"), "");

  // A later move keeps the first backup.
  store.MoveOldGroup(7, 7, 9);
  // The keys and their order are those of the first move, and GROUP7, which the calls above had
  // filled again, is dropped all the same.
  EXPECT_EQ(platform::Profile(path()).keys("OLDGROUP7"),
            (std::vector<std::string>{"(All contacts)", "Work", "Bad", "Home"}));
  EXPECT_FALSE(platform::Profile(path()).hasSection("GROUP7"));
}

TEST_F(ContactGroups, MovingForAUserWithoutGroupsBacksUpOnlyTheMainGroup) {
  openGroups(group7({"QVGroupList=Work", "Work=N$C"}), 3);
  // User 8 has no section, so the backup is made from the main group's name in language 3, and
  // here QVGroupList is written with it. User 7's section stays untouched.
  store.MoveOldGroup(8, 7, 8);
  EXPECT_EQ(fileText(), group7({"QVGroupList=Work", "Work=N$C"}) +
                            iniText({"[OLDGROUP8]", "QVGroupList=(Tous les contacts)", "(Tous les contacts)=M$C"}));
  store.MoveOldGroup(-1, 7, 8);
  EXPECT_EQ(store.GetOpenCloseStatus(-1, "Work"), "");
}

TEST_F(ContactGroups, RememberedStatesBelongToTheTwoSessionsUsers) {
  // Writes the user's section before each move, because a move takes it out of the file. Work is
  // open each time, so "O" from GetOpenCloseStatus means that the user's states were kept, and an
  // empty string that they weren't.
  auto moveWithOpenWork = [&](int user, int session1, int session2) {
    platform::Profile ini(path());
    ini.writeString("GROUP" + std::to_string(user), "QVGroupList", "Work");
    ini.writeString("GROUP" + std::to_string(user), "Work", "N$O");
    store.MoveOldGroup(user, session1, session2);
  };
  openGroups(group7({}));
  // The store holds two lists of states. Users 7 and 9 take them, and one is handed on once its
  // owner is neither of the two session users passed in.
  moveWithOpenWork(7, 7, 9);
  moveWithOpenWork(9, 7, 9);
  moveWithOpenWork(11, 7, 9);  // both lists are held by the sessions' users
  EXPECT_EQ(store.GetOpenCloseStatus(11, "Work"), "");
  moveWithOpenWork(11, 11, 9);  // user 7 is gone: its list goes to user 11
  EXPECT_EQ(store.GetOpenCloseStatus(7, "Work"), "");
  EXPECT_EQ(store.GetOpenCloseStatus(11, "Work"), "O");
  EXPECT_EQ(store.GetOpenCloseStatus(9, "Work"), "O");
}

// A file that refuses writes keeps every byte; the groups read as the store
// meant them, each refused write is told with the system's reason, and the
// first change once the file takes writes again brings the whole section.
TEST_F(ContactGroups, AFileThatRefusesWritesKeepsItsBytesAndTheGroupsAsMeant) {
  const std::string local = group7({"QVGroupList=(All contacts)$Work", "(All contacts)=M$O$3", "Work=N$C$5"});
  openGroups(local);
  std::vector<std::string> told;
  store.OnNotSaved = [&](const std::string& reason) { told.push_back(reason); };
  // From here until release() the file can't be written. If the bind fails, the assertion below
  // ends the test, as the later checks would mean nothing on a writable file.
  auto bind = std::make_unique<testsupport::ReadOnlyBind>(path());
  ASSERT_TRUE(bind->mounted()) << bind->reason();

  // The server keeps the groups: the local ones are moved aside, and the
  // server's come in their place.
  store.MoveOldGroup(7, 7, 9);
  store.LoadAndCheckGroupList();
  // The file still lists two groups, so a count of 0 shows that the reads follow the store's
  // pending state and not the disk.
  EXPECT_EQ(store.GetGroupCount(), 0);
  store.RefreshMainForLang(7);
  store.LoadAndCheckGroupList();
  store.WriteGroup("Home", false);
  store.AddDbIdlistOfAGroup("Home", {"8", "2"}, 7);
  // RefreshMainForLang made the main group anew, closed and without member 3. Home stays closed,
  // as the local groups had no Home whose state could be remembered.
  EXPECT_EQ(store.GetAllGroups(),
            (std::vector<StringList>{{"(All contacts)", "M", "C"}, {"Home", "N", "C", "8", "2"}}));
  EXPECT_EQ(fileText(), local);
  ASSERT_FALSE(told.empty());
  EXPECT_NE(told.front().find("[" + path() + "]: Device or resource busy"), std::string::npos) << told.front();

  bind->release();
  // A single state change writes all that was held back: the backup, the new list, both groups and
  // their members. OLDGROUP7 comes first because the move took the old GROUP7 out and the new one
  // was added after it.
  store.WriteGroupStatus("Home", "O");
  EXPECT_EQ(fileText(), iniText({"[OLDGROUP7]", "(All contacts)=M$O$3", "Work=N$C$5", "[GROUP7]",
                                 "QVGroupList=(All contacts)$Home", "(All contacts)=M$C", "Home=N$O$8$2"}));
}

// No file is written first. Writes must do nothing, lookups find nothing, and IsGroupClosed
// answers true, the same as it does for a missing or malformed group.
TEST_F(ContactGroups, NothingHappensWithoutTheFile) {
  store.GroupSect = "GROUP7";
  store.LoadAndCheckGroupList();
  store.WriteGroup("Work", false);
  EXPECT_EQ(store.GetGroupByName("Work"), std::nullopt);
  EXPECT_FALSE(store.RenameGroup("Work", "Home", false));
  EXPECT_TRUE(store.IsGroupClosed("Work"));
  EXPECT_EQ(fileText(), "");
}

}  // namespace
