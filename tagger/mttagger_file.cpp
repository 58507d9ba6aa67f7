// Saving the presentation, a copy of it, and closing.
#include "tagger/mttagger.h"

#include "tagger/messageboxes.h"
#include "tagger/slideshowview.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tagger {

void TMtTagger::btnSaveClick() {
  if (!sld->running()) return;
  guarded("Failed to Save ActivePresentation", [&] {
    if (PPTchanged) {
      if (fieldsEqualStored()) return;
      btnQSaveClick();
    } else {
      FPPpre->Save();
    }
  });
}

void TMtTagger::mnusaveasClick() {
  if (!sld->running()) return;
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
    if (QFileInfo(path).suffix().compare(QLatin1String("pptx"), Qt::CaseInsensitive) != 0) path += QStringLiteral(".pptx");
    guarded("Failed to Save ActivePresentation", [&] { FPPpre->SaveCopyAs(QFile::encodeName(path).toStdString()); });
  });
}

bool TMtTagger::FormCloseQuery() {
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
      guarded("Failed to Save ActivePresentation", [&] { FPPpre->Save(); });
    mayClose = myFormClose && !FPPpre->hasUnsavedChanges();
  });
  return mayClose;
}

void TMtTagger::mnuexitClick() {
  guarded("Failed on mnuexitClick", [&] {
    FormCloseQuery();
    // Whatever the answer, the program ends.
    exiting_ = true;
    close();
    QApplication::quit();
  });
}

}  // namespace tagger
