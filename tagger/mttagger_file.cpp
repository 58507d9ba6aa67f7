// Saving the presentation, a copy of it, and closing. Writes run on a thread
// of their own: a large package takes long to rewrite.
#include "tagger/mttagger.h"

#include "tagger/backgroundwrite.h"
#include "tagger/messageboxes.h"
#include "tagger/slideshowview.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

namespace tagger {

// Opens a box when it refuses, so handlers call it last among their checks.
bool TMtTagger::refusedWhileSaving() {
  if (!saving()) return false;
  DisplayMessageBox(2, QStringLiteral("The presentation is still being saved. Try again when the save is done."), 1);
  return true;
}

void TMtTagger::saveInBackground(const char* failure) {
  // Stays empty when prepareSave throws; guarded has then shown the failure, and no write starts.
  std::optional<PackageWrite> write;
  guarded(failure, [&] { write = FPPpre->prepareSave(); });
  if (!write) return;
  // The same prepared write is kept for saved(), which runs only after a success. `failure` is
  // kept as a bare pointer, so it must be a string literal or live as long.
  writeInBackground(*write, QStringLiteral("Saving"), failure, [this, written = *write] { FPPpre->saved(written); });
}

// Callers must rule out a running write first: start() refuses a second one, and its answer is not
// looked at here.
void TMtTagger::writeInBackground(const PackageWrite& write, const QString& what, const char* failure,
                                  std::function<void()> written) {
  lblSaving->setText(what);
  prgSave->setValue(0);
  lblSaving->show();
  prgSave->show();
  // Runs on the writing thread and so works on its own copy of the write, touching no member of
  // the window. The second function runs on the window's thread and may use the controls.
  writer_->start([write](const WriteProgress& progress) { write.run(progress); },
                 [this, failure, written = std::move(written)](const QString& error) {
                   lblSaving->hide();
                   prgSave->hide();
                   if (error.isEmpty())
                     written();
                   else
                     DisplayMessageBox_(1, QString::fromLatin1(failure), 1, error);
                   // Comes last because it reads hasUnsavedChanges(), which written() has to bring
                   // up to date first, and because it may close the window.
                   writeEnded();
                 });
}

void TMtTagger::writeEnded() {
  // An exit outranks a close: it does not wait for the changes to be saved.
  if (exitAfterSave_) return exitNow();
  if (!closeAfterSave_) return;
  closeAfterSave_ = false;
  // A save that failed has said so, and its changes are still to save.
  if (!FPPpre->hasUnsavedChanges()) close();
}

void TMtTagger::btnSaveClick() {
  if (!sld->running() || refusedWhileSaving()) return;
  guarded("Failed to Save ActivePresentation", [&] {
    // A pending edit goes through the quiz's own save; fields equal to the stored quiz leave
    // nothing to do.
    if (PPTchanged) {
      if (fieldsEqualStored()) return;
      btnQSaveClick();
    } else {
      saveInBackground("Failed to Save ActivePresentation");
    }
  });
}

void TMtTagger::mnusaveasClick() {
  if (!sld->running() || refusedWhileSaving()) return;
  guarded("Failed on create Save As Menu click", [&] {
    QFileDialog dialog(this, TaggerBox::caption() + QStringLiteral(" - Save As"));
    dialog.setObjectName(QStringLiteral("SaveAsDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The copy is written in the open file's format, so its name says that format.
    dialog.setNameFilters({QStringLiteral("PPTX files (*.pptx *.PPTX)")});
    dialog.setDefaultSuffix(QStringLiteral("pptx"));
    const QFileInfo open(QString::fromStdString(FPPpre->FullName()));
    dialog.setDirectory(open.absolutePath());
    dialog.selectFile(open.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString path = dialog.selectedFiles().constFirst();
    // "quiz.v2" becomes "quiz.v2.pptx", while "Quiz.PPTX" is kept as it is.
    if (QFileInfo(path).suffix().compare(QLatin1String("pptx"), Qt::CaseInsensitive) != 0) path += QStringLiteral(".pptx");
    // The inner guard reports a failed copy as a save failure, not as one of the menu click.
    guarded("Failed to Save ActivePresentation", [&] {
      writeInBackground(FPPpre->prepareCopy(QFile::encodeName(path).toStdString()),
                        QStringLiteral("Saving a copy"), "Failed to Save ActivePresentation", [] {});
    });
  });
}

bool TMtTagger::FormCloseQuery() {
  // Remains true on each early return below, including the answer No, and when something throws
  // before the last assignment.
  bool mayClose = true;
  guarded("Failed on FormCloseQuery", [&] {
    if (!sld->running()) return;
    // A save that failed earlier left changes only in memory: ask before they go.
    const bool unsavedFile = FPPpre->hasUnsavedChanges();
    if (!PPTchanged && !unsavedFile) return;
    myFormClose = true;
    if (PPTchanged && fieldsEqualStored() && !unsavedFile) return;
    QMessageBox ask(QMessageBox::Question, TaggerBox::caption(), QStringLiteral("Do you want to Save the Changes?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setObjectName(QStringLiteral("CloseQuery"));
    if (ask.exec() != QMessageBox::Yes) return;
    if (PPTchanged && !fieldsEqualStored())
      btnQSaveClick();
    else
      saveInBackground("Failed to Save ActivePresentation");
    // The window goes once the save has written the file.
    closeAfterSave_ = myFormClose && saving();
    // With a write just started this is false, and closeAfterSave_ brings the close back later.
    mayClose = myFormClose && !saving() && !FPPpre->hasUnsavedChanges();
  });
  return mayClose;
}

void TMtTagger::mnuexitClick() {
  guarded("Failed on mnuexitClick", [&] {
    // The answer is ignored, but a save begun by the question is still waited for below.
    if (!saving()) FormCloseQuery();
    // Whatever the answer, the program ends.
    exitOnceWritten();
  });
}

void TMtTagger::exitOnceWritten() {
  if (saving())
    exitAfterSave_ = true;
  else
    exitNow();
}

void TMtTagger::exitNow() {
  // Set before close(), so that closeEvent accepts without asking.
  exiting_ = true;
  close();
  QApplication::quit();
}

}  // namespace tagger
