#include "serverlink/session/updaterequest.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "foundation/error.h"
#include "foundation/settings.h"
#include "foundation/utility.h"
#include "serverlink/integertext.h"

namespace serverlink {

ProxyCredentials UpdateProxyCredentials(const TIniMngKOVE& settings) {
  if (settings.Comtype == 0 && settings.USE_PROXY_AUTH != 0) return {settings.PROXY_USER, settings.PROXY_PASS};
  if (settings.Comtype == 1) return {settings.proxyuser, settings.proxypass};
  return {};
}

void ReadUpdateReply(const std::string& reply, int& code, std::string& text) {
  if (UT_trim(reply).empty()) {
    code = kUpdateCheckFailed;
    text = "Checking quorvane update failed.";
    return;
  }
  StringList pieces;
  UT_Split(reply, '$', pieces, true);
  if (pieces.size() != 2) return;
  const auto number = ParseInteger(pieces[0]);
  if (!number) throw foundation::Error(InvalidIntegerText(pieces[0]));
  code = *number;
  text = pieces[1];
}

UpdateRequest::UpdateRequest(UpdateRequestInputs inputs) : _inputs(std::move(inputs)) {
  if (_inputs.viaProxy) {
    _client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(_inputs.proxyHost),
                                   static_cast<quint16>(_inputs.proxyPort)));
  } else {
    _client.setProxy(QNetworkProxy::NoProxy);
  }
  connect(&_client, &QNetworkAccessManager::proxyAuthenticationRequired, this,
          &UpdateRequest::OnProxyAuthentication);
}

UpdateRequest::~UpdateRequest() {
  if (_reply) {
    // Abandoned: its finished signal must not reach a half-destroyed object.
    _reply->disconnect(this);
    _reply->abort();
    delete _reply;
  }
}

void UpdateRequest::Start(Done done) {
  if (_started) return;
  _started = true;
  _done = std::move(done);
  QNetworkRequest request(QUrl(QString::fromLatin1(_inputs.url.data(), static_cast<qsizetype>(_inputs.url.size()))));
  request.setTransferTimeout(kTransferTimeoutMs);
  if (_inputs.viaProxy) {
    request.setRawHeader("Proxy-Connection", "Keep-Alive");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("quorvane"));
  }
  _reply = _client.get(request);
  connect(_reply, &QNetworkReply::finished, this, &UpdateRequest::OnFinished);
}

// Qt answers the strongest scheme the proxy offers that it knows (Negotiate,
// NTLM, Digest, then Basic), so Basic is used only when nothing better is
// offered. The account is given once; a proxy that asks again has refused it,
// and the request then fails instead of asking forever.
void UpdateRequest::OnProxyAuthentication(const QNetworkProxy&, QAuthenticator* authenticator) {
  if (++_proxyAnswers > 1 || _inputs.proxy.user.empty()) return;
  authenticator->setUser(QString::fromLatin1(_inputs.proxy.user.data(), static_cast<qsizetype>(_inputs.proxy.user.size())));
  authenticator->setPassword(
      QString::fromLatin1(_inputs.proxy.password.data(), static_cast<qsizetype>(_inputs.proxy.password.size())));
}

void UpdateRequest::OnFinished() {
  QNetworkReply* reply = _reply;
  _reply = nullptr;
  if (!reply) return;
  const bool ok = reply->error() == QNetworkReply::NoError;
  const QByteArray bytes = reply->readAll();
  reply->deleteLater();
  std::string body(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // Handed over from the event loop, so the receiver may free this request;
  // a request freed first reports nothing.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [self = QPointer<UpdateRequest>(this), ok, body = std::move(body)] {
        if (!self) return;
        const Done done = std::move(self->_done);
        if (done) done(ok, body);
      },
      Qt::QueuedConnection);
}

}  // namespace serverlink
