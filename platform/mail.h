#pragma once

#include "platform/process.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace platform {

// A new e-mail for the user's mail program to open.
struct MailMessage {
  QStringList to;
  QStringList cc;
  QStringList bcc;
  QString subject;
  QString body;
  QStringList attachments;  // full paths
};

// The mailto: URI of the message's recipients, subject and body: UTF-8,
// percent-encoded, line breaks of the body as CR LF.
QString mailtoUri(const MailMessage& message);

// xdg-email's arguments: the attachments (the one thing a mailto: URI cannot
// carry to it) and then the one URI.
std::vector<std::string> xdgEmailArguments(const MailMessage& message);

// Hands the message to xdg-email without waiting for it. Returns false when
// xdg-email could not be started; otherwise `onDone` gets its exit code on the
// main thread: 0 handed over, 1 bad arguments, 2 an attachment missing, 3 no
// mail program found, 4 the mail program failed, 5 an attachment unreadable.
bool sendMail(const MailMessage& message, ExitHandler onDone, const QObject* context);

}  // namespace platform
