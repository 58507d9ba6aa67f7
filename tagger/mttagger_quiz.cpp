// The quiz of the slide shown: reading it into the fields, editing, storing
// and deleting it, and moving between slides.
#include "tagger/mttagger.h"

#include "tagger/slideshowview.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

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

bool TMtTagger::KeyPress(QKeyEvent* event) {
  // Digits 1 to 9 and "+" pass; "0" and every other character are dropped, so
  // 10 and more come only from the arrows. Keys that type nothing (arrows,
  // Delete, Tab) and control characters (backspace, return) pass.
  const QString text = event->text();
  if (text.isEmpty() || event->key() == Qt::Key_Delete) return true;
  const QChar c = text.front();
  if (c.unicode() < 32 || c.unicode() == 127) return true;
  return c == QLatin1Char('+') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

}  // namespace tagger
