/*
 * Counts renames onto a name with inotify, from the watch set in the constructor on.
 */
#include "support/replacements.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

Replacements::Replacements(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  EXPECT_GE(fd_, 0);
  EXPECT_GE(::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_MOVED_FROM), 0) << folder;
}

Replacements::~Replacements() {
  if (fd_ >= 0) ::close(fd_);
}

// Empties the whole queue, so events for other names are consumed too and a later call cannot
// count them.
int Replacements::of(const std::string& name) {
  int count = 0;
  alignas(inotify_event) char buffer[16384];
  for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & IN_MOVED_TO) && event->len > 0 && name == event->name) ++count;
      // Events vary in size: len covers the name and its padding.
      at += sizeof(inotify_event) + event->len;
    }
  return count;
}

}  // namespace testsupport
