// The presentation file as the tagger changes it: a quiz written into a slide
// and saved must come back on reopening, and nothing else in the file may move.
#include "support/otheruser.h"
#include "support/peerwriter.h"
#include "support/presentationfixture.h"
#include "support/tempfolder.h"
#include "tagger/presentationfile.h"
#include "tagger/quizstorage.h"
#include "tagger/xmldocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using taggertest::FixtureOptions;
using tagger::PresentationError;
using tagger::PresentationFile;
using tagger::Quiz;
using Kind = PresentationError::Kind;

// One way of writing the same lesson, named for the failure trace. The tests that loop over these
// must hold for each, so they cannot lean on one namespace prefix or on a file without a
// byte-order mark.
struct Variant {
  const char* name;
  FixtureOptions options;
};

const Variant kVariants[] = {
    {"plain", {}},
    {"prefix q", taggertest::options([](auto& o) { o.prefix = "q"; })},
    {"byte-order mark", taggertest::options([](auto& o) { o.byteOrderMark = true; })},
    {"second slide hidden", taggertest::options([](auto& o) { o.secondSlideHidden = true; })},
};

// Keeps the permission bits together with the set-id and sticky bits, and drops the file type. The
// struct starts zeroed, so a failed stat yields 0, which no comparison here expects.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// The whole file as raw bytes, so that two states of it can be compared exactly. A file that
// cannot be opened reads as empty, the same as an empty file.
std::string readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  std::string bytes;
  if (!f) return bytes;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

// Turns the refusal of a save into its kind, so that a test can compare it in one line. Exceptions
// of another type pass through to the test. If the save succeeds, the failure is recorded here;
// the value returned then is there for the return type and differs from the kinds the callers
// expect.
Kind saveFailure(PresentationFile& file) {
  try {
    file.Save();
  } catch (const PresentationError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "the save succeeded";
  return Kind::Unreadable;
}

TEST(PresentationFile, SlidesComeInShowOrderWithTheirTags) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    testsupport::TempFolder folder;
    taggertest::writePresentation(folder.file("lesson.pptx"), v.options);
    const auto file = PresentationFile::Open(folder.file("lesson.pptx"));
    ASSERT_EQ(file->Count(), 3);
    EXPECT_EQ(file->FullName(), folder.file("lesson.pptx"));
    EXPECT_EQ(file->Slides(2).SlideNumber(), 2);
    EXPECT_FALSE(file->Slides(1).hidden());
    EXPECT_EQ(file->Slides(2).hidden(), v.options.secondSlideHidden);
    EXPECT_FALSE(tagger::readQuiz(file->Slides(1)).has_value());
    EXPECT_FALSE(tagger::readQuiz(file->Slides(2)).has_value());
    EXPECT_EQ(tagger::readQuiz(file->Slides(3)), (Quiz{5, 2, 3}));
    // The quiz is stored as its three numbers in the order of the Quiz fields, each followed by a
    // space, and then the filler: {5, 2, 3} becomes "5 2 3 " and kTagFiller.
    EXPECT_EQ(file->Slides(3).Item("XJQ_TAG")->Text(), "5 2 3 " + tagger::kTagFiller);
    // Looking up slides and reading their quizzes must not count as a change.
    EXPECT_FALSE(file->hasUnsavedChanges());
  }
}

