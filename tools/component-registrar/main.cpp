/*
 * Carries out one registration request from the command line and returns its result as the exit
 * code. Wrong arguments print the usage even with /s, which silences only the report; failures go
 * to stderr.
 */
#include "registrar.h"

#include <cstdio>

// component-registrar [/s] [/u] FILE
int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const std::optional<registrar::Request> request = registrar::ParseArguments(arguments);
  if (!request) {
    std::fprintf(stderr, "Usage: component-registrar [/s] [/u] FILE\n");
    return registrar::kBadArguments;
  }
  std::string report;
  const registrar::Exit exit = registrar::Run(*request, report);
  if (!request->silent) std::fprintf(exit == registrar::kDone ? stdout : stderr, "%s\n", report.c_str());
  return exit;
}
