// Lays out a demo in one folder: an installation with the three programs (the
// stand-in media client with its component files, the configurator with its
// pictures and templates, the tagger) and the media client's skins, its
// registry, the agent's settings for alice (signed in at start, her password
// scrambled as the agent keeps it), the media client's settings and its saved
// sessions, a presentation for the tagger, and the users file of the
// conference server. Prints the two ports chosen for the server: the agents'
// and the tunnels'.
//
//   makedemo <demo folder>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "configurator/componentnames.h"
#include "foundation/scrambler.h"
#include "foundation/settings.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/privatefolder.h"
#include "platform/profile.h"
#include "tools/conference-server/userdirectory.h"
#include "tools/demo/demopresentation.h"

namespace {

bool WriteFile(const QString& path, const std::string& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
}

// A stored file from the installation's template, as private as the programs
// keep it.
bool CopyStored(const QString& installFolder, const platform::StoredFile& file) {
  QFile from(installFolder + "/" + file.name);
  if (!from.open(QIODevice::ReadOnly)) return false;
  try {
    platform::replaceFileAtomically(file.path(), from.readAll().toStdString(), 0600, nullptr,
                                    file.secret ? platform::FileContent::Secret : platform::FileContent::Plain);
    return true;
  } catch (const platform::FileWriteError&) {
    return false;
  }
}

// Copies, not links: a program finds its own files beside where it really is.
bool CopyInto(const QString& from, const QString& folder) {
  const QFileInfo source(from);
  if (!source.isDir()) return QFile::copy(from, folder + "/" + source.fileName());
  const QString target = folder + "/" + source.fileName();
  if (!QDir().mkpath(target)) return false;
  for (const QFileInfo& entry : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
    if (!CopyInto(entry.filePath(), target)) return false;
  return true;
}

// The installation's Client folder as the agent looks for its programs there,
// the configurator's pictures and templates beside it.
bool LayOutPrograms(const QString& client) {
  QStringList items = {QUORVANE_MEDIA_CLIENT, QUORVANE_CONFIGURATOR, QUORVANE_COMPONENT_REGISTRAR,
                       QUORVANE_TAGGER};
  for (const QFileInfo& entry : QDir(QStringLiteral(QUORVANE_CONFIGURATOR_RESOURCES))
                                    .entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
    items.append(entry.filePath());
  for (const QString& item : items) {
    if (!CopyInto(item, client)) {
      std::fprintf(stderr, "makedemo: cannot copy %s into %s\n", qPrintable(item), qPrintable(client));
      return false;
    }
  }
  return true;
}

// The configurator registers the media client's components from "Components/"
// beside itself: the stand-in under each of their names.
bool LayOutComponents(const QString& client) {
  const QString folder = client + "/Components/";
  if (!QDir().mkpath(folder)) return false;
  for (const char* name : configurator::kComponentNames) {
    if (!QFile::copy(QStringLiteral(QUORVANE_MEDIA_CLIENT_COMPONENT), folder + name)) {
      std::fprintf(stderr, "makedemo: cannot copy the stand-in component to %s%s\n", qPrintable(folder), name);
      return false;
    }
  }
  return true;
}

// Skins are folders of "med/"; the configurator lists them beside itself and
// in the media client's data folder.
bool MakeSkins(const QString& folder) {
  for (const char* skin : {"Standard", "Blue"})
    if (!QDir().mkpath(folder + "med/" + skin)) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: makedemo <demo folder>\n");
    return 2;
  }
  const QString demo = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const std::string root = demo.toStdString();
  QDir(demo).removeRecursively();
  const QString client = demo + "/install/Client";
  if (!QDir().mkpath(client) || !LayOutPrograms(client) || !LayOutComponents(client) || !MakeSkins(client + "/"))
    return 1;
  ::setenv("QUORVANE_DATA_ROOT", (root + "/data").c_str(), 1);
  ::setenv("QUORVANE_REGISTRY", (root + "/registry.ini").c_str(), 1);
  if (!WriteFile(demo + "/registry.ini", "[SOFTWARE\\Quorvane]\nDir=" + root + "/install\nTPQVer=20130527\n"))
    return 1;

  // Two ports nothing listens on, for the server's agents and its tunnels.
  QTcpServer agents, tunnels;
  if (!agents.listen(QHostAddress::LocalHost, 0) || !tunnels.listen(QHostAddress::LocalHost, 0)) return 1;
  const int port = agents.serverPort();
  const int httpPort = tunnels.serverPort();
  agents.close();
  tunnels.close();

  OPAQUE_InitTF();
  platform::makePrivateFolders(platform::agentDataFolder());
  TIniMngKOVE agent;
  agent.SetFile(platform::kAgentSettings.path());
  agent.talk_server_address = agent.talk_server_address2 = "127.0.0.1";
  agent.talk_port = agent.talk_port2 = port;
  agent.Comtype = 0;  // straight to the server; the tunnel is a choice in the options
  agent.ComMode = 0;
  agent.TCP_SERVER_PORT = httpPort;
  agent.user_name = "alice";
  agent.user_pass = "wonderland";
  agent.auto_login = 1;
  agent.auto_start = 0;
  agent.Save(false);

  // The media client's settings from the installation's templates, as the
  // configurator's first start makes them, pointed at the server.
  const QString clientData = QString::fromStdString(platform::clientDataFolder());
  if (!platform::makePrivateFolders(platform::clientDataFolder()) || !MakeSkins(clientData) ||
      !CopyStored(client, platform::kClientSettings) || !CopyStored(client, platform::kClientRoutes))
    return 1;
  platform::Profile settings(platform::kClientSettings);
  settings.writeString("KRWBconfigHDW", "wspIPadrsTalk", "127.0.0.1");
  settings.writeInteger("KRWBconfigHDW", "wspIPportTalk", port);
  settings.writeInteger("LANGUAGE", "INDEX", 0);  // English, as the agent speaks here

  // One saved session, for the agent's Sessions page to list and open.
  const QString sessions = clientData + "Session";
  if (!QDir().mkpath(sessions) || !WriteFile(sessions + "/Weekly review.tpq", "[session]\nname=Weekly review\n"))
    return 1;

  // A lesson for the tagger, in a folder of its own.
  std::string error;
  if (!QDir().mkpath(demo + "/presentations") ||
      !WriteDemoPresentation(root + "/presentations/Demo lesson.pptx", error)) {
    std::fprintf(stderr, "makedemo: %s\n", error.c_str());
    return 1;
  }

  const std::string users =
      "[1001]\nlogin=alice\npassword=" + conference::HashPassword("wonderland") +
      "\nname=Alice\nsurname=Archer\nmail=alice@example.com\ncontacts=1002,1003\ngroup=Friends:1002\n\n"
      "[1002]\nlogin=bob\npassword=" + conference::HashPassword("builder") +
      "\nname=Bob\nsurname=Baker\nmail=bob@example.com\ncontacts=1001,1003\n"
      "autoreply=Hello, this is Bob. Write \"call me\" and I will call you.\n"
      "answercalls=1\ncallback=call me\n\n"
      "[1003]\nlogin=carol\npassword=" + conference::HashPassword("singer") +
      "\nname=Carol\nsurname=Cooper\nmail=carol@example.com\ncontacts=1001,1002\n"
      "autoreply=Carol here. I take every call; write \"call me\" and I will call you.\n"
      "answercalls=1\ncallback=call me\n";
  if (!WriteFile(demo + "/users.ini", users)) return 1;
  std::printf("%d %d\n", port, httpPort);
  return 0;
}