// Two sessions on one file: the first writes a quiz into slide 2, the second opens the result
// afresh and deletes it. The delete thus has just the saved file to go by, and still must restore
// the slide's original bytes.
TEST(PresentationFile, TagIsSavedHiddenBeforeTheExtensionsAndDeletedByteForByte) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    testsupport::TempFolder folder;
    const std::string path = folder.file("lesson.pptx");
    taggertest::writePresentation(path, v.options);
    ::chmod(path.c_str(), 0640);
    const auto before = taggertest::storedEntries(path);
    const std::string original = taggertest::slideXml(2, v.options);
    ASSERT_EQ(taggertest::entry(path, taggertest::slidePart(2)), original);

    {
      const auto file = PresentationFile::Open(path);
      tagger::writeQuiz(file->Slides(2), {4, 2, 1});
      EXPECT_TRUE(file->hasUnsavedChanges());
      file->Save();
      EXPECT_FALSE(file->hasUnsavedChanges());
    }
    // The mode was set before the file was opened. A save that puts a new file in the old one's
    // place has to carry the mode over.
    EXPECT_EQ(modeOf(path), 0640u);

    const auto after = taggertest::storedEntries(path);
    // Equal counts, together with the lookup of each old name below, mean that no entry was added,
    // dropped or renamed.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
      if (name == taggertest::slidePart(2)) continue;
      EXPECT_EQ(after.at(name), bytes) << name << " was rewritten";
    }

    // The new shape stands just before the tree's extension list; all around it
    // is the slide as it was.
    const std::string saved = taggertest::entry(path, taggertest::slidePart(2));
    const std::string p = v.options.prefix;
    // The tag must be the variant's own: with prefix "q" the slide is searched for "<q:extLst>".
    // The offset found marks where the new shape has to begin.
    const std::size_t at = original.find("<" + p + ":extLst>");
    ASSERT_NE(at, std::string::npos);
    // Keeps the unsigned subtractions below from wrapping round should the saved slide be no
    // longer than the original.
    ASSERT_GT(saved.size(), original.size());
    EXPECT_EQ(saved.substr(0, at), original.substr(0, at));
    // The tail is compared from the end, since the inserted shape has pushed it back. With an
    // original of 1000 bytes, the list at 900 and 1300 bytes saved, the last 100 bytes, from 1200
    // on, must equal the original from 900 on.
    EXPECT_EQ(saved.substr(saved.size() - (original.size() - at)), original.substr(at));
    // What was inserted is as long as the slide has grown: in the same example, 300 bytes from
    // offset 900.
    const std::string shape = saved.substr(at, saved.size() - original.size());
    EXPECT_TRUE(shape.starts_with("<" + p + ":sp>")) << shape;
    EXPECT_TRUE(shape.ends_with("</" + p + ":sp>")) << shape;
    EXPECT_THAT(shape, testing::HasSubstr("name=\"XJQ_TAG\" hidden=\"1\""));

    const tagger::XmlDocument doc(saved, "slide 2");
    // Keeps repeated ids, where the set built from it below merges them. Ids 1, 2, 2 would give
    // three here and two there, so equal sizes mean that the new shape took an id not in use on
    // the slide.
    std::multiset<QString> ids;
    for (const tagger::XmlElement& e : doc.elements())
      if (e.is(tagger::ns::kPresentation, u"cNvPr")) ids.insert(e.attribute(u"id"));
    EXPECT_EQ(std::set<QString>(ids.begin(), ids.end()).size(), ids.size()) << "ids repeat";

    const auto reopened = PresentationFile::Open(path);
    EXPECT_EQ(tagger::readQuiz(reopened->Slides(2)), (Quiz{4, 2, 1}));
    EXPECT_EQ(reopened->Slides(2).hidden(), v.options.secondSlideHidden);
    EXPECT_EQ(tagger::readQuiz(reopened->Slides(3)), (Quiz{5, 2, 3}));
    EXPECT_TRUE(tagger::deleteQuiz(reopened->Slides(2)));
    // The second call finds no quiz left and says so by its result, not by an exception.
    EXPECT_FALSE(tagger::deleteQuiz(reopened->Slides(2)));
    reopened->Save();
    EXPECT_EQ(taggertest::entry(path, taggertest::slidePart(2)), original);
    EXPECT_EQ(taggertest::storedEntries(path).at(taggertest::slidePart(3)), before.at(taggertest::slidePart(3)));
  }
}

