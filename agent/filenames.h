#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "platform/ownfile.h"

// Second names and moves of the agent's own files: a damaged file set aside, a
// history's archive, a history under its newer name. Where the file system
// makes second names (hard links), the file keeps its name until it is
// replaced. Where it refuses them (vfat, USB drives, many network mounts), a
// file kept aside is copied whole under its second name before the first one
// is replaced, and a file that changes its name moves in one step: a kill
// between the steps of a change leaves each file under a name, never none,
// and the history under its own.
namespace filenames {

// The file at `path` itself, under the rule for the user's own files: its
// folder the user's own that no one else can write, a regular file of the
// user's. A link at the name is refused, not gone through (the agent replaces
// these files by name, which would leave the link's file behind), and second
// names are allowed (the agent makes them).
struct Itself {
  platform::OwnFile file;
  bool missing = false;  // nothing is there, nor maybe its folder
  std::string problem;   // why it is not open
};
Itself openItself(const std::string& path, int flags);

// The file system refused a second name.
bool linksRefused(int error);

// Moves `from` to `to` in one step, unless a file has that name already
// (false, errno EEXIST).
bool moveUnlessTaken(const std::string& from, const std::string& to);

// `bytes` in a new file of mode 0600 named `name`, whole under it or not at
// all: written under a temporary name, flushed, then moved to `name` unless a
// file has it (false, errno EEXIST). Raises platform::FileWriteError when the
// temporary cannot be written.
bool writeUnlessTaken(const std::string& name, std::string_view bytes);

// The file at `path` (`st` as it was opened) kept under the first of the names
// `nameFor(1)`, `nameFor(2)` ... that no other file has, while `path` still
// names it: as a second name, or where the file system refuses second names,
// as a copy of its bytes made whole under the name. A name that is already
// this file, or a copy of it, is taken as it is (a run ended after it made it).
struct Beside {
  std::string name;
};
std::optional<Beside> keepBeside(const std::string& path, const struct stat& st,
                                 const std::function<std::string(int n)>& nameFor);
// Undoes keepBeside: the name goes, and `path` keeps the file.
void takeBack(const Beside& beside);

// The n-th name for a damaged copy of `path` kept beside it:
// "<path>.damaged-<yyyymmdd-hhmmss>", then with "-2", "-3" ...
std::string damagedName(const std::string& path, int n);
extern const char kDamaged[];  // ".damaged-"

// The name in the folder of `path` that starts with `start` and is the file
// `st`, or a copy of its bytes, or nothing.
std::string nameOfSameFile(const std::string& path, const struct stat& st, const std::string& start);

}  // namespace filenames
