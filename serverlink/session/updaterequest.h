#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QAuthenticator;
class QNetworkProxy;

class TIniMngKOVE;

// The update check's one HTTP GET, through the tunnel's HTTP proxy when the
// session reaches its server that way. Qt's client works on the event loop,
// so nothing blocks the main thread and the result arrives there.
namespace serverlink {

// Reply codes of the update service; the agent sets 2 itself when the
// request fails or the reply is empty.
inline constexpr int kUpdateAvailable = 1;
inline constexpr int kUpdateCheckFailed = 2;

struct ProxyCredentials {
  std::string user;
  std::string password;
};

// The proxy account the tunnel uses: the tunnel's own (PROXY_USER,
// PROXY_PASS) when it is set up by hand with authentication, the one the user
// was last asked for (proxyuser, proxypass) when the tunnel finds the proxy
// itself, none otherwise.
ProxyCredentials UpdateProxyCredentials(const TIniMngKOVE& settings);

// Everything the request uses, copied when it is made: a disconnection or a
// settings change while it runs changes nothing it reads.
struct UpdateRequestInputs {
  std::string url;
  bool viaProxy = false;
  std::string proxyHost;
  int proxyPort = 0;
  ProxyCredentials proxy;
};

// Reads the service's reply, "<code>$<text>": exactly two pieces set the
// code and the text; any other number of pieces leaves both as they are. An
// empty reply is a failed check. Raises foundation::Error when the code is
// not a number.
void ReadUpdateReply(const std::string& reply, int& code, std::string& text);

class UpdateRequest : public QObject {
  Q_OBJECT

 public:
  // ok is false when the GET failed (no connection, an HTTP error status, a
  // proxy that refused the account); body is the reply as received.
  using Done = std::function<void(bool ok, const std::string& body)>;

  // How long the whole transfer may take.
  static constexpr int kTransferTimeoutMs = 30000;

  explicit UpdateRequest(UpdateRequestInputs inputs);
  // A request still running is abandoned; its result reaches nobody.
  ~UpdateRequest() override;
  UpdateRequest(const UpdateRequest&) = delete;
  UpdateRequest& operator=(const UpdateRequest&) = delete;

  // Sends the GET once. `done` runs later, from the event loop and outside
  // this object's own calls, so it may free the request.
  void Start(Done done);
  bool Running() const { return _reply != nullptr; }
  const UpdateRequestInputs& Inputs() const { return _inputs; }

 private:
  void OnProxyAuthentication(const QNetworkProxy& proxy, QAuthenticator* authenticator);
  void OnFinished();

  const UpdateRequestInputs _inputs;
  QNetworkAccessManager _client;
  QPointer<QNetworkReply> _reply;
  Done _done;
  bool _started = false;
  int _proxyAnswers = 0;
};

}  // namespace serverlink
