/*
 * Builds the folder tree, the link to the client program and the registry text in the constructor,
 * and later polls for the record a started client leaves. The paths all derive from one temporary
 * folder, which the environment variables point into as well.
 */
#include "support/mediaclientinstallation.h"

#include "support/childprocess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

MediaClientInstallation::MediaClientInstallation(const std::string& tpqVersion)
    : runtime_("XDG_RUNTIME_DIR", folder_.path()), record_("QUORVANE_MEDIA_CLIENT_RECORD", folder_.file("record.txt")) {
  EXPECT_EQ(::mkdir(dir().c_str(), 0700), 0);
  EXPECT_EQ(::mkdir((dir() + "/Client").c_str(), 0700), 0);
  // The parent folders made above must exist before the link can be placed in them.
  EXPECT_EQ(::symlink(QUORVANE_MEDIA_CLIENT_PATH, program().c_str()), 0);
  std::string registry = "[SOFTWARE\\Quorvane]\nDir=" + dir() + "\n";
  // With version 7 the text ends in "TPQVer=7"; with an empty one the key is absent, not blank.
  if (!tpqVersion.empty()) registry += "TPQVer=" + tpqVersion + "\n";
  registry_.install(registry);
}

std::string MediaClientInstallation::dir() const { return folder_.file("Quorvane"); }

std::string MediaClientInstallation::program() const { return dir() + "/Client/ClientZT"; }

std::string MediaClientInstallation::recordPath() const { return folder_.file("record.txt"); }

std::optional<mediaclient::Record> MediaClientInstallation::waitForRecord(std::chrono::milliseconds timeout) const {
  // The client renames a complete file into place; before that there is none.
  std::optional<mediaclient::Record> record;
  spinUntil(
      [&] {
        record = mediaclient::parseRecord(folder_.read("record.txt"));
        // A record without entries counts as not there yet, so polling goes on.
        if (record && record->entries().empty()) record.reset();
        return record.has_value();
      },
      timeout);
  return record;
}

void MediaClientInstallation::removeRecord() const { std::remove(recordPath().c_str()); }

}  // namespace testsupport