// Slide 3 comes from the fixture with a quiz already on it, so the write has to change the
// existing shape. Its id, position, size and body properties must survive; the numbers alone are
// new.
TEST(PresentationFile, RewrittenTagKeepsItsIdAndShapeProperties) {
  testsupport::TempFolder folder;
  const std::string path = folder.file("lesson.pptx");
  taggertest::writePresentation(path);
  const auto file = PresentationFile::Open(path);
  tagger::writeQuiz(file->Slides(3), {3, 1, 2});
  file->Save();
  const std::string saved = taggertest::entry(path, taggertest::slidePart(3));
  EXPECT_THAT(saved, testing::HasSubstr("<p:cNvPr id=\"5\" name=\"XJQ_TAG\" hidden=\"1\"/>"));
  EXPECT_THAT(saved, testing::HasSubstr("<a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/>"));
  EXPECT_THAT(saved, testing::HasSubstr("<a:bodyPr wrap=\"none\"/><a:lstStyle/><a:p><a:r>"));
  // The old numbers must be gone from the slide, so the new text replaces the old and does not
  // stand beside it.
  EXPECT_THAT(saved, testing::Not(testing::HasSubstr("5 2 3")));
  EXPECT_EQ(tagger::readQuiz(PresentationFile::Open(path)->Slides(3)), (Quiz{3, 1, 2}));
}

// Each case opens the file and changes it, then takes a permission away, so it is the save that
// fails and not the open. The same object must be able to save once the permission is back.
TEST(PresentationFile, SaveThatCannotWriteKeepsTheFileAndTheChange) {
  const struct {
    const char* name;
    std::function<void(const testsupport::TempFolder&)> spoil;
    std::function<void(const testsupport::TempFolder&)> mend;
    Kind kind;
  } cases[] = {
      {"read-only file", [](auto& f) { ::chmod(f.file("lesson.pptx").c_str(), 0444); },
       [](auto& f) { ::chmod(f.file("lesson.pptx").c_str(), 0644); }, Kind::ReadOnly},
      {"unwritable folder", [](auto& f) { ::chmod(f.path().c_str(), 0555); },
       [](auto& f) { ::chmod(f.path().c_str(), 0755); }, Kind::WriteFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    const std::string path = folder.file("lesson.pptx");
    taggertest::writePresentation(path);
    const std::string bytes = readFile(path);
    const auto file = PresentationFile::Open(path);
    tagger::writeQuiz(file->Slides(1), {2, 2, 1});
    c.spoil(folder);
    {
      // Mode bits do not hold back a process with root's privileges, so the refused save runs
      // under this guard. The block ends it before the permissions are mended.
      const taggertest::WithoutPermissionOverride asAUser;
      // In the read-only case the folder stays writable, and the system would allow a new file to
      // be renamed over the old one. The save must still refuse because of the file's own mode.
      EXPECT_EQ(saveFailure(*file), c.kind);
    }
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_TRUE(file->hasUnsavedChanges());
    c.mend(folder);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder.path())) left.push_back(e.path().filename());
    EXPECT_THAT(left, testing::ElementsAre("lesson.pptx")) << "no temporary file is left";
    // No quiz is written again here: the change kept from the refused save is what reaches the
    // file.
    file->Save();
    EXPECT_EQ(tagger::readQuiz(PresentationFile::Open(path)->Slides(1)), (Quiz{2, 2, 1}));
  }
}

// The pending change is on slide 1 and the other writer's on slide 2. Although they do not
// overlap, the save is refused and nothing is merged.
TEST(PresentationFile, FileChangedOnDiskIsNotOverwritten) {
  testsupport::TempFolder folder;
  const std::string path = folder.file("lesson.pptx");
  taggertest::writePresentation(path);
  const auto file = PresentationFile::Open(path);
  tagger::writeQuiz(file->Slides(1), {2, 2, 1});
  // Someone else saves the file meanwhile.
  taggertest::writePresentation(path, taggertest::options([](auto& o) { o.secondSlideHidden = true; }));
  const std::string theirs = readFile(path);
  EXPECT_EQ(saveFailure(*file), Kind::ChangedOnDisk);
  try {
    // A copy would go to a free name and overwrite nothing, yet it is refused for the same reason
    // as the save.
    file->SaveCopyAs(folder.file("copy.pptx"));
    ADD_FAILURE() << "a copy of a changed file was written";
  } catch (const PresentationError& e) {
    EXPECT_EQ(e.kind(), Kind::ChangedOnDisk);
  }
  EXPECT_EQ(readFile(path), theirs);
  EXPECT_TRUE(file->hasUnsavedChanges());
}

