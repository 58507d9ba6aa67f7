/*
 * Checks that removeFolderTree deletes a folder with its contents but stays inside it. Each test
 * puts files in a second temporary folder, makes them reachable from the tree through symbolic
 * links or a mount, and looks afterwards that they are intact. The return value is true only when
 * the whole tree went.
 */
#include "platform/foldertree.h"

#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/mount.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempFolder;

TEST(FolderTree, RemovesWhatItHoldsButNeverWhatALinkInsideLeadsTo) {
  TempFolder outside;
  outside.write("notes.txt", "mine");
  fs::create_directory(outside.file("photos"));
  outside.write("photos/holiday.jpg", "picture");
  TempFolder temp;
  const std::string tree = temp.file("tree");
  fs::create_directories(tree + "/a/b");
  temp.write("tree/top", "1");
  temp.write("tree/a/b/deep", "2");
  // Three kinds of link, to a file, to a folder and to nothing: each must be removed as a link.
  fs::create_symlink(outside.file("notes.txt"), tree + "/a/notes");
  fs::create_directory_symlink(outside.file("photos"), tree + "/a/b/photos");
  fs::create_symlink(tree + "/nowhere", tree + "/dangling");

  EXPECT_TRUE(platform::removeFolderTree(tree));
  // symlink_status looks at the name itself, so a dangling link left in its place would count as
  // still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(outside.read("notes.txt"), "mine");
  EXPECT_EQ(outside.read("photos/holiday.jpg"), "picture");
}

TEST(FolderTree, ALinkInPlaceOfTheFolderIsNotFollowed) {
  TempFolder outside;
  outside.write("notes.txt", "mine");
  TempFolder temp;
  fs::create_directory_symlink(outside.path(), temp.file("tree"));
  // The path given is itself a link, so the call refuses and leaves both the link and its target.
  EXPECT_FALSE(platform::removeFolderTree(temp.file("tree")));
  EXPECT_TRUE(fs::is_symlink(temp.file("tree")));
  EXPECT_EQ(outside.read("notes.txt"), "mine");
}

// A file system mounted inside stays with all it holds, and so do the folders
// that lead to it; everything else goes. A bind mount of a folder of the same
// file system is the case a look at the device alone would miss.
TEST(FolderTree, AMountInsideStaysWithTheFoldersThatLeadToIt) {
  TempFolder outside;
  outside.write("notes.txt", "mine");
  const struct {
    const char* what;
    const char* source;
    const char* type;
    unsigned long flags;
    const char* kept;  // a file inside the mount, made there unless it is the outside's
  } cases[] = {
      {"another file system", "tmpfs", "tmpfs", 0, "mounted.txt"},
      {"a bind mount of a folder beside the tree", nullptr, nullptr, MS_BIND, "notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const std::string tree = temp.file("tree");
    const std::string at = tree + "/a/mount";
    // The folder a leads to the mount and has to stay, while its file beside and the whole of b
    // can go.
    fs::create_directories(at);
    fs::create_directories(tree + "/b");
    temp.write("tree/a/beside", "1");
    temp.write("tree/b/other", "2");
    // The bind case has no source in the table, because the outside folder's path is known only at
    // run time.
    const std::string source = c.source ? c.source : outside.path();
    // Mounting needs privileges the test may not have, and then the whole test is skipped.
    if (::mount(source.c_str(), at.c_str(), c.type, c.flags, nullptr) != 0)
      GTEST_SKIP() << "cannot mount on " << at << ": " << std::strerror(errno);
    // Used as a scope guard: it owns no memory, and its deleter only unmounts. Being declared
    // after temp, it runs before temp is destroyed, so the bind mount no longer leads to the
    // outside files by then. MNT_DETACH lets the unmount succeed even when the mount is busy.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> unmount(
        &at, [](const std::string* path) { ::umount2(path->c_str(), MNT_DETACH); });
    // The new tmpfs is empty and needs a file to lose; the bind mount already shows notes.txt.
    if (c.source) temp.write("tree/a/mount/" + std::string(c.kept), "theirs");

    EXPECT_FALSE(platform::removeFolderTree(tree)) << "something had to stay";
    EXPECT_TRUE(fs::exists(at + "/" + c.kept));
    EXPECT_FALSE(fs::exists(tree + "/a/beside"));
    EXPECT_FALSE(fs::exists(tree + "/b"));
  }
  EXPECT_EQ(outside.read("notes.txt"), "mine");
}

}  // namespace
