// Opening a presentation and showing it.
#include "tagger/mttagger.h"

#include "tagger/slideshowview.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>

namespace tagger {

namespace {

// Pictures a little larger than the panel, so a wider window still shows them sharp.
constexpr int kPictureLongSide = 1280;

// Returns the name with its extension, so C:/talks/a.b.ppt gives a.b.ppt.
QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// A name beside `path` for its converted copy that no file has yet.
QString convertedName(const QString& path) {
  // completeBaseName drops just the last suffix, so "talk.v1.ppt" leads to "talk.v1.pptx" in the
  // same folder. If talk.pptx and "talk (2).pptx" both exist, the loop stops at "talk (3).pptx".
  const QFileInfo info(path);
  const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
  QString candidate = base + QStringLiteral(".pptx");
  for (int n = 2; QFileInfo::exists(candidate); ++n) candidate = base + QStringLiteral(" (%1).pptx").arg(n);
  return candidate;
}

}  // namespace

void TMtTagger::LoadPPT() {
  guarded("Failed to Load Power Point Presentation", [&] {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("ppt"));
    const QStringList filters{QStringLiteral("PPT FILES (*.ppt *.PPT)"), QStringLiteral("PPTX FILES (*.pptx *.PPTX)"),
                              QStringLiteral("All files (*)")};
    dialog.setNameFilters(filters);
    // What the tagger edits; .ppt files are only converted.
    dialog.selectNameFilter(filters[1]);
    // Cancelling leaves everything as it was, with the open menu still usable.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    openPresentation(dialog.selectedFiles().constFirst());
  });
}

// Opens `path` and switches the window over to it. It is also entered a second time, from
// offerConversion, with the converted file. Each failure is reported here and returns with FPPpre
// untouched, which offerConversion relies on to tell whether the opening worked.
void TMtTagger::openPresentation(const QString& path) {
  std::unique_ptr<PresentationFile> file;
  try {
    file = PresentationFile::Open(QFile::encodeName(path).toStdString());
  } catch (const PresentationError& e) {
    // An old .ppt leads to the offer only when soffice is found; otherwise it is reported like
    // every other PresentationError.
    if (e.kind() == PresentationError::Kind::CompoundFile && OfficeConverter::available())
      return offerConversion(path);
    DisplayMessageBox_(1, QStringLiteral("Failed to Open PPT:") + path, 1, QString::fromStdString(e.what()));
    return;
  }
  // The show gets a plain pointer while `file` still owns the presentation. Ownership moves to
  // FPPpre only once the show runs, and the move leaves the object at the same address.
  if (!sld->Run(file.get())) {
    DisplayMessageBox_(1, QStringLiteral("Failed to Run PPT:") + path, 1,
                       file->Count() == 0 ? QStringLiteral("The presentation has no slides.")
                                          : QStringLiteral("Every slide of the presentation is hidden."));
    return;
  }
  FPPpre = std::move(file);
  setWindowTitle(fileNameOf(path) + QStringLiteral(" - mentavo\u2122 tagger"));
  // One presentation per run.
  mnuopen->setEnabled(false);
  setNavigationEnabled(true);
  mnusave->setEnabled(true);
  mnusaveas->setEnabled(true);
  gbQuiz->setEnabled(true);
  // RefreshInfo reads FPPpre->Count() for the page label, so it has to come after the move into
  // FPPpre.
  RefreshInfo();
  VisualSet();
  InitPPT();
}

void TMtTagger::InitPPT() {
  guarded("Failed on InitPPT()", [&] {
    if (!OfficeConverter::available()) return;
    // The pictures arrive later through the callback, so the show starts without waiting for them.
    // They are drawn from the file on disk, not from the slides in memory.
    office_->slidePictures(QString::fromStdString(FPPpre->FullName()), kPictureLongSide,
                           [this](std::vector<QImage> pictures, const QString& error) {
                             if (pictures.empty()) return showNoPictures(error);
                             sld->setPictures(std::move(pictures));
                           });
  });
}

void TMtTagger::showNoPictures(const QString& reason) {
  // Said once, where it stays: the show goes on with the slides' texts.
  lblPictures->setText(QStringLiteral("No slide pictures: %1. The slides show their texts.").arg(reason));
  lblPictures->show();
}

void TMtTagger::offerConversion(const QString& path) {
  const int answer = DisplayMessageBox(
      3, QStringLiteral("%1 is a PowerPoint 97-2003 presentation (.ppt), which the tagger cannot store quizzes in. "
                        "Convert it into a new .pptx file beside it and open that?")
             .arg(fileNameOf(path)),
      2);
  // With any answer but 1 nothing is converted and the open menu stays enabled.
  if (answer != 1) return;
  // The conversion runs on after this method returns, so the menu is blocked to keep a second
  // presentation from being opened meanwhile. Both failing paths of the callback enable it again.
  mnuopen->setEnabled(false);
  office_->convert(path, QStringLiteral("pptx"), [this, path](const QString& converted, const QString& error) {
    // The free name is looked up only now, as files may have appeared during the conversion.
    // QFile::copy does not overwrite, so a name taken at the last moment ends in the error
    // message.
    const QString target = convertedName(path);
    if (converted.isEmpty() || !QFile::copy(converted, target)) {
      mnuopen->setEnabled(true);
      DisplayMessageBox_(1, QStringLiteral("Failed to Open PPT:") + path, 1,
                         converted.isEmpty() ? error : QStringLiteral("Cannot write ") + target);
      return;
    }
    openPresentation(target);
    // openPresentation reports its own failures, and an empty FPPpre is the sign that one
    // happened.
    if (!FPPpre) mnuopen->setEnabled(true);
  });
}

// Puts the stored quiz, or the defaults 1 and 1, back into the fields; PPTchanged is cleared last
// because no edit is pending then.
void TMtTagger::SlideShowNextSlide() {
  guarded("Failed to Navigate Power Point Presentation", [&] {
    RefreshInfo();
    VisualSet();
    PPTchanged = false;
  });
}

}  // namespace tagger
