// The tagger's window driven as a user drives it: menus, buttons, typing, and
// the dialogs answered as they open.
#include "support/childprocess.h"
#include "support/dialogscript.h"
#include "support/otheruser.h"
#include "support/screenshot.h"
#include "support/presentationfixture.h"
#include "support/taggerwindow.h"
#include "tagger/messageboxes.h"
#include "tagger/presentationfile.h"
#include "tagger/quizstorage.h"
#include "tagger/slideshowview.h"
#include "tagger/updownbuttons.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>

namespace {

using taggertest::DialogScript;
using taggertest::TaggerWindow;
using tagger::Quiz;
using testing::ElementsAre;

// Reads in binary, so two results compare byte for byte. A file that cannot be opened gives an
// empty string.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Opens the package anew, so the answer comes from the file and not from what the window holds.
// Slides count from 1; a slide without a tag gives no value. After a save, call it only once
// waitForSave has returned true.
std::optional<Quiz> quizOnDisk(const std::string& path, int slide) {
  return tagger::readQuiz(tagger::PresentationFile::Open(path)->Slides(slide));
}

// What a user does to a field: clears it and types.
void retype(QLineEdit* edit, const QString& text) {
  // Real key events rather than setText, so the field's key filter and its edit tracking both see
  // the change. Backspace removes the whole selection, which also leaves the field empty when
  // `text` is empty.
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

// A quiz given to the slide shown, as a user types it in and saves it.
void saveQuiz(TaggerWindow& t, const QString& total, const QString& correct, int item) {
  // The slide must have no tag yet: Insert is disabled on a tagged slide, and clicking a disabled
  // button does nothing. `item` is the index in the combo box, not the stored type: the tests find
  // index 0 stored as 2, index 1 as 1 and index 2 as 3.
  t.click("btnQInsert");
  retype(t.find<QLineEdit>("edtTotalOpt"), total);
  retype(t.find<QLineEdit>("edtAns"), correct);
  t.find<QComboBox>("cmbAnsType")->setCurrentIndex(item);
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // signal is sent by hand.
  emit t.find<QComboBox>("cmbAnsType")->activated(item);
  // The save may still be running when this returns; callers wait for it before they read the
  // file.
  t.click("btnQSave");
}

TEST(TaggerWindow, StartsWithOnlyOpenAndExit) {
  TaggerWindow t;
  EXPECT_FALSE(t.window().refusedToRun());
  EXPECT_EQ(t.window().windowTitle(), QStringLiteral("mentavo\u2122 tagger"));
  EXPECT_TRUE(t.action("mnuopen")->isEnabled());
  EXPECT_TRUE(t.action("Exit1")->isEnabled());
  EXPECT_FALSE(t.action("mnusave")->isEnabled());
  EXPECT_FALSE(t.action("mnusaveas")->isEnabled());
  for (const char* name : {"btnPPTPrev", "btnPPTNext", "pnlPPT", "edtTotalOpt", "edtAns", "UpDownTotal", "cmbAnsType",
                           "btnQInsert", "btnQCancel", "btnQSave", "btnQDelete", "lblAns"})
    EXPECT_FALSE(t.enabled(name)) << name;
  EXPECT_EQ(t.text("lblPage"), "Page 0/0");
  EXPECT_GE(t.window().minimumSizeHint().width(), 922);
}

TEST(TaggerWindow, WalkThroughTaggingASlide) {
  TaggerWindow t;
  const std::string path = t.presentation();
  t.open(path);
  ASSERT_NE(t.window().presentation(), nullptr);
  EXPECT_EQ(t.window().windowTitle(), QStringLiteral("lesson.pptx - mentavo\u2122 tagger"));
  EXPECT_FALSE(t.action("mnuopen")->isEnabled()) << "one presentation per run";
  EXPECT_TRUE(t.action("mnusave")->isEnabled());
  EXPECT_EQ(t.text("lblPage"), "Page 1/3");
  // A slide without a tag shows the defaults 1, 1 and the first item, while the fields stay
  // disabled until Insert.
  EXPECT_EQ(t.text("edtTotalOpt"), "1");
  EXPECT_EQ(t.text("edtAns"), "1");
  EXPECT_EQ(t.text("cmbAnsType"), "1,2,3...");
  EXPECT_TRUE(t.enabled("btnQInsert"));
  EXPECT_FALSE(t.enabled("edtTotalOpt"));

  t.click("btnPPTNext");
  EXPECT_EQ(t.text("lblPage"), "Page 2/3");
  EXPECT_FALSE(t.window().editPending()) << "fields the program fills are no edit";
  EXPECT_TRUE(t.enabled("btnPPTNext"));
  t.click("btnQInsert");
  EXPECT_TRUE(t.window().editPending());
  EXPECT_FALSE(t.enabled("btnPPTNext")) << "the slide cannot change during an edit";
  EXPECT_FALSE(t.enabled("btnQInsert"));
  // Insert keeps the default total of 1, so two clicks upward make 3.
  QTest::mouseClick(t.find<tagger::UpDownButtons>("UpDownTotal")->upButton(), Qt::LeftButton);
  QTest::mouseClick(t.find<tagger::UpDownButtons>("UpDownTotal")->upButton(), Qt::LeftButton);
  EXPECT_EQ(t.text("edtTotalOpt"), "3");
  retype(t.find<QLineEdit>("edtAns"), "2");
  t.find<QComboBox>("cmbAnsType")->setCurrentIndex(1);
  emit t.find<QComboBox>("cmbAnsType")->activated(1);
  t.click("btnQSave");
  ASSERT_TRUE(t.waitForSave());
  // The order is total, correct, type. The type is 1 because the item chosen above, "A,B,C...", is
  // stored as 1.
  EXPECT_EQ(quizOnDisk(path, 2), (Quiz{3, 2, 1})) << "saved at once";
  EXPECT_FALSE(t.window().editPending());
  EXPECT_TRUE(t.enabled("btnPPTNext"));
  EXPECT_TRUE(t.enabled("btnQDelete"));
  EXPECT_FALSE(t.enabled("btnQInsert"));

  // A change, then Cancel: the stored values come back.
  retype(t.find<QLineEdit>("edtTotalOpt"), "7");
  EXPECT_TRUE(t.window().editPending());
  t.click("btnQCancel");
  EXPECT_EQ(t.text("edtTotalOpt"), "3");
  EXPECT_FALSE(t.window().editPending());

  // Going round the loop and back finds the tag again.
  t.click("btnPPTNext");
  // From slide 2 the first click leads to 3 and the second wraps to 1.
  t.click("btnPPTNext");
  EXPECT_EQ(t.text("lblPage"), "Page 1/3");
  // Backwards the wrap goes from 1 to 3, and the second click reaches 2.
  t.click("btnPPTPrev");
  t.click("btnPPTPrev");
  EXPECT_EQ(t.text("lblPage"), "Page 2/3");
  EXPECT_EQ(t.text("cmbAnsType"), "A,B,C...");

  // Delete writes the file by itself, with no click on Save.
  t.click("btnQDelete");
  ASSERT_TRUE(t.waitForSave());
  // The slide must equal the fixture byte for byte, so adding and removing a tag may not reformat
  // its non-ASCII title, its character reference or its own extension list.
  EXPECT_EQ(taggertest::entry(path, taggertest::slidePart(2)), taggertest::slideXml(2));
  EXPECT_TRUE(t.enabled("btnQInsert"));
  EXPECT_EQ(t.text("edtTotalOpt"), "1");

  // The third slide's tag reads as stored.
  t.click("btnPPTNext");
  // The fixture's tag starts with "5 2 3": total 5, correct 2, and type 3, which selects the third
  // item.
  EXPECT_EQ(t.text("edtTotalOpt"), "5");
  EXPECT_EQ(t.text("edtAns"), "2");
  EXPECT_EQ(t.text("cmbAnsType"), "Yes,No,Abstention");

  // A click in the show moves it on, as a slide show does.
  QTest::mouseClick(t.find("sld"), Qt::LeftButton);
  EXPECT_EQ(t.text("lblPage"), "Page 1/3");
}

// What the player of the lesson finds on the slide: a hidden 10-point text box
// at the corner named "XJQ_TAG", holding the numbers and the filler.
TEST(TaggerWindow, TheTagHoldsTheNumbersAndTheFiller) {
  TaggerWindow t;
  t.open(t.presentation());
  saveQuiz(t, "4", "2", 1);
  ASSERT_TRUE(t.waitForSave());
  ASSERT_EQ(t.text("cmbAnsType"), "A,B,C...");

  const std::string slide = taggertest::entry(t.presentation(), taggertest::slidePart(1));
  // Total 4, correct 2 and type 1 come first, separated by blanks; the filler follows in the same
  // text run.
  EXPECT_THAT(slide, testing::HasSubstr(
                         "<a:t>4 2 1 This is kadhgfkgdskgfsdkgfksdgfjksdgkfjksdgkfjsdjkgfjksdjkfgjksdfkgsdkfjksdjkfksdgf"
                         "sdgfksdgkfgsdkgfksdgfksdgf </a:t>"));
  // The pattern accepts any number as the id, since only the name and the hidden flag matter here.
  EXPECT_THAT(slide, testing::ContainsRegex("<p:cNvPr id=\"[0-9]+\" name=\"XJQ_TAG\" hidden=\"1\"/>"));
  // Offsets and sizes are in EMU, 12700 to a point, so 127000 is 10 points.
  EXPECT_THAT(slide, testing::HasSubstr("<a:off x=\"0\" y=\"0\"/><a:ext cx=\"127000\" cy=\"127000\"/>"));
}

// The page label keeps the slide's own number and the full count: with slide 2 hidden, Next goes
// from 1/3 to 3/3 and not to 2/2. The next click wraps to slide 1.
TEST(TaggerWindow, HiddenSlidesArePassedBy) {
  TaggerWindow t(taggertest::options([](auto& o) { o.secondSlideHidden = true; }));
  t.open(t.presentation());
  t.click("btnPPTNext");
  EXPECT_EQ(t.text("lblPage"), "Page 3/3");
  t.click("btnPPTNext");
  EXPECT_EQ(t.text("lblPage"), "Page 1/3");
}

// Each row breaks one rule and names the message it must give. "3+" and "+" consist of characters
// the fields accept, yet are not numbers; 4 of 3 exceeds the total; a total of 4 is too many for
// Yes, No and Abstention.
TEST(TaggerWindow, ValidationShowsItsTextRestoresTheFieldsAndSavesNothing) {
  const struct {
    const char* total;
    const char* correct;
    int item;
    const char* message;
  } cases[] = {
      {"", "1", 0, "Total Answer value can not be blank"},
      {"2", "", 0, "Correct  Answer value can not be blank"},
      {"3+", "1", 0, "Please enter Total Answer greater than 0"},
      {"2", "+", 0, "Please enter Correct Answer greater than 0"},
      {"3", "4", 1, "Correct answer can not be greater than Total answers."},
      {"4", "1", 2, "Please Enter Value less than 3 for Total Option and Answer Choice for this Answer Type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A new window and file for each row, so that every row starts from the stored tag 5, 2, 3 and
    // a failure cannot carry over into the next.
    TaggerWindow t;
    const std::string before = bytesOf(t.presentation());
    t.open(t.presentation());
    t.click("btnPPTNext");
    t.click("btnPPTNext");  // the tagged slide: 5, 2, Yes/No/Abstention
    auto* total = t.find<QLineEdit>("edtTotalOpt");
    auto* correct = t.find<QLineEdit>("edtAns");
    // Pasted, so that what the key filter drops arrives too.
    for (auto [edit, text] : {std::pair{total, c.total}, std::pair{correct, c.correct}}) {
      QApplication::clipboard()->setText(QString::fromLatin1(text));
      edit->selectAll();
      // An empty value is made with Backspace on the selection, as there is nothing to paste.
      if (*text) edit->paste(); else QTest::keyClick(edit, Qt::Key_Backspace);
    }
    t.find<QComboBox>("cmbAnsType")->setCurrentIndex(c.item);
    emit t.find<QComboBox>("cmbAnsType")->activated(c.item);
    // Pasted text must count as an edit just as typed text does.
    ASSERT_TRUE(t.window().editPending());

    DialogScript script;
    // The message box opens inside the click on Save, so its answer has to be planned before that
    // click.
    script.then(taggertest::press("ConYes"));
    t.click("btnQSave");
    EXPECT_THAT(script.shown(), ElementsAre(QStringLiteral("Information|") + QLatin1String(c.message)));
    // A refused save drops what was entered and ends the edit: the fields return to the stored
    // values, not to the defaults 1 and 1.
    EXPECT_EQ(total->text(), "5");
    EXPECT_EQ(correct->text(), "2");
    EXPECT_EQ(t.text("cmbAnsType"), "Yes,No,Abstention");
    EXPECT_FALSE(t.window().editPending());
    EXPECT_EQ(bytesOf(t.presentation()), before);
  }
}

// The accepted side of two limits: a total of 3 passes for this answer type where the table above
// refuses 4, and a correct answer equal to the total is allowed.
TEST(TaggerWindow, ThreeAnswersOfYesNoAbstentionAreAccepted) {
  TaggerWindow t;
  t.open(t.presentation());
  // No answer is planned, because no dialog may open; the list of shown dialogs must stay empty.
  DialogScript script;
  saveQuiz(t, "3", "3", 2);
  ASSERT_TRUE(t.waitForSave());
  EXPECT_TRUE(script.shown().isEmpty()) << script.shown().join("; ").toStdString();
  EXPECT_EQ(quizOnDisk(t.presentation(), 1), (Quiz{3, 3, 3}));
}

// Each key as the X server delivers it to a quiz field holding "5" (the
// clipboard holds "34"); the text the field then holds.
TEST(TaggerWindow, TheFieldsTakeOnlyDigitsOneToNinePlusAndTheEditingKeys) {
  // The result shows where a key acted: the keypad 3 typed at cursor 0 gives "35", while 7 typed
  // at cursor 1 gives "57". The rows with Ctrl must leave "5" alone, even Ctrl+X with everything
  // selected. The two Ctrl+V rows differ only in the text the key carries, so the filter may not
  // depend on that text alone.
  const struct {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;  // what the key types, as X11 gives it
    int cursor;        // where the cursor stands; -1 with all selected
    const char* after;
  } cases[] = {
      {"0", Qt::Key_0, Qt::NoModifier, "0", 1, "5"},
      {"a letter", Qt::Key_X, Qt::NoModifier, "x", 1, "5"},
      {"a blank", Qt::Key_Space, Qt::NoModifier, " ", 1, "5"},
      {"a digit", Qt::Key_7, Qt::NoModifier, "7", 1, "57"},
      {"+", Qt::Key_Plus, Qt::ShiftModifier, "+", 1, "5+"},
      {"a keypad digit", Qt::Key_3, Qt::KeypadModifier, "3", 0, "35"},
      {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, "\x16", 1, "5"},
      {"Ctrl+V without its control character", Qt::Key_V, Qt::ControlModifier, "v", 1, "5"},
      {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, "\x18", -1, "5"},
      {"Ctrl+Backspace", Qt::Key_Backspace, Qt::ControlModifier, "\b", 1, "5"},
      {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", 1, ""},
      {"Delete", Qt::Key_Delete, Qt::NoModifier, "\x7f", 0, ""},
  };
  TaggerWindow t;
  t.open(t.presentation());
  t.click("btnPPTNext");
  t.click("btnPPTNext");  // the tagged slide: 5, 2, Yes/No/Abstention
  auto* total = t.find<QLineEdit>("edtTotalOpt");
  // Were Ctrl+V let through with the cursor at the end, the field would show "534".
  QApplication::clipboard()->setText(QStringLiteral("34"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cancel undoes the previous row's change, so each row starts from the stored "5".
    t.click("btnQCancel");
    ASSERT_EQ(total->text(), "5");
    total->setFocus();
    if (c.cursor < 0) total->selectAll();
    else total->setCursorPosition(c.cursor);
    // Built by hand so that key, modifiers and text can be combined freely, as the table needs.
    // sendEvent delivers at once, and the field can be read right after it.
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
    QApplication::sendEvent(total, &press);
    QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, QString::fromLatin1(c.text));
    QApplication::sendEvent(total, &release);
    EXPECT_EQ(total->text().toStdString(), c.after);
    // A key that was refused must not start an edit either, or the user would be asked to save a
    // change that was never made.
    EXPECT_EQ(t.window().editPending(), total->text() != "5");
  }
}

TEST(TaggerWindow, UnknownStoredTypeSelectsNoItemAndNeedsOne) {
  TaggerWindow t;
  {
    auto file = tagger::PresentationFile::Open(t.presentation());
    // Type 9 belongs to no item of the combo box. The file is saved before the window opens it.
    tagger::writeQuiz(file->Slides(1), {4, 2, 9});
    file->Save();
  }
  t.open(t.presentation());
  // An index of -1 means nothing is selected; the window does not fall back to the first item.
  EXPECT_EQ(t.find<QComboBox>("cmbAnsType")->currentIndex(), -1);
  // Total 3 with the stored correct answer 2 is valid, so the missing type is all that can stop
  // this save.
  retype(t.find<QLineEdit>("edtTotalOpt"), "3");
  DialogScript script;
  script.then(taggertest::press("ConYes"));
  t.click("btnQSave");
  EXPECT_THAT(script.shown(), ElementsAre("Information|Please Enter Answer Type."));
  // The refusal brings back the stored total of 4 in place of the typed 3.
  EXPECT_EQ(t.text("edtTotalOpt"), "4");
}

TEST(TaggerWindow, TagWithoutNumbersShowsZeros) {
  TaggerWindow t;
  {
    auto file = tagger::PresentationFile::Open(t.presentation());
    // The tag shape stays on the slide and only its text loses the numbers.
    file->Slides(3).Item(tagger::kTagShapeName)->setText("no numbers here");
    file->Save();
  }
  t.open(t.presentation());
  // From slide 1, Previous wraps to slide 3.
  t.click("btnPPTPrev");
  EXPECT_EQ(t.text("lblPage"), "Page 3/3");
  // Zeros set this apart from a slide without a tag, which shows 1 and 1. The tag exists, so it
  // can still be deleted.
  EXPECT_EQ(t.text("edtTotalOpt"), "0");
  EXPECT_EQ(t.text("edtAns"), "0");
  EXPECT_TRUE(t.enabled("btnQDelete"));
}

TEST(TaggerWindow, CloseAsksAboutAPendingEdit) {
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "Yes" : "No");
    TaggerWindow t;
    // The window is shown first, because the wait below is for it to vanish; one never shown would
    // pass at once.
    t.window().show();
    t.open(t.presentation());
    t.click("btnQInsert");
    retype(t.find<QLineEdit>("edtTotalOpt"), "2");
    DialogScript script;
    script.then(taggertest::choose(save ? QMessageBox::Yes : QMessageBox::No));
    // With Yes, once the save has written the file.
    t.window().close();
    // With Yes the window may outlive the call to close until the save ends, so the test waits for
    // it to disappear before it reads the file.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !t.window().isVisible(); }));
    EXPECT_THAT(script.shown(), ElementsAre("Do you want to Save the Changes?"));
    // Yes leaves a quiz on slide 1, which had none; No leaves the slide without one.
    EXPECT_EQ(quizOnDisk(t.presentation(), 1).has_value(), save);
  }
}

TEST(TaggerWindow, CloseStaysOpenWhenTheSaveFailsValidationButExitEnds) {
  TaggerWindow t;
  t.window().show();
  t.open(t.presentation());
  t.click("btnQInsert");
  retype(t.find<QLineEdit>("edtAns"), "9");  // more than the total of 1
  {
    // The inner scope ends this script before the next one is made for the second round.
    DialogScript script;
    // Yes to the question starts the save; its validation then opens the message box, which needs
    // the second answer.
    script.then(taggertest::choose(QMessageBox::Yes)).then(taggertest::press("ConYes"));
    // close returns false when the window refuses to close, here because the change could not be
    // saved.
    EXPECT_FALSE(t.window().close());
    EXPECT_THAT(script.shown(), ElementsAre("Do you want to Save the Changes?",
                                            "Information|Correct answer can not be greater than Total answers."));
  }
  EXPECT_TRUE(t.window().isVisible());
  // The refused save dropped the new quiz, so it has to be inserted again to have a pending edit
  // for Exit.
  t.click("btnQInsert");
  retype(t.find<QLineEdit>("edtAns"), "9");
  DialogScript script;
  script.then(taggertest::choose(QMessageBox::Yes)).then(taggertest::press("ConYes"));
  // Exit meets the same two dialogs but ends the window although the save was refused.
  t.action("Exit1")->trigger();
  EXPECT_FALSE(t.window().isVisible());
  EXPECT_EQ(script.shown().size(), 2);
}

TEST(TaggerWindow, FailedSaveIsReportedAndTheChangeIsAskedForAtClose) {
  TaggerWindow t;
  t.window().show();
  t.open(t.presentation());
  ::chmod(t.presentation().c_str(), 0444);
  // Insert alone makes a pending edit, with the defaults as its values.
  t.click("btnQInsert");
  {
    DialogScript script;
    script.then(taggertest::press("ConYes"));
    // The failure is reported before the click returns, so the list of dialogs can be checked
    // without a wait.
    t.click("btnQSave");
    ASSERT_EQ(script.shown().size(), 1);
    EXPECT_THAT(script.shown()[0].toStdString(),
                testing::StartsWith("Error|Failed to Save ActivePresentation|" + t.presentation() + " is read-only"));
  }
  ::chmod(t.presentation().c_str(), 0644);
  // The file is writable again, so Yes at closing can store the change that the failed save left
  // pending.
  DialogScript closing;
  closing.then(taggertest::choose(QMessageBox::Yes));
  t.window().close();
  EXPECT_TRUE(testsupport::spinUntil([&] { return !t.window().isVisible(); }));
  EXPECT_THAT(closing.shown(), ElementsAre("Do you want to Save the Changes?"));
  // The untouched defaults: total 1, correct 1, and type 2, which stands for the first item.
  EXPECT_EQ(quizOnDisk(t.presentation(), 1), (Quiz{1, 1, 2}));
}

TEST(TaggerWindow, FailedOpenGivesOneMessageAndHoldsNothing) {
  TaggerWindow t;
  t.folder().write("broken.pptx", "not a zip");
  // open is not used here because its script answers the file dialog only, and a message box
  // follows.
  DialogScript script;
  script.then(taggertest::chooseFile(QString::fromStdString(t.folder().file("broken.pptx"))))
      .then(taggertest::press("ConYes"));
  t.action("mnuopen")->trigger();
  ASSERT_EQ(script.shown().size(), 2);
  EXPECT_THAT(script.shown()[1].toStdString(),
              testing::StartsWith("Error|Failed to Open PPT:" + t.folder().file("broken.pptx") +
                                  "|not a presentation package"));
  EXPECT_EQ(t.window().presentation(), nullptr);
  // A failed open does not use up the single presentation a run may have; the user can choose
  // another file.
  EXPECT_TRUE(t.action("mnuopen")->isEnabled());
  EXPECT_FALSE(t.enabled("btnQInsert"));
}

// The package itself opens, so the message speaks of running and not of opening. The presentation
// is let go all the same, and Open stays available.
TEST(TaggerWindow, PresentationWithNoSlideToShowDoesNotRun) {
  TaggerWindow t(taggertest::options([](auto& o) { o.allSlidesHidden = true; }));
  DialogScript script;
  script.then(taggertest::chooseFile(QString::fromStdString(t.presentation()))).then(taggertest::press("ConYes"));
  t.action("mnuopen")->trigger();
  ASSERT_EQ(script.shown().size(), 2);
  EXPECT_EQ(script.shown()[1].toStdString(),
            "Error|Failed to Run PPT:" + t.presentation() + "|Every slide of the presentation is hidden.");
  EXPECT_EQ(t.window().presentation(), nullptr);
  EXPECT_TRUE(t.action("mnuopen")->isEnabled());
}

TEST(TaggerWindow, PicturesCountOnlyWhenThereIsOneForEachSlideShown) {
  TaggerWindow t(taggertest::options([](auto& o) { o.secondSlideHidden = true; }));
  t.open(t.presentation());
  auto* show = t.find<tagger::SlideShowView>("sld");
  QImage picture(40, 30, QImage::Format_RGB32);
  // Pictures are matched to the slides shown, two of the three here. A third page would leave it
  // unclear which picture belongs to which slide, so the whole set is refused. The picture's
  // content does not matter.
  show->setPictures({picture, picture, picture});
  EXPECT_FALSE(show->showsPicture()) << "three pages for two slides shown";
  show->setPictures({picture, picture});
  EXPECT_TRUE(show->showsPicture());
}

TEST(TaggerWindow, SaveAsWritesAPptxCopyAndKeepsTheOldName) {
  TaggerWindow t;
  t.open(t.presentation());
  // A quiz is saved first, so that the copy can be told from the plain fixture.
  t.click("btnQInsert");
  t.click("btnQSave");
  ASSERT_TRUE(t.waitForSave());
  DialogScript script;
  // The chosen name ends in .ppt, but the copy is a .pptx: the ending is added, not exchanged,
  // giving copy.ppt.pptx.
  script.then(taggertest::chooseFile(QString::fromStdString(t.folder().file("copy.ppt"))));
  t.action("mnusaveas")->trigger();
  ASSERT_TRUE(t.waitForSave());
  EXPECT_EQ(quizOnDisk(t.folder().file("copy.ppt.pptx"), 1), (Quiz{1, 1, 2})) << "the name says the format";
  EXPECT_FALSE(std::ifstream(t.folder().file("copy.ppt")).good());
  // Later saves still go to the original file, since the copy does not become the open
  // presentation.
  EXPECT_EQ(t.window().presentation()->FullName(), t.presentation());
  EXPECT_EQ(t.window().windowTitle(), QStringLiteral("lesson.pptx - mentavo\u2122 tagger"));
}

// Save As into a folder shared with others, at a name where another user put
// a link to a file of the user's: nothing is written through it, and the box
// says why.
TEST(TaggerWindow, SaveAsThroughAnotherUsersLinkIsRefusedWithTheReason) {
  if (const std::string why = testsupport::otherUserUnavailable(); !why.empty()) GTEST_SKIP() << why;
  TaggerWindow t;
  t.folder().write("notes.txt", "the user's notes");
  const std::string shared = t.folder().file("shared");
  ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
  // mkdir's mode is cut down by the umask, so the shared mode is set separately: writable for
  // everyone, with the sticky bit, as /tmp usually is.
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string copy = shared + "/lesson-copy.pptx";
  ASSERT_EQ(::symlink(t.folder().file("notes.txt").c_str(), copy.c_str()), 0);
  // The link itself changes owner; the notes it points to stay the user's.
  testsupport::giveToOtherUser(copy);
  t.open(t.presentation());
  DialogScript script;
  // The name is there: the dialog asks first whether to replace it.
  script.then(taggertest::chooseFile(QString::fromStdString(copy)))
      .then(taggertest::choose(QMessageBox::Yes))
      .then(taggertest::press("ConYes"));
  t.action("mnusaveas")->trigger();
  ASSERT_TRUE(t.waitForSave());
  // All three planned answers were used, so the refusal came after the user had agreed to replace
  // the file.
  EXPECT_TRUE(script.finished());
  ASSERT_EQ(script.shown().size(), 3);
  EXPECT_EQ(script.shown()[2].toStdString(), "Error|Failed to Save ActivePresentation|" + copy + " is a link of user " +
                                                 std::to_string(testsupport::kOtherUser));
  EXPECT_EQ(t.folder().read("notes.txt"), "the user's notes");
}

TEST(TaggerWindow, TheRefusedSaveAsAsAUserSeesIt) {
  // Without Xvfb the test ends here and counts as passed, not as skipped.
  if (!testsupport::runsUnderXvfb()) return;
  // The box is built directly with a message of the same form, so the picture needs neither a
  // second user nor a real save.
  tagger::TMSGBOX_ box(nullptr, 1, QStringLiteral("Failed to Save ActivePresentation"), 1,
                       QStringLiteral("/srv/shared/lessons/lesson-copy.pptx is a link of user 1001"));
  // No problems join to an empty string; otherwise the failure prints each on its own line.
  EXPECT_EQ(testsupport::screenshotProblems(box, QStringLiteral("tagger-saveas-refused"), {QStringLiteral("Image1")})
                .join("\n")
                .toStdString(),
            "");
}

}  // namespace
