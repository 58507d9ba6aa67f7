// makedemo over a folder that a `make demo` laid out and a user then used:
// the next run keeps what the user made and lays out what the demo owns.
#include "platform/profile.h"
#include "support/demolayout.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>
#include <string>
#include <sys/stat.h>

namespace {

using testing::HasSubstr;
using testing::Not;
using Keys = std::map<std::string, std::string>;

// An INI file as "section/key" -> value, names in lower case.
Keys keysOf(const std::string& text) {
  Keys keys;
  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
      section = QString::fromStdString(line.substr(1, line.size() - 2)).toLower().toStdString();
    } else if (const std::size_t equals = line.find('='); equals != std::string::npos && line[0] != ';') {
      keys[section + "/" + QString::fromStdString(line.substr(0, equals)).toLower().toStdString()] =
          line.substr(equals + 1);
    }
  }
  return keys;
}

// What changed from `before` to `after`, as "section/key" -> "old -> new".
Keys changes(const Keys& before, const Keys& after) {
  Keys changed;
  for (const auto& [key, value] : after) {
    const auto old = before.find(key);
    if (old == before.end()) changed[key] = "(none) -> " + value;
    else if (old->second != value) changed[key] = old->second + " -> " + value;
  }
  for (const auto& [key, value] : before)
    if (!after.count(key)) changed[key] = value + " -> (none)";
  return changed;
}

int modeOf(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// The demo as a user leaves it after a run, relative to the test's folder.
constexpr char kAgentSettings[] = "demo/data/quorvane/ConferenceHovrel/AgentKove.ini";
constexpr char kClientSettings[] = "demo/data/quorvane/Client/ConfigZT.ini";
constexpr char kRoutes[] = "demo/data/quorvane/Client/RouteZT.ini";
constexpr char kHistory[] = "demo/data/quorvane/ConferenceHovrel/XMLChat/alice/bob_1002.xml";
constexpr char kLog[] = "demo/data/quorvane/ConferenceHovrel/Log/20260101.log";
constexpr char kSession[] = "demo/data/quorvane/Client/Session/Weekly review.tpq";
constexpr char kOwnSession[] = "demo/data/quorvane/Client/Session/Mine.tpq";
constexpr char kLesson[] = "demo/presentations/Demo lesson.pptx";

// A key the user changed, through the INI engine the programs use.
// The agent's file holds a password; the media client's is shared.
void setKey(const testsupport::TempFolder& root, const char* file, const char* section, const char* key,
            const char* value) {
  const bool agents = std::string(file) == kAgentSettings;
  platform::Profile(root.file(file), agents ? platform::ProfileAccess::OwnerOnly : platform::ProfileAccess::Shared)
      .writeString(section, key, value);
}

TEST(MakeDemo, ASecondRunKeepsTheUsersDataAndPointsItsSettingsAtTheNewPorts) {
  testsupport::TempFolder root;
  const testsupport::DemoLayout demo(root.file("demo"));
  ASSERT_TRUE(demo.laidOut());
  EXPECT_THAT(demo.firstRun().terminal, Not(HasSubstr("kept")));

  // A run of the demo: the user's settings, a history, a log, a session of
  // their own, a tagged lesson.
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("demo/data/quorvane/ConferenceHovrel/XMLChat/alice"))));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root.file("demo/data/quorvane/ConferenceHovrel/Log"))));
  setKey(root, kAgentSettings, "general", "language", "3");
  setKey(root, kClientSettings, "LANGUAGE", "INDEX", "3");
  root.write(kHistory, "<?xml version=\"1.0\"?><chat><m>Hello, this is Bob.</m></chat>");
  root.write(kLog, "a line of the last run\n");
  root.write(kOwnSession, "[session]\nname=Mine\n");
  root.write(kLesson, "the lesson as the tagger saved it");
  // What the demo owns, changed meanwhile.
  root.write("demo/users.ini", "[1001]\nlogin=mallory\n");
  root.write("demo/install/Client/stray", "left over");
  ASSERT_TRUE(QFile::remove(QString::fromStdString(demo.clientFolder() + "Setuvia")));

  std::map<std::string, std::string> kept;
  for (const char* file : {kRoutes, kHistory, kLog, kSession, kOwnSession, kLesson}) kept[file] = root.read(file);
  const Keys agentBefore = keysOf(root.read(kAgentSettings));
  const Keys clientBefore = keysOf(root.read(kClientSettings));

  const testsupport::DemoLayout::Run second = demo.layOutAgain();
  ASSERT_TRUE(second.ok);
  for (const auto& [file, bytes] : kept) EXPECT_EQ(root.read(file), bytes) << file;
  const auto port = [](int value) { return std::to_string(value); };
  EXPECT_EQ(changes(agentBefore, keysOf(root.read(kAgentSettings))),
            (Keys{{"ht/talk_port", port(demo.firstRun().port) + " -> " + port(second.port)},
                  {"secondsrv/talk_port2", port(demo.firstRun().port) + " -> " + port(second.port)},
                  {"ferrolinktunnel/tcp_server_port",
                   port(demo.firstRun().tunnelPort) + " -> " + port(second.tunnelPort)}}))
      << "or the same port twice";
  EXPECT_EQ(modeOf(root.file(kAgentSettings)), 0600) << "it holds alice's password";
  EXPECT_EQ(changes(clientBefore, keysOf(root.read(kClientSettings))),
            (Keys{{"krwbconfighdw/wspipporttalk", port(demo.firstRun().port) + " -> " + port(second.port)}}));

  // The demo's three users again, with their demo passwords.
  const std::vector<conference::UserRecord> users = demo.users();
  ASSERT_EQ(users.size(), 3u);
  const std::pair<const char*, const char*> logins[] = {{"alice", "wonderland"}, {"bob", "builder"}, {"carol", "singer"}};
  for (std::size_t i = 0; i < users.size(); ++i) {
    EXPECT_EQ(users[i].login, logins[i].first);
    EXPECT_TRUE(conference::PasswordMatches(users[i].password, logins[i].second)) << logins[i].first;
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(demo.clientFolder() + "stray")));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(demo.clientFolder() + "Setuvia")).isExecutable());
  EXPECT_THAT(second.terminal, HasSubstr("kept from the last run"));
  EXPECT_THAT(second.terminal, HasSubstr("data/ (settings"));
  EXPECT_THAT(second.terminal, HasSubstr("presentations/"));
}

