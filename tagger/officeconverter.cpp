/*
 * Runs soffice and pdftoppm as separate programs and passes their results to callbacks. Each
 * conversion works in a numbered folder of its own, with the copied input, the output and the
 * LibreOffice profile side by side. Slide pictures take two runs: convert makes a PDF, then
 * pdftoppm draws its pages into the same output folder, where they are checked and loaded.
 * Failures before a program starts call `done` directly, before the method returns, so callers
 * must be ready for both timings.
 */
#include "tagger/officeconverter.h"

#include "platform/process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <map>

namespace tagger {

namespace {

// File names go to the programs as bytes in the file system's encoding.
std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

OfficeConverter::OfficeConverter() : programs_(std::make_unique<QObject>()) {}

// The body runs before the members are destroyed, so the programs' caller goes while folder_ still
// exists.
OfficeConverter::~OfficeConverter() { programs_.reset(); }

QString OfficeConverter::soffice() { return QStandardPaths::findExecutable(QStringLiteral("soffice")); }

void OfficeConverter::convert(const QString& source, const QString& format, Done done) {
  const QString program = soffice();
  if (program.isEmpty() || !folder_.isValid()) return done({}, QStringLiteral("LibreOffice is not installed"));
  // Fixed names: nothing of the user's file name reaches the command line.
  const QString run = folder_.filePath(QString::number(++runs_));
  // The suffix is kept, in lower case: the first run turns Talk.PPT into 1/in/presentation.ppt.
  const QString in = run + QStringLiteral("/in/presentation.") + QFileInfo(source).suffix().toLower();
  const QString out = run + QStringLiteral("/out");
  if (!QDir().mkpath(run + QStringLiteral("/in")) || !QDir().mkpath(out) || !QFile::copy(source, in))
    return done({}, QStringLiteral("cannot copy the presentation into ") + run);
  // A temporary folder may still hold blanks or other characters a URL escapes.
  const QString profile = QUrl::fromLocalFile(run + QStringLiteral("/profile")).toString(QUrl::FullyEncoded);
  // soffice names its output after the input, so the path is known beforehand, such as
  // 1/out/presentation.pdf.
  const QString result = out + QStringLiteral("/presentation.") + format;
  // With a profile of its own the run does not hand its work to a LibreOffice the user already has
  // open.
  const bool started = platform::processRunner().startWithTimeout(
      local(program),
      {"-env:UserInstallation=" + profile.toStdString(), "--headless", "--norestore", "--nolockcheck",
       "--convert-to", format.toStdString(), "--outdir", local(out), local(in)},
      kConversionTimeOut,
      [done, result](int code) {
        // The result file decides, not the exit code, which only selects the wording of the
        // failure.
        if (QFileInfo::exists(result)) return done(result, {});
        done({}, code == platform::kNoExitCode ? QStringLiteral("LibreOffice did not finish in time")
                                               : QStringLiteral("LibreOffice could not convert it (exit code %1)").arg(code));
      },
      programs_.get());
  if (!started) done({}, QStringLiteral("LibreOffice could not be started"));
}

void OfficeConverter::slidePictures(const QString& source, int longSide, Pictures done) {
  convert(source, QStringLiteral("pdf"), [this, longSide, done](const QString& pdf, const QString& error) {
    if (pdf.isEmpty()) return done({}, error);
    const QString pages = QFileInfo(pdf).absolutePath() + QStringLiteral("/page");
    // -scale-to sets the longer side and keeps the proportions; pdftoppm adds "-1.png" and so on
    // to the `pages` prefix.
    const bool started = platform::processRunner().startWithTimeout(
        "pdftoppm", {"-png", "-scale-to", std::to_string(longSide), local(pdf), local(pages)}, kPagesTimeOut,
        [done, folder = QFileInfo(pdf).absolutePath()](int code) {
          if (code != 0)
            return done({}, code == platform::kNoExitCode
                                ? QStringLiteral("pdftoppm did not finish in time")
                                : QStringLiteral("pdftoppm could not draw the pages (exit code %1)").arg(code));
          // page-1.png, or page-01.png when there are ten pages or more.
          std::map<int, QString> numbered;
          // The number is read without its padding, so page-02 and page-10 become keys 2 and 10
          // and the map runs in page order.
          static const QRegularExpression name(QStringLiteral("^page-0*([0-9]+)\\.png$"));
          for (const QString& file : QDir(folder).entryList({QStringLiteral("page-*.png")}, QDir::Files)) {
            const QRegularExpressionMatch m = name.match(file);
            if (m.hasMatch()) numbered[m.captured(1).toInt()] = folder + QLatin1Char('/') + file;
          }
          std::vector<QImage> pictures;
          int expected = 1;
          for (const auto& [page, path] : numbered) {
            QImage picture(path);
            // Pictures are matched by position, so a gap would shift the later ones. With pages 1,
            // 2 and 4, page 4 meets an expected 3 and the whole set is refused.
            if (page != expected++ || picture.isNull()) return done({}, QStringLiteral("pdftoppm left a page out"));
            pictures.push_back(std::move(picture));
          }
          if (pictures.empty()) return done({}, QStringLiteral("pdftoppm drew no page"));
          done(std::move(pictures), {});
        },
        programs_.get());
    if (!started) done({}, QStringLiteral("pdftoppm could not be started"));
  });
}

}  // namespace tagger
