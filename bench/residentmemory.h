#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

// The process's resident memory in kB as /proc/self/status gives it: "VmRSS"
// now, "VmHWM" its peak since the last ResetPeakResident().
inline long ResidentKb(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}
inline long PeakResidentKb() { return ResidentKb("VmHWM"); }

// Starts the peak anew from what is resident now, the memory freed before
// handed back first; answers what is resident.
inline long ResetPeakResident() {
  ::malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
  return ResidentKb("VmRSS");
}
