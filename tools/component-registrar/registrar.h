#pragma once

#include <optional>
#include <string>
#include <vector>

// Registers the media client's component files. A component file is a shared
// library exporting
//
//   extern "C" long DllRegisterServer(void);
//   extern "C" long DllUnregisterServer(void);
//
// each answering 0 (or another value of 0 or more) when it did its work and a
// negative value when it failed. Every component registered is recorded, by
// file name and path, in the components register, an INI file whose
// [Components] section the media client reads.
namespace registrar {

// The exit codes, as the configurator reads them.
enum Exit {
  kDone = 0,
  kBadArguments = 1,
  kRegisterUnusable = 2,
  kNotLoadable = 3,
  kEntryMissing = 4,
  kEntryFailed = 5,
};

struct Request {
  bool silent = false;      // "/s": report nothing
  bool unregister = false;  // "/u"
  std::string file;
};

// "[/s] [/u] FILE", the switches in any order and case, "-" for "/";
// nothing for anything else.
std::optional<Request> ParseArguments(const std::vector<std::string>& arguments);

// $QUORVANE_COMPONENTS, else "<data root>/quorvane/components.ini"; empty
// when neither is known.
std::string RegisterPath();

// Does the request; `report` tells the user what happened.
Exit Run(const Request& request, std::string& report);

}  // namespace registrar
