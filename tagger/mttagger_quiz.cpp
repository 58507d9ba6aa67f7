// The quiz of the slide shown: reading it into the fields, editing, storing
// and deleting it, and moving between slides.
#include "tagger/mttagger.h"

#include "tagger/slideshowview.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <optional>

namespace tagger {

std::optional<Quiz> TMtTagger::storedQuiz() const {
  // A tag that cannot be read counts as none, as a failed lookup does.
  try {
    return readQuiz(sld->currentSlide());
  } catch (const PresentationError&) {
    return std::nullopt;
  }
}

bool TMtTagger::fieldsEqualStored() const {
  const std::optional<Quiz> stored = storedQuiz();
  return stored && fieldNumber(edtTotalOpt->text()) == stored->total && fieldNumber(edtAns->text()) == stored->correct &&
         cmbAnsType->currentIndex() == itemOfTypeCode(stored->typeCode);
}

void TMtTagger::RefreshInfo() {
  if (!sld->running()) return;
  guarded("Failed on RefreshInfo", [&] {
    if (const std::optional<Quiz> quiz = storedQuiz()) {
      edtTotalOpt->setText(QString::number(quiz->total));
      edtAns->setText(QString::number(quiz->correct));
      // A type the list does not have shows as no type, never as another slide's.
      cmbAnsType->setCurrentIndex(itemOfTypeCode(quiz->typeCode));
    } else {
      edtTotalOpt->setText(QStringLiteral("1"));
      edtAns->setText(QStringLiteral("1"));
      cmbAnsType->setCurrentIndex(0);
    }
    setNavigationEnabled(true);
    lblPage->setText(QStringLiteral("Page %1/%2").arg(sld->currentSlide().SlideNumber()).arg(FPPpre->Count()));
  });
}

void TMtTagger::VisualSet() {
  if (!sld->running()) return;
  guarded("Failed on VisualSet", [&] {
    const bool tagged = storedQuiz().has_value();
    setQuizFieldsEnabled(tagged);
    setQuizButtons(!tagged, false, false, tagged);
  });
}

void TMtTagger::enterEditState() {
  setQuizFieldsEnabled(true);
  btnQCancel->setEnabled(true);
  btnQSave->setEnabled(true);
  btnQDelete->setEnabled(false);
  // The slide cannot change under a pending edit.
  setNavigationEnabled(false);
  PPTchanged = true;
}

void TMtTagger::DataChanged() {
  if (!sld->running()) return;
  guarded("Failed on DataChanged event", [&] {
    if (fieldsEqualStored()) {
      VisualSet();
      btnQCancelClick();
      return;
    }
    enterEditState();
  });
}

void TMtTagger::btnQInsertClick() {
  guarded("Failed on btnQInsertClick", [&] {
    enterEditState();
    btnQInsert->setEnabled(false);
  });
}

void TMtTagger::btnQCancelClick() {
  guarded("Failed on btnQCancelClick", [&] {
    RefreshInfo();
    VisualSet();
    setNavigationEnabled(true);
    PPTchanged = false;
  });
}

void TMtTagger::btnQSaveClick() {
  if (!sld->running()) return;
  guarded("Failed on btnQSaveClick", [&] {
    if (const std::optional<QString> problem =
            validationMessage(edtTotalOpt->text(), edtAns->text(), cmbAnsType->currentIndex())) {
      DisplayMessageBox(2, *problem, 1);
      PPTchanged = false;
      btnQCancelClick();
      myFormClose = false;
      return;
    }
    guarded("Failed to Save Quiz Details", [&] {
      writeQuiz(sld->currentSlide(), {fieldNumber(edtTotalOpt->text()), fieldNumber(edtAns->text()),
                                      typeCodeOfItem(cmbAnsType->currentIndex())});
      PPTchanged = false;
    });
    saveInBackground("Failed to Save ActivePresentation");
    VisualSet();
    setNavigationEnabled(true);
  });
}

void TMtTagger::btnQDeleteClick() {
  if (!sld->running()) return;
  if (refusedWhileSaving()) return;
  guarded("Failed to delete Quiz Tag", [&] {
    if (!deleteQuiz(sld->currentSlide())) {
      DisplayMessageBox(2, QStringLiteral("This slide is not Tagged for Quiz"), 1);
      return;
    }
    saveInBackground("Failed to Save changes on Delete");
    RefreshInfo();
    VisualSet();
    PPTchanged = false;
    setNavigationEnabled(true);
  });
}

void TMtTagger::btnPPTNextClick() {
  changeSlide(&SlideShowView::Next, "Failed on Next Slide Button Click", "Failed to Load Next Slide");
}

void TMtTagger::btnPPTPrevClick() {
  changeSlide(&SlideShowView::Previous, "Failed on Previous Slide Button Click", "Failed to Load Previous Slide");
}

void TMtTagger::changeSlide(void (SlideShowView::*move)(), const char* failure, const char* moveFailure) {
  if (!sld->running()) return;
  SlideShowView* show = sld;
  guarded(moveFailure, [show, move] { (show->*move)(); });
  guarded(failure, [this] {
    RefreshInfo();
    VisualSet();
    PPTchanged = false;
    setNavigationEnabled(true);
  });
}

namespace {

// The character a key types into a field: a letter held with Ctrl types its
// control character (Ctrl+V is 22), Ctrl+Backspace DEL. None for the keys
// that move or delete without typing (arrows, Home, End, Delete) and for Tab,
// which moves the focus before any field sees it.
std::optional<char16_t> typedCharacter(const QKeyEvent& event) {
  const int key = event.key();
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Delete) return std::nullopt;
  const bool control = event.modifiers().testFlag(Qt::ControlModifier);
  if (key == Qt::Key_Backspace) return control ? u'\x7f' : u'\b';
  if (key == Qt::Key_Return || key == Qt::Key_Enter) return control ? u'\n' : u'\r';
  if (control && key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char16_t>(key - Qt::Key_A + 1);
  const QString text = event.text();
  if (text.isEmpty()) return std::nullopt;
  return text.front().unicode();
}

}  // namespace

bool TMtTagger::KeyPress(QKeyEvent* event) {
  // Digits 1 to 9, "+", backspace and return pass; "0", letters and every
  // other control character (the clipboard's Ctrl+V, Ctrl+X among them) are
  // dropped, so 10 and more come only from the arrows.
  const std::optional<char16_t> c = typedCharacter(*event);
  return !c || *c == u'\b' || *c == u'\r' || *c == u'+' || (*c >= u'1' && *c <= u'9');
}

}  // namespace tagger
