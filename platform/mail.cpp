#include "platform/mail.h"

#include <QFile>
#include <QRegularExpression>

namespace platform {

namespace {

// Everything but the unreserved characters and "@" is percent-encoded, so no
// text can add a field or end one early.
QString encode(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text, "@")); }

QString crlfLineBreaks(QString text) {
  static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  return text.replace(lineBreak, QStringLiteral("\r\n"));
}

QString addressList(const QStringList& addresses) {
  QStringList encoded;
  for (const QString& a : addresses) encoded << encode(a);
  return encoded.join(QLatin1Char(','));
}

}  // namespace

QString mailtoUri(const MailMessage& message) {
  QStringList fields;
  if (!message.cc.isEmpty()) fields << QStringLiteral("cc=") + addressList(message.cc);
  if (!message.bcc.isEmpty()) fields << QStringLiteral("bcc=") + addressList(message.bcc);
  if (!message.subject.isEmpty()) fields << QStringLiteral("subject=") + encode(message.subject);
  if (!message.body.isEmpty()) fields << QStringLiteral("body=") + encode(crlfLineBreaks(message.body));
  QString uri = QStringLiteral("mailto:") + addressList(message.to);
  if (!fields.isEmpty()) uri += QLatin1Char('?') + fields.join(QLatin1Char('&'));
  return uri;
}

std::vector<std::string> xdgEmailArguments(const MailMessage& message) {
  std::vector<std::string> args;
  if (!message.attachments.isEmpty()) {
    // Paths are given in UTF-8 (QFile::encodeName); without --utf8 xdg-email
    // would read them in the locale's encoding.
    args.push_back("--utf8");
    for (const QString& path : message.attachments) {
      args.push_back("--attach");
      args.push_back(QFile::encodeName(path).toStdString());
    }
  }
  args.push_back(mailtoUri(message).toStdString());
  return args;
}

bool sendMail(const MailMessage& message, ExitHandler onDone, const QObject* context) {
  return processRunner().start("xdg-email", xdgEmailArguments(message), std::move(onDone), context);
}

}  // namespace platform
