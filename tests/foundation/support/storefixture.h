#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "foundation/settings.h"
#include "support/tempfolder.h"

namespace testsupport {

// Lines of an INI file as the store writes them: each ends in CR LF.
std::string iniText(std::initializer_list<std::string> lines);

// A settings store over "AgentKove.ini" in a private folder, with the
// password scrambler ready.
class StoreTest : public testing::Test {
 protected:
  StoreTest();

  std::string path() const { return dir.file("AgentKove.ini"); }
  void writeFile(const std::string& bytes) const { dir.write("AgentKove.ini", bytes); }
  std::string fileText() const { return dir.read("AgentKove.ini"); }
  // Load as the main window does at start-up, on one full-HD monitor.
  void loadAll(TIniMngKOVE& s);

  TempFolder dir;
  TIniMngKOVE store;
  ScreenLayout screen;
  std::string webLink, regLink1, regLink2;
};

}  // namespace testsupport
