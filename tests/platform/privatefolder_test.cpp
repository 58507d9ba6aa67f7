#include "platform/privatefolder.h"

#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::makePrivateFolders;
using testsupport::TempFolder;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// The process's umask for the lifetime of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t old_;
};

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

}  // namespace
