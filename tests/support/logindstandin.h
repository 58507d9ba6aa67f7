#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

namespace testsupport {

// logind as far as the power watch uses it, on a private bus: the name,
// Inhibit handing out one end of a pipe whose other end sees when the
// inhibitor goes, and the PrepareForSleep signal.
class LogindStandIn : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  explicit LogindStandIn(const std::string& address);
  ~LogindStandIn() override;
  bool owns() const { return owns_; }

  void prepareForSleep(bool sleeping);
  // Inhibitors handed out whose holder has not let go.
  int held() const;

  std::vector<QStringList> asked;
  bool refuse = false;

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

 private:
  QDBusConnection bus_;
  bool owns_ = false;
  std::vector<int> inhibitors_;
};

}  // namespace testsupport
