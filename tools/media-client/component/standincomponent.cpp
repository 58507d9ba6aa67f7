// A stand-in for the media client's component files: a library with the two
// registration entries the component registrar calls. Each call is noted in
// the file $QUORVANE_COMPONENT_CALLS, when set, and answers as the build made
// it answer (COMPONENT_RESULT; COMPONENT_WITHOUT_ENTRIES leaves them out).
#include <cstdio>
#include <cstdlib>

#ifndef COMPONENT_RESULT
#define COMPONENT_RESULT 0L
#endif

#ifndef COMPONENT_WITHOUT_ENTRIES
namespace {

void note(const char* call) {
  const char* path = std::getenv("QUORVANE_COMPONENT_CALLS");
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
