// The users file: what a user record holds, the faults a file can have, and
// the stored forms of passwords.

#include "support/serverfixture.h"
#include "tools/conference-server/userdirectory.h"

#include <gtest/gtest.h>

namespace {

using conference::ParseUsers;
using conference::UserRecord;

// Compares the first record field by field with alice's section of the shared users file. Records
// keep the order of the file, so front is alice and back is dave.
TEST(UsersFile, ReadsEveryFieldOfAUser) {
  std::string error;
  const auto users = ParseUsers(servertest::kUsersFile, error);
  ASSERT_TRUE(users) << error;
  ASSERT_EQ(users->size(), 4u);
  const UserRecord& alice = users->front();
  EXPECT_EQ(alice.dbid, 1001);
  EXPECT_EQ(alice.login, "alice");
  EXPECT_EQ(alice.name, "Alice");
  EXPECT_EQ(alice.surname, "Archer");
  EXPECT_EQ(alice.mail, "alice@example.com");
  EXPECT_EQ(alice.company, "Quorvane");
  EXPECT_EQ(alice.role, "Engineer");
  EXPECT_EQ(alice.directoryGroup, "Engineering");
  EXPECT_EQ(alice.contacts, (std::vector<std::int32_t>{1002, 1003}));
  ASSERT_EQ(alice.groups.size(), 1u);
  EXPECT_EQ(alice.groups[0].name, "Friends");
  EXPECT_EQ(alice.groups[0].members, std::vector<std::int32_t>{1002});
  // The file does not set this for alice, so true is the default.
  EXPECT_TRUE(alice.callEnable);
  // A # inside a value belongs to the value, while the file's first line, which starts with one,
  // is a comment.
  EXPECT_EQ(users->back().h323, "ROOM#7");
}

TEST(UsersFile, KeepsTheBytesOfItsTexts) {
  std::string error;
  // A lone E9 byte is not valid UTF-8, so any conversion of the text would change it. The group
  // line ends in a colon: the last colon parts name from ids, which gives the name A:B and no
  // members.
  const auto users = ParseUsers("[7]\nlogin=ren\xE9\nname=Ren\xE9 \xA7 1\ngroup=A:B:\n", error);
  ASSERT_TRUE(users) << error;
  EXPECT_EQ(users->front().login, "ren\xE9");
  EXPECT_EQ(users->front().name, "Ren\xE9 \xA7 1");
  ASSERT_EQ(users->front().groups.size(), 1u);
  EXPECT_EQ(users->front().groups[0].name, "A:B");
  EXPECT_TRUE(users->front().groups[0].members.empty());
}

// A users file with one fault and the whole error text expected for it.
struct FaultCase {
  const char* text;
  const char* error;
};

class UsersFileFault : public testing::TestWithParam<FaultCase> {};

TEST_P(UsersFileFault, IsNamedWithItsLine) {
  std::string error;
  EXPECT_FALSE(ParseUsers(GetParam().text, error));
  // The full text is compared, so a change of wording in the parser has to be made here too.
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    UsersFile, UsersFileFault,
    testing::Values(
        FaultCase{"login=a\n", "users file line 1: a setting before the first [dbid] section"},
        FaultCase{"[1]\nlogin=a\n[x]\n",
                  "users file line 3: a section is named by a positive database id"},
        FaultCase{"[1]\nlogin=a\n[0]\n",
                  "users file line 3: a section is named by a positive database id"},
        FaultCase{"[1]\nlogin=a\n[1]\n", "users file line 3: database id 1 twice"},
        FaultCase{"[1]\nlogin=a\n[2]\nlogin=A\n", "users file line 4: login A twice"},
        FaultCase{"[1]\nname=a\n[2]\nlogin=b\n", "users file line 3: user 1 has no login"},
        FaultCase{"[1]\nlogin=a\nnickname=b\n", "users file line 3: unknown key nickname"},
        FaultCase{"[1]\nlogin=a\ncontacts=2,x\n",
                  "users file line 3: contacts are database ids separated by commas"},
        FaultCase{"[1]\nlogin=a\ncallenable=2\n", "users file line 3: callenable is 0 or 1"},
        FaultCase{"[1]\nlogin=a\nanswercalls=yes\n", "users file line 3: answercalls is 0 or 1"},
        FaultCase{"[1]\nlogin=a\ngroup=Friends\n",
                  "users file line 3: a group is written name:id,id"},
        FaultCase{"[1]\nlogin=a\ncontacts=3\n", "users file: user 1 lists unknown contact 3"},
        FaultCase{"[1]\nlogin=a\ncontacts=1\n", "users file: user 1 lists itself as a contact"},
        FaultCase{"[1]\nlogin=a\n[2]\nlogin=b\ngroup=G:1\n",
                  "users file: user 2 group G holds 1, who is not a contact"},
        FaultCase{"[1]\n", "users file: user 1 has no login"}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      // Numbered by index, since the texts hold characters that test names cannot.
      return "line_fault_" + std::to_string(info.index);
    });

TEST(Passwords, MatchInClearAndInTheirStoredForm) {
  const std::string stored = conference::HashPassword("s3cret=?");
  // A search backwards from position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(stored.rfind("sha256$", 0), 0u);
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_TRUE(conference::PasswordMatches(stored, "s3cret=?"));
  EXPECT_FALSE(conference::PasswordMatches(stored, "s3cret="));
  // The stored text is not itself accepted as the password.
  EXPECT_FALSE(conference::PasswordMatches(stored, stored));
  // The same password is hashed a second time and must give a different text.
  EXPECT_NE(conference::HashPassword("s3cret=?"), stored) << "the salt is not fresh";
  EXPECT_TRUE(conference::PasswordMatches("plain", "plain"));
  // One character short and one too many: a shared beginning is not enough.
  EXPECT_FALSE(conference::PasswordMatches("plain", "plai"));
  EXPECT_FALSE(conference::PasswordMatches("plain", "plainer"));
  // Stored forms have a second dollar before the hash, as carol's does. Without it, what follows
  // the prefix is not taken as a password in clear.
  EXPECT_FALSE(conference::PasswordMatches("sha256$nodollar", "nodollar"));
}

}  // namespace
