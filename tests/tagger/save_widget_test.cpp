// Saves are written beside the window: a large package takes long to
// rewrite, and the window goes on meanwhile.
#include "support/childprocess.h"
#include "support/dialogscript.h"
#include "support/presentationfixture.h"
#include "support/screenshot.h"
#include "support/taggerwindow.h"
#include "tagger/presentationfile.h"
#include "tagger/quizstorage.h"
#include "tagger/updownbuttons.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace {

using taggertest::DialogScript;
using taggertest::TaggerWindow;
using tagger::Quiz;
using testing::ElementsAre;

constexpr char kStillSaving[] = "Information|The presentation is still being saved. Try again when the save is done.";

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<Quiz> quizOnDisk(const std::string& path, int slide) {
  return tagger::readQuiz(tagger::PresentationFile::Open(path)->Slides(slide));
}

// The longest the event loop went without serving a timer that asks every
// few milliseconds, from now on; `sample` runs at every tick.
class PauseMeter {
 public:
  explicit PauseMeter(std::function<void()> sample) : sample_(std::move(sample)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(4);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
      sample_();
    });
    clock_.start();
    timer_.start();
  }
  qint64 longestMs() const { return longest_; }

 private:
  std::function<void()> sample_;
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
};

TEST(TaggerSave, LargePackageIsSavedWhileTheWindowGoesOn) {
  TaggerWindow t;
  taggertest::addStoredFiller(t.presentation(), 300u << 20);
  const auto before = taggertest::storedEntries(t.presentation());
  t.window().show();
  t.open(t.presentation());
  auto* bar = t.find<QProgressBar>("prgSave");
  std::vector<int> shown;
  // Three saves, each of the whole package: a save that holds the window up
  // does so every time, where a busy machine's hiccup hits one now and then.
  std::vector<qint64> longest;
  std::vector<qint64> idleLongest;
  for (int total = 1; total <= 3; ++total) {
    if (total == 1)
      t.click("btnQInsert");
    else
      t.find<tagger::UpDownButtons>("UpDownTotal")->upButton()->click();
    // What the change left to paint is painted before the measure starts;
    // meanwhile the loop's pauses with nothing to do show what the machine
    // itself costs it.
    testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(100));
    {
      PauseMeter idle([] {});
      testsupport::spinUntil([] { return false; }, std::chrono::milliseconds(1000));
      idleLongest.push_back(idle.longestMs());
    }
    PauseMeter meter([&] {
      if (bar->isVisible()) shown.push_back(bar->value());
    });
    t.click("btnQSave");
    ASSERT_TRUE(t.window().saving());
    ASSERT_TRUE(t.waitForSave());
    longest.push_back(meter.longestMs());
    EXPECT_EQ(quizOnDisk(t.presentation(), 1), (Quiz{total, 1, 2}));
  }

  // Under 100 ms; on a machine so busy that an idle loop already pauses
  // longer, no more than twice what it pauses there.
  const qint64 bound = std::max<qint64>(100, 2 * *std::max_element(idleLongest.begin(), idleLongest.end()));
  EXPECT_LT(*std::min_element(longest.begin(), longest.end()), bound)
      << "the window stood still during each save: " << testing::PrintToString(longest) << " ms, idle "
      << testing::PrintToString(idleLongest) << " ms";
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](int v) { return v > 0 && v < 100; }))
      << "no progress was shown";
  EXPECT_TRUE(bar->isHidden());
  auto after = taggertest::storedEntries(t.presentation());
  EXPECT_NE(after.at(taggertest::slidePart(1)), before.at(taggertest::slidePart(1)));
  after.erase(taggertest::slidePart(1));
  auto others = before;
  others.erase(taggertest::slidePart(1));
  EXPECT_TRUE(after == others) << "another part changed";
}

TEST(TaggerSave, SavingAsAUserSeesIt) {
  if (!testsupport::runsUnderXvfb()) return;
  TaggerWindow t;
  // Large enough that the save lasts while the picture is taken.
  taggertest::addStoredFiller(t.presentation(), 300u << 20);
  t.window().show();
  t.open(t.presentation());
  t.click("btnQInsert");
  t.click("btnQSave");
  ASSERT_TRUE(t.window().saving());
  EXPECT_EQ(testsupport::screenshotProblems(t.window(), QStringLiteral("tagger-saving"),
                                            {QStringLiteral("pnlButton"), QStringLiteral("Panel1")})
                .join("\n")
                .toStdString(),
            "");
  EXPECT_TRUE(t.window().saving()) << "the picture shows the window after the save";
  ASSERT_TRUE(t.waitForSave());
}

