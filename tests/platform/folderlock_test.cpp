/*
 * Checks the lock file that keeps a folder to one holder at a time. A table of folder states,
 * writable or read-only, with or without the lock file, drives one parameterized test, which also
 * tries a second lock while the first is held. A separate test shows that destroying a FolderLock
 * frees the folder.
 */
#include "platform/folderlock.h"

#include "support/diskfaults.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using platform::FolderLock;
using Status = FolderLock::Status;

// The folder as the agent may find it, and what its lock then is.
struct FolderCase {
  const char* what;
  bool lockFileThere;
  bool readOnly;
  Status status;
  // Compared as an ending because the text before it varies with the temporary folder. An empty
  // string matches every reason, so the Held cases do not check it.
  const char* reason;  // the end of reason() for Unusable
};

const FolderCase kCases[] = {
    {"a writable folder makes its lock file", false, false, Status::Held, ""},
    {"a writable folder keeps its lock file", true, false, Status::Held, ""},
    {"a read-only folder locks the file it holds", true, true, Status::Held, ""},
    {"a read-only folder without the file names the read-only disk", false, true, Status::Unusable,
     "AgentKove.lock: Read-only file system"},
};

// GoogleTest finds this by argument lookup and prints the description instead of the raw bytes of
// the struct.
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.what; }

class FolderLockTest : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderLockTest, TakesTheLockOrSaysWhyNot) {
  const FolderCase& c = GetParam();
  testsupport::TempFolder folder;
  // The file has to be made before the folder turns read-only.
  if (c.lockFileThere) folder.write("AgentKove.lock", "");
  // Declared after folder, so it is destroyed before it, while the folder still exists.
  std::unique_ptr<testsupport::ReadOnlyBind> readOnly;
  if (c.readOnly) {
    readOnly = std::make_unique<testsupport::ReadOnlyBind>(folder.path());
    if (!readOnly->mounted()) GTEST_SKIP() << readOnly->reason();
  }
  FolderLock lock(folder.path(), "AgentKove.lock");
  EXPECT_EQ(lock.status(), c.status) << lock.reason();
  EXPECT_TRUE(lock.reason().ends_with(c.reason)) << lock.reason();
  if (c.status != Status::Held) return;
  // A second holder, as another agent on the folder is, is kept out until
  // the first lets go.
  {
    // Both holders live in one process, so the lock must belong to the open file. A lock owned by
    // the process, as those of fcntl are, would let the second one in.
    FolderLock second(folder.path(), "AgentKove.lock");
    EXPECT_EQ(second.status(), Status::HeldElsewhere) << second.reason();
  }
}

// Test names may hold only letters, digits and underscores, so "a read-only folder" becomes
// "a_read_only_folder".
INSTANTIATE_TEST_SUITE_P(Folders, FolderLockTest, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.what;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

TEST(FolderLock, ALockLetGoIsTakenAgain) {
  testsupport::TempFolder folder;
  { FolderLock first(folder.path(), "AgentKove.lock"); }
  FolderLock again(folder.path(), "AgentKove.lock");
  EXPECT_EQ(again.status(), Status::Held) << again.reason();
}

}  // namespace
