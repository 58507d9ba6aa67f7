/*
 * Prints the broken condition with its place to stderr, then aborts the process.
 */
#include "support/fuzzcheck.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

void failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace fuzzsupport