TEST(TaggerSave, SecondSaveMeanwhileIsRefusedWithAMessage) {
  // Each asked for before the event loop has run again: the first save is
  // still being written.
  const std::vector<std::function<void(TaggerWindow&)>> secondSaves{
      [](TaggerWindow& t) { t.action("mnusave")->trigger(); },
      [](TaggerWindow& t) { t.action("mnusaveas")->trigger(); },
      [](TaggerWindow& t) { t.click("btnQDelete"); },
  };
  for (std::size_t n = 0; n < secondSaves.size(); ++n) {
    SCOPED_TRACE(n);
    TaggerWindow t;
    t.window().show();
    t.open(t.presentation());
    t.click("btnQInsert");
    t.click("btnQSave");
    ASSERT_TRUE(t.window().saving());
    DialogScript script;
    script.then(taggertest::press("ConYes"));
    secondSaves[n](t);
    EXPECT_THAT(script.shown(), ElementsAre(kStillSaving));
    ASSERT_TRUE(t.waitForSave());
    EXPECT_EQ(quizOnDisk(t.presentation(), 1), (Quiz{1, 1, 2})) << "the refused delete deleted nothing";
    EXPECT_TRUE(t.enabled("btnQDelete"));
    EXPECT_THAT(QDir(QString::fromStdString(t.folder().path())).entryList(QDir::Files), ElementsAre("lesson.pptx"))
        << "the refused copy was written";
  }
}

TEST(TaggerSave, ClosingOrExitingDuringASaveEndsOnceTheFileIsWhole) {
  for (const bool exit : {false, true}) {
    SCOPED_TRACE(exit ? "Exit" : "close");
    TaggerWindow t;
    t.window().show();
    t.open(t.presentation());
    t.click("btnQInsert");
    t.click("btnQSave");
    ASSERT_TRUE(t.window().saving());
    DialogScript none;
    if (exit)
      t.action("Exit1")->trigger();
    else
      EXPECT_FALSE(t.window().close());
    EXPECT_TRUE(t.window().isVisible()) << "gone before the file was whole";
    EXPECT_TRUE(testsupport::spinUntil([&] { return !t.window().isVisible(); }));
    EXPECT_FALSE(t.window().saving());
    EXPECT_TRUE(none.shown().isEmpty()) << none.shown().join("; ").toStdString();
    EXPECT_EQ(quizOnDisk(t.presentation(), 1), (Quiz{1, 1, 2}));
    EXPECT_THAT(QDir(QString::fromStdString(t.folder().path())).entryList(QDir::Files | QDir::Hidden),
                ElementsAre("lesson.pptx"))
        << "a temporary file was left";
  }
}

TEST(TaggerSave, WindowWritesTheBytesAPlainSaveWrites) {
  TaggerWindow t;
  // The same package, so that every entry the saves leave alone keeps its own time too.
  const std::string plain = t.folder().file("plain.pptx");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(t.presentation()), QString::fromStdString(plain)));
  t.open(t.presentation());
  t.click("btnQInsert");
  t.click("btnQSave");
  ASSERT_TRUE(t.waitForSave());
  auto file = tagger::PresentationFile::Open(plain);
  tagger::writeQuiz(file->Slides(1), {1, 1, 2});
  file->Save();
  EXPECT_EQ(quizOnDisk(plain, 1), (Quiz{1, 1, 2}));
  // The rewritten slide carries the time of its save, to two seconds, which
  // may differ between the two saves; nothing else may.
  const std::string window = taggertest::withoutEntryTime(bytesOf(t.presentation()), taggertest::slidePart(1));
  ASSERT_FALSE(window.empty()) << "no zip with the slide";
  EXPECT_TRUE(window == taggertest::withoutEntryTime(bytesOf(plain), taggertest::slidePart(1)))
      << "the window's save wrote other bytes";
}

}  // namespace