TEST(PresentationFile, SaveThroughALinkWritesItsTarget) {
  testsupport::TempFolder folder;
  const std::string target = folder.file("real.pptx");
  const std::string link = folder.file("link.pptx");
  taggertest::writePresentation(target);
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const auto file = PresentationFile::Open(link);
  EXPECT_EQ(file->FullName(), link);
  tagger::writeQuiz(file->Slides(2), {3, 3, 3});
  file->Save();
  struct stat st {};
  // lstat looks at the link itself, where stat would report on its target. A save that renamed its
  // new file onto the link's name would leave a regular file here.
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(tagger::readQuiz(PresentationFile::Open(target)->Slides(2)), (Quiz{3, 3, 3}));
}

// Save As into a folder others share, where another user put a link at the
// name chosen: the link is not followed and the save is refused with the
// reason, whatever the folder; the user's own link there is followed.
TEST(PresentationFile, SaveAsIntoASharedFolderFollowsOnlyTheUsersOwnLink) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  const struct {
    const char* what;
    // Both folders let the other user create names. 01777 adds the sticky bit, as on /tmp, where
    // Linux can itself refuse to follow another user's link; 02775 has no sticky bit, so there the
    // refusal has to come from the tagger.
    mode_t folder;  // the group the other user's
    bool othersLink;
  } cases[] = {
      {"another user's link in a folder open to all", 01777, true},
      {"another user's link in a group's folder", 02775, true},
      {"the user's own link in a folder open to all", 01777, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempFolder home;
    const std::string notes = home.file("notes.txt");
    home.write("notes.txt", "the user's notes");
    const std::string lesson = home.file("lesson.pptx");
    taggertest::writePresentation(lesson);
    const std::string shared = home.file("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), ::geteuid(), testsupport::kOtherUser), 0);
    // The mode is set by a separate call because the umask would trim what mkdir is given, and
    // after the group is in place, so the folder is not opened to a wrong group.
    ASSERT_EQ(::chmod(shared.c_str(), c.folder), 0);
    const std::string copy = shared + "/lesson-copy.pptx";
    ASSERT_EQ(::symlink(notes.c_str(), copy.c_str()), 0);
    // The link is made by the test's own user and handed over in two of the cases. Its target is
    // the user's own file each time, so the link's owner is what decides.
    if (c.othersLink) testsupport::giveToOtherUser(copy);

    const auto file = PresentationFile::Open(lesson);
    tagger::writeQuiz(file->Slides(2), {4, 4, 2});
    // Either outcome is checked against the case: a copy that returns must have gone through the
    // user's own link, and a refusal must concern another's.
    try {
      file->SaveCopyAs(copy);
      EXPECT_FALSE(c.othersLink) << "the copy went through another user's link";
      // Following the link means that notes.txt itself now holds the presentation and its former
      // text is gone.
      EXPECT_EQ(tagger::readQuiz(PresentationFile::Open(notes)->Slides(2)), (Quiz{4, 4, 2}));
    } catch (const PresentationError& e) {
      EXPECT_TRUE(c.othersLink) << e.what();
      EXPECT_EQ(e.kind(), Kind::WriteFailed);
      EXPECT_EQ(std::string(e.what()), copy + " is a link of user " + std::to_string(testsupport::kOtherUser));
      EXPECT_EQ(readFile(notes), "the user's notes");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    // Holds for both outcomes: neither a finished nor a refused copy leaves a temporary file
    // beside the link.
    EXPECT_EQ(std::set<std::string>({"lesson-copy.pptx"}), [&] {
      std::set<std::string> names;
      for (const auto& entry : std::filesystem::directory_iterator(shared)) names.insert(entry.path().filename());
      return names;
    }());
  }
}

// A copy is no save: the object stays tied to the original's path, and its change stays pending
// for that file.
TEST(PresentationFile, CopyCarriesTheChangesAndTheOriginalKeepsThemPending) {
  testsupport::TempFolder folder;
  const std::string path = folder.file("lesson.pptx");
  taggertest::writePresentation(path);
  const std::string bytes = readFile(path);
  const auto file = PresentationFile::Open(path);
  tagger::writeQuiz(file->Slides(2), {4, 4, 2});
  file->SaveCopyAs(folder.file("copy.pptx"));
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_TRUE(file->hasUnsavedChanges());
  EXPECT_EQ(file->FullName(), path);
  const auto copy = PresentationFile::Open(folder.file("copy.pptx"));
  EXPECT_EQ(tagger::readQuiz(copy->Slides(2)), (Quiz{4, 4, 2}));
  EXPECT_EQ(taggertest::storedEntries(folder.file("copy.pptx")).at("ppt/media/image1.png"),
            taggertest::storedEntries(path).at("ppt/media/image1.png"));
  // The umask can be read just by setting it, so it is cleared and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // The copy gets the mode of any newly created file: with a umask of 022, 0666 becomes 0644.
  EXPECT_EQ(modeOf(folder.file("copy.pptx")), 0666u & ~mask);
}

TEST(PresentationFile, RefusesWhatItCannotReadSafely) {
  // Entity b stands for six times a, and a for ten letters, so "&b;" would expand to 60
  // characters. That is tiny: the slide must be refused for the declaration itself, not for the
  // size of what it expands to.
  const std::string dtd =
      "<?xml version=\"1.0\"?><!DOCTYPE p:sld [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
      "<p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>&b;"
      "</p:spTree></p:cSld></p:sld>";
  // Each case expects a kind and a piece of the message, so a file refused for a different reason
  // fails too. The huge slide has 65u << 20 bytes, one MiB past the limit its message names.
  const struct {
    const char* name;
    // Receives the path to be opened and not a finished file, so that a case can also make a
    // folder there or leave nothing at all.
    std::function<void(const std::string&)> write;
    Kind kind;
    const char* says;
  } cases[] = {
      {"not a package",
       [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "wb");
         std::fputs("Agenda: figures, questions", f);
         std::fclose(f);
       },
       Kind::Unreadable, "not a presentation package"},
      {"compound file",
       [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "wb");
         // The count of 12 covers the eight escaped bytes and the four of "rest", without the
         // literal's closing null.
         std::fwrite("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" "rest", 1, 12, f);
         std::fclose(f);
       },
       Kind::CompoundFile, ".ppt"},
      {"document type", [&](const std::string& p) { taggertest::writePresentation(p, taggertest::options([&](auto& o) { o.secondSlide = dtd; })); },
       Kind::Unreadable, "document type declaration"},
      {"huge slide",
       [](const std::string& p) { taggertest::writePresentation(p, taggertest::options([&](auto& o) { o.secondSlide = std::string(65u << 20, ' '); })); },
       Kind::Unreadable, "larger than 64 MiB"},
      {"not XML", [](const std::string& p) { taggertest::writePresentation(p, taggertest::options([&](auto& o) { o.secondSlide = "<p:sld"; })); },
       Kind::Unreadable, "slide2.xml"},
      {"not UTF-8", [](const std::string& p) { taggertest::writePresentation(p, taggertest::options([&](auto& o) { o.secondSlide = "<a>\xE9</a>"; })); },
       Kind::Unreadable, "not UTF-8"},
      {"no file", [](const std::string&) {}, Kind::Unreadable, "no such file"},
      {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, Kind::Unreadable, "a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempFolder folder;
    c.write(folder.file("x.pptx"));
    try {
      PresentationFile::Open(folder.file("x.pptx"));
      ADD_FAILURE() << "opened";
    } catch (const PresentationError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_THAT(e.what(), testing::HasSubstr(c.says));
    }
  }
}

// Bare names, hidden ones included, in a set, because a directory is listed in no fixed order.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

// A save or a copy writes through a name of the tagger's own beside its target,
// and nothing else appears there while it writes.
TEST(PresentationFile, SaveAndCopyWriteThroughTheirOwnTemporaryName) {
  testsupport::TempFolder folder;
  const std::string path = folder.file("talk.pptx");
  taggertest::writePresentation(path);
  const auto file = PresentationFile::Open(path);
  tagger::writeQuiz(file->Slides(1), {2, 2, 1});
  // Follows the target's name, with a dot in front: process 4242 writing copy.pptx uses a name
  // that starts with ".copy.pptx.quorvane-partial-4242-". What comes after the last hyphen is left
  // open.
  const std::string own = ".quorvane-partial-" + std::to_string(::getpid()) + "-";
  // The copy comes first: it leaves the change pending, so the save after it still has something
  // to write.
  for (const std::string target : {"copy.pptx", "talk.pptx"}) {
    SCOPED_TRACE(target);
    const auto write = target == "talk.pptx" ? *file->prepareSave() : file->prepareCopy(folder.file(target));
    std::set<std::string> seen;
    // The progress callback is used as a look into the folder while the write is under way; the
    // progress value itself is ignored.
    write.run([&](double) {
      for (const std::string& name : namesIn(folder.path()))
        if (name != "talk.pptx" && name != "copy.pptx") seen.insert(name);
    });
    // One name over all the calls: the write neither changes its temporary name nor uses a second
    // one. An empty set, as when the callback did not run, stops the test before the first element
    // is read.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen.begin()->starts_with("." + target + own)) << *seen.begin();
    EXPECT_EQ(tagger::readQuiz(PresentationFile::Open(folder.file(target))->Slides(1)), (Quiz{2, 2, 1}));
  }
  EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"copy.pptx", "talk.pptx"}));
}

