#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace foundation {

// Hands a new e-mail to the user's mail program, which opens it for the user
// to finish and send (xdg-email with one mailto: URI). Sendmail returns at
// once; the outcome comes later through OnSuccess or OnMapiError.
class TMapiControl : public QObject {
  Q_OBJECT

 public:
  explicit TMapiControl(QObject* parent = nullptr) : QObject(parent) {}

  QString Subject;
  QString Body;
  QStringList Recipients;   // one address per item
  QStringList CopyTo;
  QStringList BlindCopyTo;
  QStringList AttachedFiles;  // full paths

  // The names the attachments are shown under: their file names, rebuilt by
  // every Sendmail.
  const QStringList& DisplayFileName() const { return FDisplayFileName; }

  void Sendmail();

 signals:
  void OnSuccess();
  // xdg-email's exit code (1 bad arguments, 2 an attachment missing, 3 no mail
  // program, 4 the mail program failed, 5 an attachment unreadable), or
  // platform::kNoExitCode when xdg-email could not be started or was killed.
  void OnMapiError(int code);

 private:
  QStringList FDisplayFileName;
};

}  // namespace foundation
