#pragma once

#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>

// Second names and moves of the agent's own files: a damaged file set aside, a
// history's archive, a history under its newer name. Where the file system
// makes second names (hard links), the file keeps its name until it is
// replaced; where it refuses them (vfat, USB drives, many network mounts), the
// file moves instead, in one step, so a kill between the steps of a change
// leaves it under one name, never none.
namespace filenames {

// The file system refused a second name.
bool linksRefused(int error);

// Moves `from` to `to` in one step, unless a file has that name already
// (false, errno EEXIST).
bool moveUnlessTaken(const std::string& from, const std::string& to);

// The file at `path` (`st` as it was opened) under the first of the names
// `nameFor(1)`, `nameFor(2)` ... that no other file has; a name that is
// already this very file is taken as it is (a run ended after it made it).
struct Beside {
  std::string name;
  bool moved = false;  // links refused: `path` no longer names the file
};
std::optional<Beside> keepBeside(const std::string& path, const struct stat& st,
                                 const std::function<std::string(int n)>& nameFor);
// Undoes keepBeside: the second name goes, or the file moves back.
void takeBack(const std::string& path, const Beside& beside);

// The n-th name for a damaged copy of `path` kept beside it:
// "<path>.damaged-<yyyymmdd-hhmmss>", then with "-2", "-3" ...
std::string damagedName(const std::string& path, int n);
extern const char kDamaged[];  // ".damaged-"

// The name in the folder of `path` that starts with `start` and is the file
// `st`, or nothing.
std::string nameOfSameFile(const std::string& path, const struct stat& st, const std::string& start);

}  // namespace filenames