// The user's files beside the presentation stay, whatever their names; what a
// killed save left goes at the next open, save or copy there, and what a
// running one is writing stays.
TEST(PresentationFile, OpenSaveAndCopyRemoveWhatAKilledSaveLeftAndNothingElse) {
  namespace fs = std::filesystem;
  // Names chosen to come close to the tagger's own. The last even has its prefix, with "notes"
  // where the process number would stand, so a clean-up that went by the prefix alone would delete
  // it.
  const std::vector<std::string> users = {"talk.pptx.backup", "talk.pptx.before", "talk.pptx.review",
                                          "talk.pptx.2026v1", "talk.pptx.draft1", ".tagger-copy.a1b2c3",
                                          ".talk.pptx.quorvane-partial-notes"};
  enum class Step { Open, Save, Copy };
  for (const Step step : {Step::Open, Step::Save, Step::Copy}) {
    SCOPED_TRACE(static_cast<int>(step));
    testsupport::TempFolder folder;
    const std::string path = folder.file("talk.pptx");
    taggertest::writePresentation(path);
    fs::create_directory(folder.file("out"));
    for (const auto& name : users) {
      folder.write(name, "the user's");
      folder.write("out/" + name, "the user's");
    }
    std::unique_ptr<PresentationFile> file;
    // For a save or a copy the file is opened before the leftovers are made. Opening removes them
    // as well, so a later open would do the work that the step under test has to show.
    if (step != Step::Open) {
      file = PresentationFile::Open(path);
      tagger::writeQuiz(file->Slides(2), {4, 2, 1});
    }
    // The clean-up is expected in the folder written to, which for the copy is "out" and not the
    // original's folder.
    const std::string where = step == Step::Copy ? folder.file("out/talk.pptx") : path;
    testsupport::PeerWriter killed(where);
    // Writes to the same target as the killed one and stays alive through the step, so the two
    // partial files differ in whether their writer still runs.
    testsupport::PeerWriter running(where);
    killed.peer.kill();
    // The partial file must outlast its writer; otherwise its absence after the step would prove
    // nothing.
    ASSERT_TRUE(fs::exists(killed.partial));

    if (step == Step::Open) file = PresentationFile::Open(path);
    else if (step == Step::Save) file->Save();
    else file->SaveCopyAs(where);

    EXPECT_FALSE(fs::exists(killed.partial));
    EXPECT_TRUE(fs::exists(running.partial));
    for (const auto& name : users) {
      EXPECT_EQ(readFile(folder.file(name)), "the user's") << name;
      EXPECT_EQ(readFile(folder.file("out/" + name)), "the user's") << name;
    }
    EXPECT_EQ(PresentationFile::Open(where)->Count(), 3);
  }
}

}  // namespace
