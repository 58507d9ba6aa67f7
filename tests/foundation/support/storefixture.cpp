/*
 * Prepares a settings store for tests: the constructor points it at a file in the fixture's
 * private folder, and loadAll runs the four load steps in order.
 */
#include "support/storefixture.h"

#include "foundation/scrambler.h"

namespace testsupport {

std::string iniText(std::initializer_list<std::string> lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

StoreTest::StoreTest() {
  OPAQUE_InitTF();
  store.SetFile(path());
  screen.monitors = {QRect(0, 0, 1920, 1080)};
}

void StoreTest::loadAll(TIniMngKOVE& s) {
  s.Load(&screen, true, webLink, regLink1, regLink2);
  s.LoadResponse();
  s.LoadWantUpdate();
  s.LoadLastUpdateAsk();
}

}  // namespace testsupport