// A run killed after the agent's settings and before the media client's, and
// a lesson the user removed: what is missing comes back as the first run
// lays it out; what is there stays.
TEST(MakeDemo, WhatIsMissingIsLaidOutAsAtTheFirstRun) {
  testsupport::TempFolder root;
  const testsupport::DemoLayout demo(root.file("demo"));
  ASSERT_TRUE(demo.laidOut());
  const std::string routes = root.read(kRoutes);
  const Keys client = keysOf(root.read(kClientSettings));
  setKey(root, kAgentSettings, "general", "language", "3");
  for (const char* file : {kClientSettings, kRoutes, kLesson, kSession})
    ASSERT_TRUE(QFile::remove(QString::fromStdString(root.file(file)))) << file;

  const testsupport::DemoLayout::Run second = demo.layOutAgain();
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(keysOf(root.read(kAgentSettings)).at("general/language"), "3");
  EXPECT_EQ(root.read(kRoutes), routes);
  Keys expected = client;
  expected["krwbconfighdw/wspipporttalk"] = std::to_string(second.port);
  EXPECT_EQ(changes(expected, keysOf(root.read(kClientSettings))), Keys{});
  EXPECT_EQ(root.read(kLesson).substr(0, 4), std::string("PK\x03\x04", 4)) << "the lesson laid out again";
  EXPECT_EQ(root.read(kSession), "[session]\nname=Weekly review\n");
  EXPECT_THAT(second.terminal, HasSubstr("data/"));
  EXPECT_THAT(second.terminal, Not(HasSubstr("presentations/")));
}

}  // namespace
