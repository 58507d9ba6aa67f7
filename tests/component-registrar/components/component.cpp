// A component file for the tests: its entries note each call in the file
// $COMPONENT_CALLS and answer as the build made them answer.
#include <cstdio>
#include <cstdlib>

#ifndef COMPONENT_RESULT
#define COMPONENT_RESULT 0L
#endif

#ifndef COMPONENT_WITHOUT_ENTRIES
namespace {

void note(const char* call) {
  const char* path = std::getenv("COMPONENT_CALLS");
  if (!path) return;
  if (std::FILE* file = std::fopen(path, "a")) {
    std::fprintf(file, "%s\n", call);
    std::fclose(file);
  }
}

}  // namespace

extern "C" long DllRegisterServer() {
  note("register");
  return COMPONENT_RESULT;
}

extern "C" long DllUnregisterServer() {
  note("unregister");
  return COMPONENT_RESULT;
}
#else
extern "C" long DllCanUnloadNow() { return 0; }
#endif
