#include "registrar.h"

#include "platform/profile.h"
#include "support/childprocess.h"
#include "support/tempfolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using testsupport::ChildProcess;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

TEST(RegistrarArguments, SwitchesInAnyOrderAndCaseBeforeOrAfterOneFile) {
  struct Case {
    std::vector<std::string> arguments;
    bool valid;
    bool silent = false, unregister = false;
    std::string file = "";
  };
  const Case cases[] = {
      {{"/s", "a.dll"}, true, true, false, "a.dll"},
      {{"/U", "/S", "/opt/c/a.dll"}, true, true, true, "/opt/c/a.dll"},
      {{"b.ax", "-u"}, true, false, true, "b.ax"},
      {{"a.dll"}, true, false, false, "a.dll"},
      {{}, false},
      {{"/s"}, false},
      {{"/x", "a.dll"}, false},
      {{"a.dll", "b.dll"}, false},
      {{""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const auto request = registrar::ParseArguments(c.arguments);
    ASSERT_EQ(request.has_value(), c.valid);
    if (!request) continue;
    EXPECT_EQ(request->silent, c.silent);
    EXPECT_EQ(request->unregister, c.unregister);
    EXPECT_EQ(request->file, c.file);
  }
}

// The tool run as Setuvia runs it, over a register and a call log of the test's own.
class Registrar : public testing::Test {
 protected:
  Registrar()
      : registerPath_("QUORVANE_COMPONENTS", folder.file("components.ini")),
        calls_("QUORVANE_COMPONENT_CALLS", folder.file("calls")) {}

  struct Run {
    int exitCode;
    std::string output;  // both streams
  };
  Run run(const std::vector<std::string>& arguments) {
    ChildProcess tool(REGISTRAR_PATH, arguments);
    std::string output;
    while (auto line = tool.readLine()) output += *line + "\n";
    output += tool.errors();
    return {tool.waitForExit().value_or(-100), output};
  }
  std::string registered(const std::string& name) {
    return platform::Profile(folder.file("components.ini")).readString("Components", name, "(none)");
  }

  TempFolder folder;
  ScopedEnv registerPath_;
  ScopedEnv calls_;
};

TEST_F(Registrar, RegisteringRecordsTheComponentAndUnregisteringRemovesIt) {
  const Run registering = run({"/s", WORKING_COMPONENT});
  EXPECT_EQ(registering.exitCode, 0);
  EXPECT_EQ(registering.output, "");
  const std::string name = QFileInfo(WORKING_COMPONENT).fileName().toStdString();
  EXPECT_EQ(registered(name), WORKING_COMPONENT);

  const Run unregistering = run({"/u", WORKING_COMPONENT});
  EXPECT_EQ(unregistering.exitCode, 0);
  EXPECT_NE(unregistering.output.find("DllUnregisterServer"), std::string::npos) << unregistering.output;
  EXPECT_EQ(registered(name), "(none)");
  EXPECT_EQ(folder.read("calls"), "register\nunregister\n");
}

TEST_F(Registrar, EachFailureHasItsExitCodeAndLeavesTheRegisterAlone) {
  folder.write("notes.txt", "not a library\n");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* calls;
  };
  const Case cases[] = {
      {"no file", {"/s"}, registrar::kBadArguments, ""},
      {"unknown switch", {"/q", WORKING_COMPONENT}, registrar::kBadArguments, ""},
      {"two files", {WORKING_COMPONENT, FAILING_COMPONENT}, registrar::kBadArguments, ""},
      {"missing file", {"/s", folder.file("gone.dll")}, registrar::kNotLoadable, ""},
      {"no library", {"/s", folder.file("notes.txt")}, registrar::kNotLoadable, ""},
      {"no entries", {"/s", ENTRYLESS_COMPONENT}, registrar::kEntryMissing, ""},
      {"entry fails", {"/s", FAILING_COMPONENT}, registrar::kEntryFailed, "register\n"},
      {"unregistering fails", {"/s", "/u", FAILING_COMPONENT}, registrar::kEntryFailed, "unregister\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(folder.file("calls").c_str());
    EXPECT_EQ(run(c.arguments).exitCode, c.exitCode);
    EXPECT_EQ(folder.read("calls"), c.calls);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.file("components.ini"))));
  }
}

TEST_F(Registrar, ARegisterThatCannotBeWrittenStopsBeforeTheComponentRuns) {
  folder.write("plain", "a file where a folder should be\n");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.file("a-folder.ini"))));
  for (const std::string& path : {folder.file("plain") + "/components.ini", folder.file("a-folder.ini")}) {
    SCOPED_TRACE(path);
    ScopedEnv unusable("QUORVANE_COMPONENTS", path);
    const Run result = run({WORKING_COMPONENT});
    EXPECT_EQ(result.exitCode, registrar::kRegisterUnusable);
    EXPECT_NE(result.output.find("cannot be written"), std::string::npos) << result.output;
    EXPECT_EQ(folder.read("calls"), "");
  }
}

TEST_F(Registrar, WithoutItsOwnPathTheRegisterLiesInTheDataRoot) {
  ScopedEnv unset("QUORVANE_COMPONENTS", "");
  ScopedEnv root("QUORVANE_DATA_ROOT", folder.file("root"));
  EXPECT_EQ(registrar::RegisterPath(), folder.file("root") + "/quorvane/components.ini");
  EXPECT_EQ(run({"/s", WORKING_COMPONENT}).exitCode, 0);
  EXPECT_EQ(platform::Profile(folder.file("root") + "/quorvane/components.ini")
                .readString("Components", QFileInfo(WORKING_COMPONENT).fileName().toStdString(), ""),
            WORKING_COMPONENT);
}

}  // namespace
