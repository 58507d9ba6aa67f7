#include "platform/privatefolder.h"

#include "support/otheruser.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::claimPrivateFolders;
using platform::makePrivateFolders;
using testsupport::giveToOtherUser;
using testsupport::kOtherUser;
using testsupport::runAsOtherUser;
using testsupport::ScopedUmask;
using testsupport::TempFolder;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Whatever the umask opens or takes away, what is made is the owner's alone,
// and a folder that was there keeps its mode.
TEST(PrivateFolders, EveryLevelMadeIsTheOwnersAloneWhateverTheUmask) {
  for (const mode_t mask : {0000, 0022, 0277, 0777}) {
    TempFolder temp;
    const std::string kept = temp.file("kept");
    ASSERT_EQ(::mkdir(kept.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(kept.c_str(), 0755), 0);
    {
      const ScopedUmask umask(mask);
      EXPECT_TRUE(makePrivateFolders(kept + "/quorvane/ConferenceHovrel/Log/")) << std::oct << mask;
      EXPECT_TRUE(makePrivateFolders(kept + "/quorvane/ConferenceHovrel/Log")) << "already there";
    }
    EXPECT_EQ(modeOf(kept), 0755u) << std::oct << mask;
    for (const char* made : {"/quorvane", "/quorvane/ConferenceHovrel", "/quorvane/ConferenceHovrel/Log"})
      EXPECT_EQ(modeOf(kept + made), 0700u) << made << " under umask " << std::oct << mask;
  }
}

TEST(PrivateFolders, AFileInThePathIsNoFolder) {
  TempFolder temp;
  temp.write("plain", "x");
  EXPECT_FALSE(makePrivateFolders(temp.file("plain")));
  EXPECT_FALSE(makePrivateFolders(temp.file("plain/sub/")));
  EXPECT_EQ(temp.read("plain"), "x");
  EXPECT_FALSE(makePrivateFolders(""));
}

// Root may read any folder, so a user of no privilege shows what the umask
// does: even one that takes the owner's read right leaves no folder closed
// to its owner, and the whole path is made.
TEST(PrivateFolders, AnotherUserGetsThemPrivateWhateverTheUmask) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  for (const mode_t mask : {0022, 0277, 0477, 0777}) {
    TempFolder temp;
    ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
    const std::string home = temp.file("home");
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    giveToOtherUser(home);
    EXPECT_EQ(runAsOtherUser({PLATFORM_PEER_PATH, "make-private-folders", home + "/quorvane/ConferenceHovrel/Log/"}, mask),
              0)
        << std::oct << mask;
    for (const char* made : {"/quorvane", "/quorvane/ConferenceHovrel", "/quorvane/ConferenceHovrel/Log"}) {
      struct stat st {};
      ASSERT_EQ(::lstat((home + made).c_str(), &st), 0) << made;
      EXPECT_EQ(st.st_mode & 07777, 0700u) << made << " under umask " << std::oct << mask;
      EXPECT_EQ(st.st_uid, kOtherUser) << made;
    }
  }
}

// Data folders as an earlier version may have left them, and what the start
// of a program makes of them: the user's own become private, whatever else
// stands in their place is refused with the reason.
TEST(PrivateFolders, FoldersLeftOpenAreMadePrivateAndOthersRefused) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const std::string user = std::to_string(::geteuid()), other = std::to_string(kOtherUser);
  struct Case {
    const char* what;
    std::function<void(const std::string& data)> plant;  // data: where the folder is wanted
    std::string refusal;                                 // after "<data>", or empty
  };
  const Case cases[] = {
      {"folders left open to all",
       [](const std::string& data) {
         for (const std::string sub : {"", "/Log", "/XMLChat", "/XMLChat/alice"}) {
           ASSERT_EQ(::mkdir((data + sub).c_str(), 0700), 0);
           ASSERT_EQ(::chmod((data + sub).c_str(), 0777), 0);
         }
       },
       ""},
      {"a folder of the user's that only others could use", [](const std::string& data) {
         ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
         ASSERT_EQ(::chmod(data.c_str(), 0077), 0);
       },
       ""},
      {"the user's link to a folder of the user's", [](const std::string& data) {
         ASSERT_EQ(::mkdir((data + "-elsewhere").c_str(), 0775), 0);
         ASSERT_EQ(::symlink((data + "-elsewhere").c_str(), data.c_str()), 0);
       },
       ""},
      {"nothing there yet", [](const std::string&) {}, ""},
      {"another user's folder", [](const std::string& data) {
         ASSERT_EQ(::mkdir(data.c_str(), 0777), 0);
         giveToOtherUser(data);
       },
       " belongs to user " + other + ", not to user " + user},
      {"another user's folder inside", [](const std::string& data) {
         ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
         ASSERT_EQ(::mkdir((data + "/XMLChat").c_str(), 0777), 0);
         giveToOtherUser(data + "/XMLChat");
       },
       "/XMLChat belongs to user " + other + ", not to user " + user},
      {"another user's link in its place", [](const std::string& data) {
         ASSERT_EQ(::mkdir((data + "-elsewhere").c_str(), 0700), 0);
         ASSERT_EQ(::symlink((data + "-elsewhere").c_str(), data.c_str()), 0);
         giveToOtherUser(data);
       },
       " is a link of user " + other},
      {"a file in its place", [](const std::string& data) { ASSERT_EQ(::close(::creat(data.c_str(), 0600)), 0); },
       " is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const std::string data = temp.file("ConferenceHovrel");
    c.plant(data);
    EXPECT_EQ(claimPrivateFolders(data + "/", 2), c.refusal.empty() ? "" : data + c.refusal);
    if (!c.refusal.empty()) continue;
    std::function<void(const std::string&)> checkAll = [&](const std::string& folder) {
      struct stat st {};
      if (::stat(folder.c_str(), &st) != 0) return;
      EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_directory()) checkAll(entry.path().string());
    };
    checkAll(data);
  }
}

// The same start by a user of no privilege: a folder that denies its owner
// every right is still the owner's to make private.
TEST(PrivateFolders, AnotherUserClaimsItsFolderClosedEvenToItself) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TempFolder temp;
  ASSERT_EQ(::chmod(temp.path().c_str(), 0755), 0);
  const std::string data = temp.file("ConferenceHovrel");
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((data + "/Log").c_str(), 0777), 0);
  ASSERT_EQ(::chmod((data + "/Log").c_str(), 0777), 0);
  giveToOtherUser(data + "/Log");
  giveToOtherUser(data);
  ASSERT_EQ(::chmod(data.c_str(), 0077), 0);
  std::string said;
  ASSERT_EQ(runAsOtherUser({PLATFORM_PEER_PATH, "claim-private-folders", data, "0"}, 022, &said), 0);
  EXPECT_EQ(said, "\n");
  EXPECT_EQ(modeOf(data), 0700u);
  said.clear();
  ASSERT_EQ(runAsOtherUser({PLATFORM_PEER_PATH, "claim-private-folders", data, "1"}, 022, &said), 0);
  EXPECT_EQ(said, "\n");
  EXPECT_EQ(modeOf(data + "/Log"), 0700u);
}

}  // namespace
