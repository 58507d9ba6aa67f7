// Lays out a demo in one folder: an installation with the three programs (the
// stand-in media client with its component files, the configurator with its
// pictures and templates, the tagger) and the media client's skins, its
// registry, the agent's settings for alice (signed in at start, her password
// scrambled as the agent keeps it), the media client's settings and its saved
// sessions, a presentation for the tagger, and the users file of the
// conference server. Prints the two ports chosen for the server: the agents'
// and the tunnels'.
//
// A folder laid out before keeps what the user made of it: the data root
// (settings, chat histories, logs, saved sessions) and the presentation stay,
// and only the ports in the settings change. What the demo alone owns, the
// installation, the registry and the server's users, is laid out afresh.
//
//   makedemo <demo folder>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTcpServer>

#include <cstdio>
#include <cstdlib>
#include <exception>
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

// Two ports nothing listens on, for the server's agents and its tunnels.
struct Ports {
  int agents = 0;
  int tunnels = 0;
};
bool ChoosePorts(Ports& ports) {
  QTcpServer agents, tunnels;
  if (!agents.listen(QHostAddress::LocalHost, 0) || !tunnels.listen(QHostAddress::LocalHost, 0)) return false;
  ports = {agents.serverPort(), tunnels.serverPort()};
  return true;
}

// The agent's settings: alice's, signed in at start, the first time; a file
// the last run left keeps all the user made of it and learns the new ports.
void LayOutAgentSettings(const Ports& ports) {
  const std::string path = platform::kAgentSettings.path();
  const bool kept = QFileInfo::exists(QString::fromStdString(path));
  TIniMngKOVE agent;
  agent.SetFile(path);
  agent.talk_port = agent.talk_port2 = ports.agents;
  agent.TCP_SERVER_PORT = ports.tunnels;
  if (kept) {
    agent.SaveServerPorts();
    return;
  }
  agent.talk_server_address = agent.talk_server_address2 = "127.0.0.1";
  agent.Comtype = 0;  // straight to the server; the tunnel is a choice in the options
  agent.ComMode = 0;
  agent.user_name = "alice";
  agent.user_pass = "wonderland";
  agent.auto_login = 1;
  agent.auto_start = 0;
  agent.Save(false);
}

// The media client's settings from the installation's templates, as the
// configurator's first start makes them, pointed at the server; kept ones
// learn only the new port.
bool LayOutClientSettings(const QString& client, const Ports& ports) {
  const QString data = QString::fromStdString(platform::clientDataFolder());
  if (!platform::makePrivateFolders(platform::clientDataFolder()) || !MakeSkins(data)) return false;
  const bool kept = QFileInfo::exists(QString::fromStdString(platform::kClientSettings.path()));
  for (const platform::StoredFile* file : {&platform::kClientSettings, &platform::kClientRoutes}) {
    if (!QFileInfo::exists(QString::fromStdString(file->path())) && !CopyStored(client, *file)) {
      std::fprintf(stderr, "makedemo: cannot copy %s into %s\n", file->name, qPrintable(data));
      return false;
    }
  }
  platform::Profile settings(platform::kClientSettings);
  platform::ProfileEdit edit(settings);
  edit.writeInteger("KRWBconfigHDW", "wspIPportTalk", ports.agents);
  if (!kept) {
    edit.writeString("KRWBconfigHDW", "wspIPadrsTalk", "127.0.0.1");
    edit.writeInteger("LANGUAGE", "INDEX", 0);  // English, as the agent speaks here
  }
  edit.commit();

  // One saved session, for the agent's Sessions page to list and open.
  const QString sessions = data + "Session";
  const QString session = sessions + "/Weekly review.tpq";
  return QDir().mkpath(sessions) &&
         (QFileInfo::exists(session) || WriteFile(session, "[session]\nname=Weekly review\n"));
}

std::string Users() {
  return "[1001]\nlogin=alice\npassword=" + conference::HashPassword("wonderland") +
         "\nname=Alice\nsurname=Archer\nmail=alice@example.com\ncontacts=1002,1003\ngroup=Friends:1002\n\n"
         "[1002]\nlogin=bob\npassword=" + conference::HashPassword("builder") +
         "\nname=Bob\nsurname=Baker\nmail=bob@example.com\ncontacts=1001,1003\n"
         "autoreply=Hello, this is Bob. Write \"call me\" and I will call you.\n"
         "answercalls=1\ncallback=call me\n\n"
         "[1003]\nlogin=carol\npassword=" + conference::HashPassword("singer") +
         "\nname=Carol\nsurname=Cooper\nmail=carol@example.com\ncontacts=1001,1002\n"
         "autoreply=Carol here. I take every call; write \"call me\" and I will call you.\n"
         "answercalls=1\ncallback=call me\n";
}

int LayOut(const QString& demo) {
  const std::string root = demo.toStdString();
  const bool dataKept = QFileInfo(demo + "/data").isDir();
  const QString lesson = demo + "/presentations/Demo lesson.pptx";
  const bool lessonKept = QFileInfo::exists(lesson);

  // The installation is the demo's alone: a copy of this build's programs.
  const QString install = demo + "/install";
  if (!QDir(install).removeRecursively()) {
    std::fprintf(stderr, "makedemo: cannot remove the last installation %s\n", qPrintable(install));
    return 1;
  }
  const QString client = install + "/Client";
  if (!QDir().mkpath(client) || !LayOutPrograms(client) || !LayOutComponents(client) || !MakeSkins(client + "/"))
    return 1;
  ::setenv("QUORVANE_DATA_ROOT", (root + "/data").c_str(), 1);
  ::setenv("QUORVANE_REGISTRY", (root + "/registry.ini").c_str(), 1);
  if (!WriteFile(demo + "/registry.ini", "[SOFTWARE\\Quorvane]\nDir=" + root + "/install\nTPQVer=20130527\n"))
    return 1;

  Ports ports;
  if (!ChoosePorts(ports)) return 1;
  OPAQUE_InitTF();
  platform::makePrivateFolders(platform::agentDataFolder());
  LayOutAgentSettings(ports);
  if (!LayOutClientSettings(client, ports)) return 1;

  // A lesson for the tagger, in a folder of its own; the quizzes the user
  // stored in it stay.
  std::string error;
  if (!lessonKept && (!QDir().mkpath(demo + "/presentations") ||
                      !WriteDemoPresentation(lesson.toStdString(), error))) {
    std::fprintf(stderr, "makedemo: %s\n", error.c_str());
    return 1;
  }

  if (!WriteFile(demo + "/users.ini", Users())) return 1;
  // What stayed, said on the terminal: nothing of it is lost without a word.
  QStringList kept;
  if (dataKept)
    kept << QStringLiteral("data/ (settings, chat histories, logs, saved sessions; the settings now name this run's ports)");
  if (lessonKept) kept << QStringLiteral("presentations/ (the quizzes stored in the lesson)");
  if (!kept.isEmpty())
    std::fprintf(stderr,
                 "makedemo: kept from the last run in %s: %s. Laid out afresh: install/, registry.ini and "
                 "users.ini. Remove %s for a demo from scratch.\n",
                 qPrintable(demo), qPrintable(kept.join(QStringLiteral(" and "))), qPrintable(demo));
  std::printf("%d %d\n", ports.agents, ports.tunnels);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: makedemo <demo folder>\n");
    return 2;
  }
  try {
    return LayOut(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "makedemo: %s\n", e.what());
    return 1;
  }
}
