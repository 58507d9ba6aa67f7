// The agent's settings store loading any "AgentKove.ini": every setting with
// its window geometry fitted to a screen, then the current user's contact
// groups, checked and repaired. Whatever the file held, one load and one check
// must leave it in a form that the next load and check take as it is.
#include "foundation/settings.h"
#include "support/developmentkeys.h"
#include "support/fuzzcheck.h"
#include "support/scratchfile.h"

#include <QRect>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

namespace {

fuzzsupport::ScratchFile& settingsFile() {
  static fuzzsupport::ScratchFile file("AgentKove.ini");
  return file;
}

// A few settings of every kind: texts, a deciphered password, numbers kept in
// range, window geometry fitted to the screen.
auto someSettings(const TIniMngKOVE& s) {
  return std::tuple(s.user_name, s.user_pass, s.talk_server_address, s.link, s.comm_mode, s.log_level,
                    s.kerberos, s.WidthClient, s.HeightClient, s.LeftClient, s.TopClient, s.LeftChat,
                    s.TopSingleChat);
}

void load(TIniMngKOVE& store) {
  ScreenLayout screen;
  screen.monitors = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
  screen.taskbar = 0;
  store.OnLog = [](TSysLog& entry) {
    FUZZ_CHECK(std::string_view(entry.Text()).starts_with("ERROR in TIniMngKOVE.Load(): "));
  };
  store.SetFile(settingsFile().path());
  std::string webLink, regLink1, regLink2;
  store.Load(&screen, true, webLink, regLink1, regLink2);
}

void checkGroups(TIniMngKOVE& store) {
  store.GroupSect = "GROUP7";
  store.LoadAndCheckGroupList();
  for (int i = 0; i < store.GetGroupCount(); ++i) {
    const std::string name = store.GetOnlyGroupNameByOrd(i);
    store.IsMainGroup(name);
    store.IsGroupClosed(name);
    store.UserIsInGroup(name, 7);
    if (const auto group = store.GetGroupByOrd(i)) FUZZ_CHECK(!group->empty() && (*group)[0] == name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::useDevelopmentKeys();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  settingsFile().write(fuzzsupport::text(data, size));
  TIniMngKOVE first;
  load(first);
  checkGroups(first);
  const std::string settled = settingsFile().read();

  TIniMngKOVE second;
  load(second);
  checkGroups(second);
  FUZZ_CHECK(settingsFile().read() == settled);
  FUZZ_CHECK(someSettings(second) == someSettings(first));
  return 0;
}
