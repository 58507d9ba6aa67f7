// Lays out a demo in one folder: an installation with the stand-in media
// client, its registry, the agent's settings for alice (signed in at start,
// her password scrambled as the agent keeps it), the media client's settings,
// and the users file of the conference server. Prints the port chosen for the
// server.
//
//   makedemo <demo folder> <ClientZT program>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/scrambler.h"
#include "foundation/settings.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "tools/conference-server/userdirectory.h"

namespace {

bool WriteFile(const QString& path, const std::string& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: makedemo <demo folder> <ClientZT program>\n");
    return 2;
  }
  const QString demo = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const std::string root = demo.toStdString();
  QDir(demo).removeRecursively();
  QDir().mkpath(demo + "/install/Client");
  if (!QFile::link(QString::fromLocal8Bit(argv[2]), demo + "/install/Client/ClientZT")) {
    std::fprintf(stderr, "makedemo: cannot link the media client\n");
    return 1;
  }
  ::setenv("QUORVANE_DATA_ROOT", (root + "/data").c_str(), 1);
  ::setenv("QUORVANE_REGISTRY", (root + "/registry.ini").c_str(), 1);
  if (!WriteFile(demo + "/registry.ini", "[SOFTWARE\\Quorvane]\nDir=" + root + "/install\nTPQVer=20130527\n"))
    return 1;

  // A port nothing listens on, for the server.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 1;
  const int port = probe.serverPort();
  probe.close();

  OPAQUE_InitTF();
  QDir().mkpath(QString::fromStdString(platform::agentDataFolder()));
  TIniMngKOVE agent;
  agent.SetFile(platform::agentDataFolder() + "AgentKove.ini");
  agent.talk_server_address = agent.talk_server_address2 = "127.0.0.1";
  agent.talk_port = agent.talk_port2 = port;
  agent.Comtype = 0;  // straight to the server, without the tunnel
  agent.ComMode = 0;
  agent.user_name = "alice";
  agent.user_pass = "wonderland";
  agent.auto_login = 1;
  agent.auto_start = 0;
  agent.Save(false);

  QDir().mkpath(QString::fromStdString(platform::clientDataFolder()));
  platform::Profile client(platform::clientDataFolder() + "ConfigZT.ini", platform::ProfileAccess::Shared);
  client.writeString("KRWBconfigHDW", "wspIPadrsTalk", "127.0.0.1");
  client.writeInteger("KRWBconfigHDW", "wspIPportTalk", port);

  const std::string users =
      "[1001]\nlogin=alice\npassword=" + conference::HashPassword("wonderland") +
      "\nname=Alice\nsurname=Archer\nmail=alice@example.com\ncontacts=1002,1003\ngroup=Friends:1002\n\n"
      "[1002]\nlogin=bob\npassword=" + conference::HashPassword("builder") +
      "\nname=Bob\nsurname=Baker\nmail=bob@example.com\ncontacts=1001,1003\n"
      "autoreply=Hello, this is Bob. I read you; I will call you back.\n\n"
      "[1003]\nlogin=carol\npassword=" + conference::HashPassword("singer") +
      "\nname=Carol\nsurname=Cooper\nmail=carol@example.com\ncontacts=1001,1002\n";
  if (!WriteFile(demo + "/users.ini", users)) return 1;
  std::printf("%d\n", port);
  return 0;
}
