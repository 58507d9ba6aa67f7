// The registry file reader fed any file, behind a known first section that no
// later line may change.
#include "platform/registry.h"
#include "support/fuzzcheck.h"
#include "support/scratchfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

fuzzsupport::ScratchFile& registryFile() {
  static fuzzsupport::ScratchFile file("registry.ini");
  return file;
}

const char kKnownHead[] = "[SOFTWARE\\Quorvane]\r\nDir=/opt/quorvane\r\nPackVer=\r\n";

// The key path and value name asked for come from the input's first line, so
// the comparison runs on any bytes too.
void lookUpAnyName(const std::string& input) {
  const std::string line = input.substr(0, input.find('\n'));
  const std::size_t equals = line.find('=');
  const std::string key = line.substr(0, equals);
  const std::string name = equals == std::string::npos ? std::string() : line.substr(equals + 1);

  const std::optional<std::string> value = platform::registry::readString(key, name);
  FUZZ_CHECK(value.has_value() == platform::registry::valueExists(key, name));
  if (value) FUZZ_CHECK(platform::registry::keyExists(key));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QUORVANE_REGISTRY", registryFile().path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::text(data, size);

  registryFile().write(input);
  lookUpAnyName(input);

  registryFile().write(kKnownHead + input);
  using namespace platform::registry;
  FUZZ_CHECK(keyExists("SOFTWARE\\Quorvane"));
  FUZZ_CHECK(keyExists("software\\quorvane\\"));
  FUZZ_CHECK(readString(kQuorvaneKey, "Dir") == "/opt/quorvane");
  FUZZ_CHECK(readString(kQuorvaneKey, "dir") == "/opt/quorvane");
  FUZZ_CHECK(readString(kQuorvaneKey, "PackVer") == "");
  lookUpAnyName(input);
  return 0;
}
