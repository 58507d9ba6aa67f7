/*
 * Sendmail copies the public fields into one message, hands it to the platform layer and turns the
 * reported code into a signal.
 */
#include "foundation/mapicontrol.h"

#include "platform/mail.h"

#include <QFileInfo>

namespace foundation {

void TMapiControl::Sendmail() {
  FDisplayFileName.clear();
  for (const QString& path : AttachedFiles) FDisplayFileName << QFileInfo(path).fileName();

  platform::MailMessage message;
  message.to = Recipients;
  message.cc = CopyTo;
  message.bcc = BlindCopyTo;
  message.subject = Subject;
  message.body = Body;
  message.attachments = AttachedFiles;
  const auto report = [this](int code) {
    if (code == 0)
      emit OnSuccess();
    else
      emit OnMapiError(code);
  };
  // On false the report runs here, before Sendmail returns, so slots must be connected beforehand.
  if (!platform::sendMail(message, report, this)) report(platform::kNoExitCode);
}

}  // namespace foundation
