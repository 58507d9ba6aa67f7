// "MentavoTagger lesson.pptx", as a desktop starts a program for a file.
#include "support/childprocess.h"
#include "support/dialogscript.h"
#include "support/taggerwindow.h"
#include "tagger/presentationfile.h"

#include <QDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using taggertest::DialogScript;
using taggertest::TaggerWindow;

// The working folder while it lives.
class InFolder {
 public:
  // The old folder is stored by the initialiser before the body changes it; the destructor puts it
  // back, also when an ASSERT returns early.
  explicit InFolder(const std::string& folder) : saved_(QDir::currentPath()) {
    QDir::setCurrent(QString::fromStdString(folder));
  }
  ~InFolder() { QDir::setCurrent(saved_); }

 private:
  QString saved_;
};

TEST(TaggerStart, OpensThePresentationTheCommandLineNames) {
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative to the working folder" : "absolute");
    TaggerWindow t;
    // Declared after the window fixture and so destroyed before it, which restores the working
    // folder first.
    const InFolder in(t.folder().path());
    DialogScript none;
    t.restart({QStringLiteral("MentavoTagger"),
               relative ? QStringLiteral("lesson.pptx") : QString::fromStdString(t.presentation())});
    EXPECT_TRUE(t.window().isVisible());
    // The file may still be opening when restart() returns, so this waits until it is there.
    // ASSERT stops here because the next check dereferences the pointer.
    ASSERT_TRUE(testsupport::spinUntil([&] { return t.window().presentation() != nullptr; }));
    EXPECT_EQ(t.window().presentation()->FullName(), t.presentation());
    EXPECT_EQ(t.window().windowTitle(), QStringLiteral("lesson.pptx - mentavo\u2122 tagger"));
    EXPECT_EQ(t.text("lblPage"), "Page 1/3");
    EXPECT_FALSE(t.action("mnuopen")->isEnabled()) << "one presentation per run";
    EXPECT_TRUE(none.shown().isEmpty()) << none.shown().join("; ").toStdString();
  }
}

TEST(TaggerStart, WithoutAPresentationItWaitsForOpen) {
  TaggerWindow t;
  DialogScript none;
  t.restart({QStringLiteral("MentavoTagger")});
  // The condition is never met, so this waits for the whole 200 ms and gives a late box or window
  // change time to show up.
  testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_TRUE(t.window().isVisible());
  EXPECT_EQ(t.window().presentation(), nullptr);
  EXPECT_TRUE(t.action("mnuopen")->isEnabled());
  EXPECT_TRUE(none.shown().isEmpty());
}

TEST(TaggerStart, MissingFileIsSaidInTheShownWindow) {
  TaggerWindow t;
  const std::string missing = t.folder().file("gone.pptx");
  DialogScript script;
  script.then(taggertest::press("ConYes"));
  t.restart({QStringLiteral("MentavoTagger"), QString::fromStdString(missing)});
  // finished() turns true when the box has been found and its answer taken from the queue.
  ASSERT_TRUE(testsupport::spinUntil([&] { return script.finished(); }));
  // The text is taken by index next, which needs exactly one box.
  ASSERT_EQ(script.shown().size(), 1);
  EXPECT_EQ(script.shown()[0].toStdString(), "Error|Failed to Open PPT:" + missing + "|no such file");
  EXPECT_TRUE(t.window().isVisible());
  EXPECT_EQ(t.window().presentation(), nullptr);
  EXPECT_TRUE(t.action("mnuopen")->isEnabled());
}

}  // namespace
